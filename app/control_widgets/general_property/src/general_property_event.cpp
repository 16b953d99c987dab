#include "quorvane/general_property/general_property_event.h"

#include "quorvanem/common/number_text.h"

namespace instruments {

namespace {

struct DisplayTextOf
{
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(const std::string& text) const { return text; }
    std::string operator()(std::int64_t value) const { return common::integerText(value); }
    std::string operator()(double value) const { return common::numberText(value); }
    std::string operator()(bool value) const { return value ? "true" : "false"; }
    std::string operator()(const std::vector<std::string>& items) const
    {
        std::string text = "[";
        for (std::size_t i = 0; i < items.size(); ++i)
            text += (i ? ", " : "") + items[i];
        return text + "]";
    }
    std::string operator()(const GeneralPropertyEntries& entries) const
    {
        std::string text = "{";
        for (std::size_t i = 0; i < entries.size(); ++i)
            text += (i ? ", " : "") + entries[i].first + ": " + entries[i].second;
        return text + "}";
    }
};

} // namespace

std::string displayValueText(const GeneralPropertyDisplayValue& value)
{
    return std::visit(DisplayTextOf{}, value);
}

GeneralPropertyEventChannel::GeneralPropertyEventChannel(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<instruments::GeneralPropertyEvent>();
}

bool GeneralPropertyEventChannel::add(const GeneralPropertyEvent& event)
{
    if (m_closed)
        return false;
    Q_EMIT delivered(event);
    return true;
}

void GeneralPropertyEventChannel::close()
{
    if (m_closed)
        return;
    m_closed = true;
    Q_EMIT closed();
}

} // namespace instruments

QUORVANEM_DEFINE_METATYPE(instruments::GeneralPropertyEvent)
