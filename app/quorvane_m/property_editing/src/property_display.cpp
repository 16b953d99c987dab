#include "quorvane_m/property_editing/property_display.h"

#include "quorvane_m/property_editing/display_routines.h"

#include <QRegularExpression>
#include <quorvanem/common/number_text.h>

namespace property_editing {

namespace {

std::optional<std::int64_t> integerOf(const QString& text)
{
    return common::parseIntegerText(text.toStdString());
}

std::optional<double> numberOf(const QString& text)
{
    return common::parseNumberText(text.toStdString());
}

std::optional<QString> selectionOf(const bridge::NodeProperty& property)
{
    if (property.selectionValues.isEmpty())
        return std::nullopt;
    return property.selectionValues;
}

// The integer model's text; nothing when the value or its entry cannot be read.
std::optional<QString> integerText(const bridge::NodeProperty& property)
{
    const auto value = integerOf(property.value);
    if (!value)
        return std::nullopt;
    try {
        return QString::fromStdString(
            bridge::DaqInteger::from(*value, selectionOf(property), property.unit)->toString());
    } catch (...) {
        return std::nullopt;
    }
}

const bridge::NodeProperty* sibling(const std::vector<bridge::NodeProperty>& siblings,
                                    const char* name)
{
    for (const auto& property : siblings)
        if (property.name == QLatin1String(name))
            return &property;
    return nullptr;
}

PropertyDisplay raw(const bridge::NodeProperty& property)
{
    return {property.value, false, std::nullopt};
}

PropertyDisplay amplifierRange(const bridge::NodeProperty& range,
                               const std::vector<bridge::NodeProperty>& siblings)
{
    const auto value = integerOf(range.value);
    const auto* measurement = sibling(siblings, "Measurement");
    if (!measurement)
        return {range.value, true, std::nullopt};
    if (!value)
        return raw(range);
    shell::RangeModifiers modifiers;
    modifiers.rangeUnit = unitSymbol(range);
    modifiers.measurement = integerText(*measurement).value_or(measurement->value).trimmed();
    if (const auto* excitation = sibling(siblings, "Excitation")) {
        modifiers.excitationValue = numberOf(excitation->value).value_or(0.0);
        modifiers.excitationUnit = unitSymbol(*excitation);
    }
    if (const auto* unit = sibling(siblings, "ExcitationUnit"))
        modifiers.excitationUnit = integerText(*unit).value_or(unit->value).trimmed();
    if (const auto* shunt = sibling(siblings, "ExternalShuntResistance"))
        modifiers.externalShuntResistance = numberOf(shunt->value).value_or(0.0);
    try {
        const auto model = bridge::DaqInteger::from(*value, selectionOf(range), range.unit);
        const QString shown = QString::fromStdString(model->toString());
        if (shown.contains(QStringLiteral("..")))
            return {shown, true, modifiers};
        return {shell::transformRange(modifiers, model->toDouble()), true, modifiers};
    } catch (...) {
        return {range.value, false, modifiers};
    }
}

QString listText(const QString& value)
{
    const auto decoded = common::tryParseJson(value.toStdString());
    if (!decoded)
        return value;
    try {
        std::shared_ptr<const bridge::DaqList> list;
        if (decoded->is_array())
            list = bridge::DaqList::fromList(*decoded);
        else if (decoded->is_object())
            list = bridge::DaqList::fromMap(*decoded);
        if (!list)
            return value;
        QStringList items;
        for (const auto& item : daqListDisplayItems(*list))
            items << item;
        return items.join(',');
    } catch (...) {
        return value;
    }
}

} // namespace

bool amplifierRangeApplies(const bridge::NodeProperty& property, const QString& manufacturer,
                           const QString& localId)
{
    return property.valueType == QLatin1String("int") && property.name == QLatin1String("Range") &&
           manufacturer == QLatin1String("Quorvane") && localId == QLatin1String("Amplifier");
}

QString unitSymbol(const bridge::NodeProperty& property)
{
    if (!property.unit || !property.unit->is_object())
        return {};
    const auto symbol = property.unit->find("symbol");
    if (symbol == property.unit->end() || !symbol->is_string())
        return {};
    return QString::fromStdString(symbol->get<std::string>());
}

PropertyDisplay propertyDisplayText(const bridge::NodeProperty& property,
                                    const std::vector<bridge::NodeProperty>& siblings,
                                    bool amplifierRangeRule)
{
    const QString& type = property.valueType;
    if (type == QLatin1String("int")) {
        if (amplifierRangeRule)
            return amplifierRange(property, siblings);
        if (const auto text = integerText(property))
            return {*text, true, std::nullopt};
        return raw(property);
    }
    if (type == QLatin1String("float")) {
        const auto number = numberOf(property.value);
        if (!number)
            return raw(property);
        return {QString::fromStdString(common::numberText(*number)) + " " + unitSymbol(property),
                true, std::nullopt};
    }
    if (type == QLatin1String("string"))
        return {property.value + unitSymbol(property), true, std::nullopt};
    if (type == QLatin1String("list"))
        return {listText(property.value), true, std::nullopt};
    try {
        const auto decoded = common::tryParseJson(property.value.toStdString());
        if (type == QLatin1String("ratio")) {
            if (!decoded || !decoded->is_object())
                return raw(property);
            return {QString::fromStdString(bridge::DaqRatio::fromMap(*decoded)->toString()), true,
                    std::nullopt};
        }
        if (type == QLatin1String("complex")) {
            if (!decoded || !decoded->is_object())
                return raw(property);
            return {QString::fromStdString(bridge::DaqComplexNumber::fromMap(*decoded)->toString()),
                    true, std::nullopt};
        }
        if (type == QLatin1String("enum")) {
            const auto selection = common::tryParseJson(property.selectionValues.toStdString());
            if (!decoded || !decoded->is_object())
                return raw(property);
            return {bridge::DaqEnumeration::fromMap(*decoded, selection && selection->is_object()
                                                                  ? *selection
                                                                  : common::Json::object())
                        ->value(),
                    true, std::nullopt};
        }
    } catch (...) {
        return raw(property);
    }
    return {property.value, true, std::nullopt};
}

std::optional<QColor> propertyColor(const QString& value)
{
    static const QRegularExpression form(QStringLiteral("^#([0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$"));
    if (!form.match(value).hasMatch())
        return std::nullopt;
    const bool alpha = value.size() == 9;
    bool ok = false;
    const quint32 bits = value.mid(1).toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return QColor::fromRgba(alpha ? bits : (0xFF000000u | bits));
}

QString propertyColorText(const QColor& color, bool withAlpha)
{
    const QString digits = withAlpha ? QString::asprintf("%08X", color.rgba())
                                     : QString::asprintf("%06X", color.rgba() & 0xFFFFFFu);
    return "#" + digits;
}

} // namespace property_editing
