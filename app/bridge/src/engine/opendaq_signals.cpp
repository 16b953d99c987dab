// The signal catalogue read in place from the context, latest values, and the
// signals an input port accepts.

#include "engine/opendaq.h"
#include "quorvanem/bridge/signal_color_palette.h"

#include <QDebug>
#include <algorithm>
#include <quorvanem/common/utf8.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bridge {

namespace {

// The leading slash ties the match to the start of a path segment; what follows the name is
// ignored, so "/System_Monitor2" counts too.
bool isSystemMonitorId(const QString& id)
{
    const QString lower = id.toLower();
    return lower.contains(QStringLiteral("/system_monitor")) ||
           lower.contains(QStringLiteral("/systemmonitor")) ||
           lower.contains(QStringLiteral("/qnsystemmonitor"));
}

bool isAscii(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Lowers the letters A to Z of text but not the pattern, so a pattern with capital letters would
// not be found.
bool containsIgnoringAsciiCase(std::string_view text, std::string_view lowerPattern)
{
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    };
    return std::search(text.begin(), text.end(), lowerPattern.begin(), lowerPattern.end(),
                       [&](char a, char b) { return lower(a) == b; }) != text.end();
}

// Runs once per signal: ASCII ids are matched on their bytes, since full Unicode
// lower-casing can turn other characters into ASCII letters.
bool isSystemMonitorId(std::string_view id)
{
    if (!isAscii(id))
        return isSystemMonitorId(QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size())));
    // These three names have to stay the same as in the QString overload; otherwise ASCII ids and
    // other ids would be judged by different rules.
    return containsIgnoringAsciiCase(id, "/system_monitor") ||
           containsIgnoringAsciiCase(id, "/systemmonitor") ||
           containsIgnoringAsciiCase(id, "/qnsystemmonitor");
}

// Takes the text before the first slash, or the whole id if there is none. "Dev/x" qualifies;
// "Dev1/x" does not, nor does "/Dev/x", whose first part is empty.
bool isConnectedDeviceSignal(std::string_view id)
{
    return id.substr(0, id.find('/')) == "Dev";
}

} // namespace

// Builds the catalogue from the signals held in the context; it does not ask the plug-in to reread
// them, which debounceTick does. Signals of connected devices come first, the others after them,
// both in their original order.
OpenDAQResult OpenDAQ::getSignals()
{
    if (auto refused = instanceRule())
        return *refused;
    QStringList connectedSerials;
    QStringList memberSerials;
    {
        Multi_Device_Info record{};
        // Set up before the call, so the record is freed after a failure as well. The inner block
        // ends its life once the serials have been copied.
        const native::OnScopeExit release([&] { m_bindings->free_multi_device_info(&record); });
        if (!m_bindings->get_group_device_info(m_context, &record))
            return OpenDAQResult::generalFailure(
                "Error retrieving group device serial number list");
        for (size_t index = 0; index < record.connected_serial_numbers.count; ++index)
            connectedSerials.append(text(record.connected_serial_numbers.items[index]));
        for (size_t index = 0; index < record.configured_serial_numbers.count; ++index)
            memberSerials.append(text(record.configured_serial_numbers.items[index]));
    }

    // Letters only under a group: the one connected entry is the group itself.
    // Kept as UTF-8 serial and letter, in the members' order, to match the ids' bytes.
    std::vector<std::pair<std::string, std::string>> letters;
    if (m_connectedDevices.size() == 1 && m_connectedDevices.front().isGroupedDevice) {
        // The letter comes from the position among the connected serials, the order of the pairs
        // from the members. Members S2, S1 with S1, S2 connected give S2 the letter B and S1 the
        // letter A. A member that is not connected gets no letter, and a repeated one is entered
        // once.
        for (const QString& serial : memberSerials) {
            const auto position = connectedSerials.indexOf(serial);
            std::string serialBytes = common::encodeUtf8(serial);
            const bool seen = std::any_of(letters.begin(), letters.end(), [&](const auto& entry) {
                return entry.first == serialBytes;
            });
            if (position >= 0 && !seen)
                letters.emplace_back(
                    std::move(serialBytes),
                    common::encodeUtf8(QString(QChar(static_cast<char16_t>(u'A' + position)))));
        }
    }

    // The records' texts go straight into the UTF-8 fields, and the id is
    // matched on its bytes: no text conversion per signal.
    const auto bytes = [this](const F_String& record) -> std::string {
        // An empty, null or malformed text gives an empty string, so one bad field does not cost
        // the signal its place in the catalogue.
        if (record.length == 0)
            return {};
        F_String copy = record;
        const char* data = m_bindings->F_String_cstr(&copy);
        if (data == nullptr)
            return {};
        // The view ends at the first zero byte; the record's length is used solely for the empty
        // test above.
        const std::string_view view(data);
        if (common::findUtf8Fault(view)) {
            qWarning().noquote() << "Error converting an F_String to a text: not UTF-8";
            return {};
        }
        return std::string(view);
    };
    SignalInfoList devices;
    std::vector<common::SignalInfo> others;
    // A null array counts as empty whatever its count says.
    const SignalInfoList::size_type count =
        m_context->signals.items == nullptr ? 0 : static_cast<qsizetype>(m_context->signals.count);
    devices.reserve(count);
    for (qsizetype index = 0; index < count; ++index) {
        const ::SignalInfo& record = m_context->signals.items[index];
        common::SignalInfo info;
        info.id = bytes(record.id);
        // A view into info.id, so it must not be used once info has been moved into one of the
        // lists at the end of the loop.
        const std::string_view id = info.id;
        info.name = bytes(record.name);
        info.min = record.min;
        info.max = record.max;
        info.unit = bytes(record.unit);
        info.active = record.active;
        info.used = record.used;
        info.dataType = bytes(record.data_type);
        info.changed = false;
        info.isSystemMonitor = isSystemMonitorId(id);
        info.measurement = bytes(record.measurement);
        info.isStored = record.is_stored;
        info.dimensionCount = static_cast<std::int64_t>(record.dimension_count);
        info.delta = record.non_linear_domain ? 0 : 1;
        // The tag count is trusted only together with a non-null array.
        if (record.tags != nullptr) {
            info.tags.reserve(record.tag_count);
            for (size_t tag = 0; tag < record.tag_count; ++tag)
                info.tags.push_back(bytes(record.tags[tag]));
        }
        info.localId = bytes(record.local_id);
        const auto status = native::fromValue<Signal_Status>(
            static_cast<std::int64_t>(static_cast<std::uint32_t>(record.status)));
        // Every status other than the error one is shown as ok, and the message is read for errors
        // alone.
        info.status = status == Signal_Status::SIGNAL_STATUS_ERROR ? common::SignalInfoStatus::error
                                                                   : common::SignalInfoStatus::ok;
        if (info.status == common::SignalInfoStatus::error)
            info.statusMessage = bytes(record.status_message);
        // The first serial found anywhere in the id decides, so the members' order matters if one
        // serial is part of another. Without a group the list is empty and the label stays unset.
        for (const auto& [serial, letter] : letters) {
            if (id.find(serial) != std::string_view::npos) {
                info.deviceLabel = letter;
                break;
            }
        }
        // The test reads id before info is moved, which the order of condition and branch
        // guarantees.
        if (isConnectedDeviceSignal(id))
            devices.append(std::move(info));
        else
            others.push_back(std::move(info));
    }
    for (common::SignalInfo& info : others)
        devices.append(std::move(info));
    // Colours are given after both lists are joined, by final position, and start over when the
    // palette is used up. A signal's colour can therefore change when signals before it come or
    // go.
    for (qsizetype index = 0; index < devices.size(); ++index)
        devices[index].color =
            signalColorPalette[static_cast<std::size_t>(index) % signalColorPaletteSize];
    return OpenDAQResult::success(QVariant::fromValue(devices));
}

// Converts the plug-in's list for both latest-value calls. Invalid records are left out, so the
// map can hold fewer entries than were asked for; callers have to expect missing ids.
LatestSignalValueMap OpenDAQ::readLatestValues(const LatestSignalValueList& list, bool skipEmptyIds)
{
    LatestSignalValueMap values;
    if (list.items == nullptr)
        return values;
    for (size_t index = 0; index < list.count; ++index) {
        const ::LatestSignalValue& record = list.items[index];
        const QString id = text(record.id);
        if (!record.valid || (skipEmptyIds && id.isEmpty()))
            continue;
        LatestSignalValue value;
        // The sample type tells which member of record.value was filled, so no other member may be
        // read.
        switch (
            native::fromValue<My_Sample_Type_Enum>(static_cast<std::int32_t>(record.sample_type))) {
        case My_Sample_Type_Enum::CT_FLOAT:
            value.type = LatestSignalValueType::floating;
            value.value = record.value.as_double;
            break;
        case My_Sample_Type_Enum::CT_INT:
            // The plug-in writes the whole 64-bit value.
            value.type = LatestSignalValueType::integer;
            value.value = static_cast<qlonglong>(record.value.as_int64);
            break;
        case My_Sample_Type_Enum::CT_BOOL:
            value.type = LatestSignalValueType::boolean;
            value.value = record.value.as_bool;
            break;
        case My_Sample_Type_Enum::CT_STRING:
            value.type = LatestSignalValueType::string;
            // A null string is a valid record with an empty value, not a reason to drop it.
            value.value = record.value.as_string == nullptr
                              ? QString()
                              : common::decodeUtf8(record.value.as_string);
            break;
        case My_Sample_Type_Enum::CT_INVALID:
            // Continues the loop over the records, not just the switch, so nothing is entered for
            // this id.
            continue;
        }
        if (record.has_unit)
            value.unit = text(record.unit);
        values.insert(id, value);
    }
    return values;
}

OpenDAQResult OpenDAQ::getMultipleLatestSignalValue(const QStringList& signalIds)
{
    if (auto refused = instanceRule())
        return *refused;
    // Must outlive the call below, as the record handed to the plug-in refers to the texts kept
    // here.
    native::NativeTextList ids(signalIds);
    const ArrayOfStrings record = ids.record();
    LatestSignalValueList list{};
    // Declared before the call so that the list is also released on the failure path; the empty
    // initialisation gives the release a defined record even if nothing was filled in.
    const native::OnScopeExit release([&] { m_bindings->free_latest_signal_value_list(&list); });
    if (!m_bindings->get_multiple_latest_signal_value(
            m_context, const_cast<const char**>(record.items), record.count, &list))
        return OpenDAQResult::generalFailure("Get multiple latest signal values failed!");
    return OpenDAQResult::success(QVariant::fromValue(readLatestValues(list, false)));
}

// Asks by block instead of by a list of signals, so the ids come from the plug-in. Records without
// an id are skipped here, as the caller could not assign them to a signal.
OpenDAQResult OpenDAQ::getFunctionBlockRecursiveSignalLatestValues(const QString& blockId)
{
    if (auto refused = instanceRule())
        return *refused;
    const native::NativeText id(blockId);
    LatestSignalValueList list{};
    const native::OnScopeExit release([&] { m_bindings->free_latest_signal_value_list(&list); });
    if (!m_bindings->get_component_signals_recursive_values(m_context, id.get(), &list))
        return OpenDAQResult::generalFailure("Get function block " + blockId.toStdString() +
                                             " signals failed!");
    return OpenDAQResult::success(QVariant::fromValue(readLatestValues(list, true)));
}

// Returns those candidates that the plug-in accepts for the given port. portIndex must not be
// negative, since it is cast to an unsigned size.
OpenDAQResult OpenDAQ::getAvailableSignalIdsForFunctionBlock(const QString& blockId,
                                                             qint64 portIndex,
                                                             const QStringList& candidates)
{
    if (auto refused = instanceRule())
        return *refused;
    // The candidates' texts and array stay ours; the plug-in's answer points into them.
    native::NativeTextList texts(candidates);
    const native::NativeText id(blockId);
    const ArrayOfStrings accepted = m_bindings->get_available_signal_ids_for_function_block(
        m_context, id.get(), static_cast<size_t>(portIndex), texts.record());
    // Declared after texts, so it runs before texts is destroyed and the answer is released while
    // the strings it points to still exist.
    const native::OnScopeExit release(
        [&] { m_bindings->free_available_signal_ids_for_function_block(accepted); });
    QStringList answer;
    // A null array gives an empty success, not a failure, and null entries are skipped.
    if (accepted.items != nullptr) {
        for (size_t index = 0; index < accepted.count; ++index) {
            if (accepted.items[index] != nullptr)
                answer.append(common::decodeUtf8(accepted.items[index]));
        }
    }
    return OpenDAQResult::success(answer);
}

} // namespace bridge
