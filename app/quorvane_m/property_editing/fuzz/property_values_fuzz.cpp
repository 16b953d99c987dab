// libFuzzer target: one property of a device as the app reads it. The record
// the plug-in hands over (its type name, value text, selection values,
// suggested values and unit) goes through the readers behind the property
// list's rows (also beside the amplifier range rule's siblings), the
// component grid's cell text and search, the selection resolved for the
// value, the value models the edit dialogs open with, and a function's result
// read from the value text. The rows themselves are left out: building
// widgets would slow every input a hundredfold and read nothing more.
//
// The input is text, one field a line: type name, value, selection values,
// suggested values, unit; the last field runs to the end of the input.
#include "quorvane_m/component_grid/data_grid.h"
#include "quorvane_m/component_grid/grid_cells.h"
#include "quorvane_m/property_editing/callable_result.h"
#include "quorvane_m/property_editing/display_routines.h"
#include "quorvane_m/property_editing/property_display.h"

#include <QByteArray>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

bridge::NodeProperty propertyFrom(const QByteArray& input)
{
    const auto fields = input.split('\n');
    const auto field = [&](qsizetype index) {
        if (index >= fields.size())
            return QString();
        if (index < 4)
            return QString::fromUtf8(fields[index]);
        // The last field keeps its line breaks.
        qsizetype start = 0;
        for (qsizetype i = 0; i < index; ++i)
            start += fields[i].size() + 1;
        return QString::fromUtf8(input.mid(start));
    };
    bridge::NodeProperty property;
    property.name = QStringLiteral("Range");
    property.valueType = field(0);
    property.value = bridge::unquotedPropertyValue(property.valueType, field(1));
    property.selectionValues = field(2);
    property.suggestedValues = field(3);
    // As the bridge reads the unit: a text that does not decode fails the record.
    if (const auto unit = field(4); !unit.isEmpty())
        property.unit = common::tryParseJson(unit.toStdString());
    property.minValue = 0;
    property.maxValue = 100;
    return property;
}

// The models the edit dialogs start from, each written back as a write would.
void openEditors(const bridge::NodeProperty& property)
{
    try {
        const auto decoded = common::parseJson(property.value.toStdString());
        if (decoded.is_array()) {
            bridge::DaqList::fromList(decoded)->toSerializedMap();
        } else if (decoded.is_object()) {
            const auto list = bridge::DaqList::fromMap(decoded);
            property_editing::daqListDisplayItems(*list);
            list->toSerializedMap();
        }
    } catch (const std::exception&) {
    }
    try {
        const auto dictionary =
            bridge::DaqDictionary::fromMap(common::parseJson(property.value.toStdString()));
        property_editing::daqDictDisplayEntries(*dictionary);
        dictionary->toSerializedMap();
    } catch (const std::exception&) {
    }
    try {
        const auto structure =
            bridge::DaqStruct::fromMap(common::parseJson(property.value.toStdString()));
        property_editing::daqStructDisplayEntries(*structure);
        structure->toMap();
    } catch (const std::exception&) {
    }
    try {
        const auto info =
            bridge::DaqCallableInfo::fromMap(common::parseJson(property.value.toStdString()));
        info->toMap();
    } catch (const std::exception&) {
    }
}

// As an instrument bound to the property and the string editor resolve it:
// the value text itself looked up in the selection.
void resolveSelection(const bridge::NodeProperty& property)
{
    const auto selection = property_editing::decodeSelectionValues(property.selectionValues);
    const common::Json value(property.value.toStdString());
    property_editing::displayText(property_editing::resolveSelectionValue(value, selection));
    if (const auto plain = common::tryParseJson(property.selectionValues.toStdString()))
        property_editing::displayText(property_editing::resolveSelectionValue(value, *plain));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(dropMessages);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto input =
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto property = propertyFrom(input);

    // The amplifier range rule reads the range's siblings.
    std::vector<bridge::NodeProperty> siblings{property};
    for (const char* name :
         {"Measurement", "Excitation", "ExcitationUnit", "ExternalShuntResistance"}) {
        siblings.push_back(property);
        siblings.back().name = QString::fromLatin1(name);
    }
    property_editing::propertyDisplayText(property, siblings, false);
    property_editing::propertyDisplayText(property, siblings, true);
    property_editing::isConstCallable(property);
    property_editing::unitSymbol(property);
    property_editing::propertyColor(property.value);
    resolveSelection(property);
    openEditors(property);
    property_editing::parseCallableResult(QVariant(property.value));

    component_grid::propertyDisplayText(property);
    component_grid::propertySuggestions(property);
    const component_grid::DataGridCell cell{QStringLiteral("/root/Dev/AI1"),
                                            QStringLiteral("Range"),
                                            std::make_shared<const bridge::NodeProperty>(property)};
    cell.contains(QStringLiteral("1"));

    // The list's rows of a function and of the suggested values.
    try {
        const auto described = common::tryParseJson(property.value.toStdString());
        if (described && described->is_object())
            bridge::DaqCallableInfo::fromMap(*described)->arguments();
    } catch (const std::exception&) {
    }
    try {
        const auto suggested =
            bridge::DaqList::fromMap(common::parseJson(property.suggestedValues.toStdString()));
        for (const auto& item : suggested->items())
            if (item)
                item->toString();
    } catch (const std::exception&) {
    }
    return 0;
}
