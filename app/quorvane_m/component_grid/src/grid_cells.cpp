/*
 * Holds stateless helpers for the grid's cells and edits: texts and titles to show, color
 * conversion, and lookups from a row or cell to its id and node. New colors go through HSL: hslOf
 * splits the base color, the hue is moved on, and colorOfHsl turns the result back into RGB. The
 * lookups return pointers into the row or grid they are given, so a result holds only as long as
 * that stays unchanged.
 */
#include "quorvane_m/component_grid/grid_cells.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <quorvane_m/shell/text_helpers.h>
#include <quorvanem/bridge/daq_types.h>
#include <quorvanem/common/fixed_text.h>
#include <quorvanem/common/number_text.h>
#include <quorvanem/common/utf8.h>

namespace component_grid {

namespace {

struct Hsl
{
    double hue = 0.0;
    double saturation = 0.0;
    double lightness = 0.0;
};

// Hue is in degrees, the other two run from 0 to 1. Pure blue gives lightness 0.5, saturation 1
// and hue 4 * 60 = 240.
Hsl hslOf(const QColor& color)
{
    const double r = color.red() / 255.0;
    const double g = color.green() / 255.0;
    const double b = color.blue() / 255.0;
    const double high = std::max({r, g, b});
    const double low = std::min({r, g, b});
    const double chroma = high - low;
    Hsl hsl;
    hsl.lightness = (high + low) / 2.0;
    // Grays, black and white have no hue, and the hue formulas below would divide by zero.
    if (chroma == 0.0)
        return hsl;
    hsl.saturation = chroma / (1.0 - std::abs(2.0 * hsl.lightness - 1.0));
    double hue = 0.0;
    if (high == r)
        hue = std::fmod((g - b) / chroma, 6.0);
    else if (high == g)
        hue = (b - r) / chroma + 2.0;
    else
        hue = (r - g) / chroma + 4.0;
    hsl.hue = hue * 60.0;
    // A red with more blue than green comes out negative: (g - b) / chroma = -0.5 gives -30, which
    // becomes 330.
    if (hsl.hue < 0)
        hsl.hue += 360.0;
    return hsl;
}

// Expects a hue from 0 to below 360, as hueModulo provides. Hue 120 with saturation 1 and
// lightness 0.5 gives chroma 1, sector 2 and second 0, so only green is set: (0, 255, 0).
QColor colorOfHsl(const Hsl& hsl)
{
    const double chroma = (1.0 - std::abs(2.0 * hsl.lightness - 1.0)) * hsl.saturation;
    const double sector = hsl.hue / 60.0;
    const double second = chroma * (1.0 - std::abs(std::fmod(sector, 2.0) - 1.0));
    double r = 0, g = 0, b = 0;
    if (sector < 1)
        r = chroma, g = second;
    else if (sector < 2)
        r = second, g = chroma;
    else if (sector < 3)
        g = chroma, b = second;
    else if (sector < 4)
        g = second, b = chroma;
    else if (sector < 5)
        r = second, b = chroma;
    else
        r = chroma, b = second;
    const double match = hsl.lightness - chroma / 2.0;
    const auto channel = [&](double value) {
        return std::clamp(int(std::lround((value + match) * 255.0)), 0, 255);
    };
    return QColor(channel(r), channel(g), channel(b));
}

// fmod keeps the sign of its argument, so -30 needs a full turn added to become 330; 400 becomes
// 40.
double hueModulo(double hue)
{
    const double rest = std::fmod(hue, 360.0);
    return rest < 0 ? rest + 360.0 : rest;
}

QString typedText(const bridge::DaqTypePtr& value)
{
    return value ? QString::fromStdString(value->toString()) : QString();
}

} // namespace

// Drops the one leading slash that columns of components inside folders have; further slashes
// stay, and each part between them is converted by itself.
QString headerTitle(const QString& columnName)
{
    QString name = columnName;
    if (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    QStringList parts = name.split(QLatin1Char('/'));
    for (auto& part : parts)
        part = shell::convertPascalCase(part);
    return parts.join(QLatin1Char('/')).toUpper();
}

double clampColumnWidth(double width)
{
    return std::clamp(width, kMinColumnWidth, kMaxColumnWidth);
}

// Smaller ranges get more decimals: a limit of 250 has magnitude 2.4 and gives 8 - 2 = 6, a limit
// of 0.02 has -1.7 and gives 2 + 8 = 10. A range of 0 has an infinite logarithm and gets 6, as NaN
// does.
int decimalsForRange(double minimum, double maximum)
{
    // NaN is passed on explicitly, because the result of std::max with a NaN depends on the order
    // of the arguments.
    const double range = (std::isnan(minimum) || std::isnan(maximum))
                             ? std::numeric_limits<double>::quiet_NaN()
                             : std::max(std::abs(minimum), std::abs(maximum));
    // Natural logarithm over ln 10 on purpose: at exact powers of ten it lands
    // just below the whole number, which the shown decimals depend on.
    const double magnitude = std::log(range) / 2.302585092994046;
    if (std::isinf(magnitude) || std::isnan(magnitude))
        return 6;
    int decimals = 0;
    if (magnitude >= 0)
        decimals = std::max(0, 8 - int(std::trunc(magnitude)));
    else
        decimals = int(std::ceil(-magnitude)) + 8;
    // The fixed-point text takes at most 20.
    return std::min(decimals, 20);
}

QString liveValueText(double value, int decimals)
{
    if (std::isnan(value))
        return QStringLiteral("-");
    return common::toFixed(value, decimals);
}

std::optional<QColor> colorFromText(const QString& text)
{
    QString hex = text;
    const auto hash = hex.indexOf(QLatin1Char('#'));
    if (hash < 0)
        return std::nullopt;
    // The hash turns into an opaque alpha: "#12AB34" reads as FF12AB34. "#80FF0000" reads as
    // FF80FF0000, of which the mask below keeps the low 32 bits, so an alpha given in the text
    // wins.
    hex.replace(hash, 1, QStringLiteral("FF"));
    bool ok = false;
    const qulonglong value = hex.trimmed().toULongLong(&ok, 16);
    if (!ok)
        return std::nullopt;
    return QColor::fromRgba(QRgb(value & 0xFFFFFFFFULL));
}

// Leaves alpha out and pads each channel to two digits: (0, 10, 255) gives "#000AFF".
QString colorText(const QColor& color)
{
    return QStringLiteral("#%1%2%3")
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

std::vector<QColor> generateDistinctColors(const QColor& base, int count)
{
    const Hsl origin = hslOf(base);
    std::vector<QColor> colors;
    if (count <= 0)
        return colors;
    colors.reserve(std::size_t(count));
    if (count <= 12) {
        // Dividing by one more than the count and starting one step on leaves the base hue out:
        // three colors lie 90, 180 and 270 degrees from it.
        const double step = 360.0 / (count + 1);
        for (int i = 0; i < count; ++i)
            colors.push_back(colorOfHsl(
                {hueModulo(origin.hue + step * (i + 1)), origin.saturation, origin.lightness}));
        return colors;
    }
    const bool many = count > 60;
    // More than 12 colors reuse the hues on rings of different lightness, 3 rings up to 60 colors
    // and 6 above. 13 colors take 5 per ring at steps of 60 degrees, 61 take 11 at steps of 30.
    const int perRing = int(std::ceil(count / (many ? 6.0 : 3.0)));
    const double step = 360.0 / (perRing + 1);
    static constexpr std::array<double, 3> fewLightness{0.4, 0.55, 0.7};
    static constexpr std::array<double, 3> manyLightness{0.35, 0.5, 0.65};
    static constexpr std::array<double, 2> manySaturation{1.0, 0.6};
    for (int i = 0; i < count; ++i) {
        const int ring = i / perRing;
        const int position = i % perRing;
        Hsl hsl{hueModulo(origin.hue + step * (position + 1)), origin.saturation, 0.0};
        if (many) {
            // Rings 0 to 2 and 3 to 5 share the three lightness values and differ in saturation,
            // 1.0 and then 0.6, which replaces that of the base color.
            hsl.lightness = manyLightness[std::size_t(ring % 3)];
            hsl.saturation = manySaturation[std::size_t(std::clamp(ring / 3, 0, 1))];
        } else {
            hsl.lightness = fewLightness[std::size_t(std::clamp(ring, 0, 2))];
        }
        colors.push_back(colorOfHsl(hsl));
    }
    return colors;
}

// Drops the empty part before the leading slash and the first name: "/dev/AI/0" becomes "AI/0".
// Fewer than three parts give an empty id.
QString relativeId(const QString& globalId)
{
    const QStringList parts = globalId.split(QLatin1Char('/'));
    return parts.mid(2).join(QLatin1Char('/'));
}

// The first two cells belong to the row's own node, in channel and signal rows alike, while later
// ones may carry a nested component's id. Shorter rows have an empty key.
QString rowKey(const DataGridRow& row)
{
    return row.size() > 1 ? row[1].componentId : QString();
}

const DataGridCell* cellOfColumn(const DataGridRow& row, const QString& columnName)
{
    for (const auto& cell : row)
        if (cell.columnName == columnName)
            return &cell;
    return nullptr;
}

// Searches the channels first and then their output signals; the id of a deeper child gives null.
const bridge::TreeNode* nodeOfAttribute(const DataGrid& grid, const QString& componentId)
{
    for (const auto& node : grid.nodes)
        if (node.globalId == componentId)
            return &node;
    for (const auto& node : grid.nodes)
        for (const auto& signal : node.outputSignals)
            if (signal.globalId == componentId)
                return &signal;
    return nullptr;
}

// For cnt and nav the row key itself serves as the signal id. ai and quorvaneDesk look the key up,
// and a key that is not in the map gives an empty list.
QStringList valueSignalIds(ComponentTag tag, const QString& key,
                           const QMap<QString, QStringList>& channelSignals)
{
    switch (tag) {
    case ComponentTag::cnt:
    case ComponentTag::nav:
        return {key};
    case ComponentTag::ai:
    case ComponentTag::quorvaneDesk:
        return channelSignals.value(key);
    case ComponentTag::unknown:
        throw UnimplementedError("");
    default:
        return {};
    }
}

QStringList propertySuggestions(const bridge::NodeProperty& property)
{
    if (property.suggestedValues.isEmpty())
        return {};
    try {
        const auto list = bridge::DaqList::fromMap(
            common::parseJson(common::encodeUtf8(property.suggestedValues)));
        QStringList items;
        // A null item stays in the list as an empty text, so the positions match those of the
        // decoded list.
        for (const auto& item : list->items())
            items.append(typedText(item));
        return items;
    } catch (const std::exception&) {
        return {};
    }
}

QString propertyDisplayText(const bridge::NodeProperty& property)
{
    const QString& type = property.valueType;
    try {
        if (type == QStringLiteral("int")) {
            const auto value = common::parseIntegerText(common::encodeUtf8(property.value));
            if (!value)
                return property.value;
            std::optional<QString> selection;
            if (!property.selectionValues.isEmpty())
                selection = property.selectionValues;
            return typedText(bridge::DaqInteger::from(*value, selection, property.unit));
        }
        // A function, so that only the three structured types are parsed and a parse error lands
        // in the catch below.
        const auto decoded = [&] {
            return common::parseJson(common::encodeUtf8(property.value));
        };
        if (type == QStringLiteral("struct"))
            return typedText(bridge::DaqStruct::fromMap(decoded()));
        if (type == QStringLiteral("list"))
            return typedText(bridge::DaqList::fromMap(decoded()));
        if (type == QStringLiteral("dict"))
            return typedText(bridge::DaqDictionary::fromMap(decoded()));
    } catch (const std::exception&) {
        // A malformed value shows as it came.
    }
    return property.value;
}

HeaderCheck headerCheck(int selectedCount, int rowCount)
{
    // Tested first so that an empty table, where both counts are 0, shows unchecked and not
    // checked.
    if (selectedCount == 0)
        return HeaderCheck::unchecked;
    if (selectedCount == rowCount)
        return HeaderCheck::checked;
    return HeaderCheck::partial;
}

} // namespace component_grid
