#include "quorvane_m/property_editing/display_routines.h"

#include <quorvanem/common/number_text.h>
#include <quorvanem/common/utf8.h>
#include <stdexcept>

namespace property_editing {

namespace {

std::optional<std::int64_t> indexOf(const common::Json& value)
{
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return common::parseIntegerText(displayText(value).toStdString());
}

// The keys a dictionary selection is tried with, in order.
std::vector<common::Json> selectionKeys(const common::Json& value)
{
    std::vector<common::Json> keys{value};
    if (const auto index = indexOf(value))
        keys.emplace_back(*index);
    keys.emplace_back(displayText(value).toStdString());
    return keys;
}

} // namespace

namespace detail {

PlainValue plainDaqValue(const bridge::DaqTypePtr& value)
{
    if (const auto integer = bridge::daqCast<bridge::DaqInteger>(value))
        return common::Json(integer->value());
    if (const auto number = bridge::daqCast<bridge::DaqFloat>(value))
        return common::Json(number->value());
    if (const auto text = bridge::daqCast<bridge::DaqString>(value))
        return common::Json(text->value().toStdString());
    if (const auto flag = bridge::daqCast<bridge::DaqBoolean>(value))
        return common::Json(flag->value());
    return value;
}

} // namespace detail

QString displayText(const common::Json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(common::jsonTextForm(value));
}

QString displayText(const PlainValue& value)
{
    if (const auto* plain = std::get_if<common::Json>(&value))
        return displayText(*plain);
    const auto& model = std::get<bridge::DaqTypePtr>(value);
    return model ? QString::fromStdString(model->toString()) : QStringLiteral("null");
}

bool isConstCallable(const bridge::NodeProperty& property)
{
    if (property.valueType != "proc" && property.valueType != "func")
        return false;
    if (property.value.isEmpty())
        return false;
    try {
        const auto decoded = common::tryParseJson(property.value.toStdString());
        if (!decoded || !decoded->is_object())
            return false;
        const auto info = bridge::DaqCallableInfo::fromMap(*decoded);
        return info && info->isConst();
    } catch (...) {
        return false;
    }
}

PlainValue resolveSelectionValue(const common::Json& value, const bridge::DaqTypePtr& selection)
{
    if (const auto list = bridge::daqCast<bridge::DaqList>(selection)) {
        const auto index = indexOf(value);
        if (index && *index >= 0 && static_cast<std::size_t>(*index) < list->items().size())
            return detail::plainDaqValue(list->items()[static_cast<std::size_t>(*index)]);
        return value;
    }
    if (const auto dictionary = bridge::daqCast<bridge::DaqDictionary>(selection)) {
        for (const auto& key : selectionKeys(value))
            if (const auto entry = dictionary->find(key))
                return detail::plainDaqValue(entry);
    }
    return value;
}

common::Json resolveSelectionValue(const common::Json& value, const common::Json& selection)
{
    if (selection.is_array()) {
        const auto index = indexOf(value);
        if (index && *index >= 0 && static_cast<std::size_t>(*index) < selection.size())
            return selection[static_cast<std::size_t>(*index)];
        return value;
    }
    if (selection.is_object()) {
        for (const auto& key : selectionKeys(value)) {
            // A JSON object's keys are texts: other keys cannot be present.
            if (!key.is_string())
                continue;
            if (const auto found = selection.find(key.get<std::string>()); found != selection.end())
                return *found;
        }
    }
    return value;
}

bridge::DaqTypePtr decodeSelectionValues(const QString& text)
{
    if (text.isEmpty())
        return {};
    try {
        const auto decoded = common::tryParseJson(text.toStdString());
        if (!decoded)
            return {};
        if (decoded->is_array())
            return bridge::DaqList::fromList(*decoded);
        if (decoded->is_object())
            return bridge::DaqDictionary::fromMap(*decoded);
    } catch (...) {
    }
    return {};
}

DisplayEntries daqStructDisplayEntries(const bridge::DaqStruct& structure)
{
    if (structure.typeName()) {
        if (const auto fields = bridge::daqCast<bridge::DaqDictionary>(structure.fields()))
            return daqDictDisplayEntries(*fields);
        throw std::invalid_argument("A struct with a type name must carry its fields as a "
                                    "dictionary");
    }
    DisplayEntries entries;
    for (const auto& [key, value] : structure.values())
        entries.emplace_back(QString::fromStdString(key), displayText(value));
    return entries;
}

DisplayEntries daqDictDisplayEntries(const bridge::DaqDictionary& dictionary)
{
    DisplayEntries entries;
    for (const auto& [key, value] : dictionary.entries())
        entries.emplace_back(displayText(key), displayText(detail::plainDaqValue(value)));
    return entries;
}

std::vector<QString> daqListDisplayItems(const bridge::DaqList& list)
{
    std::vector<QString> items;
    for (const auto& item : list.items())
        items.push_back(displayText(detail::plainDaqValue(item)));
    return items;
}

const bridge::NodeProperty* findNodePropertyByPath(const std::vector<bridge::NodeProperty>& list,
                                                   const QString& path)
{
    const std::vector<bridge::NodeProperty>* level = &list;
    const bridge::NodeProperty* found = nullptr;
    for (const QString& segment : path.split('.')) {
        found = nullptr;
        for (const auto& property : *level) {
            if (property.name == segment) {
                found = &property;
                break;
            }
        }
        if (!found)
            return nullptr;
        level = &found->children;
    }
    return found;
}

} // namespace property_editing
