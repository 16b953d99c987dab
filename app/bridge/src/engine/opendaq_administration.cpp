/*
 * Carries device administration requests, such as configurations, logs and locks, to the plug-in
 * behind m_bindings. Each OpenDAQ method here first asks instanceRule() and hands back its
 * refusal, then calls one binding with m_context and wraps the outcome in an OpenDAQResult.
 * Buffers the plug-in fills are freed by a scope guard, so their content has to be copied into Qt
 * types before the method returns. The two load methods also call keepDevicesThePluginHolds(),
 * whether or not the load succeeded.
 */
#include "engine/opendaq.h"

#include <QMap>
#include <limits>
#include <quorvanem/common/date_time.h>
#include <quorvanem/common/utf8.h>

namespace bridge {

namespace {

// Both bounds are inclusive: 2147483647 fits and 2147483648 does not. The comparison runs in 64
// bits, so the test itself cannot overflow.
bool fitsInt32(qint64 value)
{
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

std::string idText(const QString& id)
{
    return id.toStdString();
}

} // namespace

OpenDAQResult OpenDAQ::saveConfiguration(const QString& deviceId)
{
    if (auto refused = instanceRule())
        return *refused;
    char* configuration = nullptr;
    // The plug-in allocates the text; it goes back after the copy.
    const native::OnScopeExit release([&] {
        // The pointer stays null if the plug-in fails before it allocates, and then there is
        // nothing to give back.
        if (configuration != nullptr)
            m_bindings->free_char_pointer(configuration);
    });
    const native::NativeText id(deviceId);
    if (!m_bindings->save_configuration(m_context, id.get(), &configuration))
        return OpenDAQResult::generalFailure("Save configuration from " + idText(deviceId) +
                                             " failed!");
    // Success without a text is answered as an empty string, not as a failure. The return value is
    // built before the guard above runs, so the decoding still reads live memory.
    return OpenDAQResult::success(configuration == nullptr ? QString()
                                                           : common::decodeUtf8(configuration));
}

OpenDAQResult OpenDAQ::loadConfiguration(const QString& deviceId, const QString& configuration)
{
    if (auto refused = instanceRule())
        return *refused;
    const native::NativeText id(deviceId);
    const native::NativeText text(configuration);
    const bool loaded = m_bindings->load_configuration(m_context, id.get(), text.get());
    // A load may replace the devices beneath the root.
    keepDevicesThePluginHolds();
    if (!loaded)
        return OpenDAQResult::generalFailure("Load configuration to " + idText(deviceId) +
                                             " failed!");
    return OpenDAQResult::success(true);
}

OpenDAQResult OpenDAQ::getCurrentConfiguration(const QString& deviceId)
{
    if (auto refused = instanceRule())
        return *refused;
    F_String name{};
    // The guard captures by reference and so frees whatever the call below has stored in name. On
    // the failure path it gets the zero-initialised struct or what the plug-in left there.
    const native::OnScopeExit release([&] { m_bindings->free_f_string(name); });
    const native::NativeText id(deviceId);
    if (!m_bindings->get_current_device_configuration(m_context, id.get(), &name))
        return OpenDAQResult::generalFailure("Failed getting current configuration for " +
                                             idText(deviceId) + "!");
    return OpenDAQResult::success(text(name));
}

OpenDAQResult OpenDAQ::saveInstanceConfiguration()
{
    if (auto refused = instanceRule())
        return *refused;
    F_String configuration{};
    F_String error{};
    const native::OnScopeExit release([&] {
        m_bindings->free_f_string(configuration);
        m_bindings->free_f_string(error);
    });
    // The failure message is the plug-in's own text, copied out of error before the guard frees
    // it.
    if (!m_bindings->save_instance_configuration(m_context, &configuration, &error))
        return OpenDAQResult::generalFailure(text(error).toStdString());
    return OpenDAQResult::success(text(configuration));
}

OpenDAQResult OpenDAQ::loadInstanceConfiguration(const QString& configuration)
{
    if (auto refused = instanceRule())
        return *refused;
    F_String error{};
    const native::OnScopeExit release([&] { m_bindings->free_f_string(error); });
    const native::NativeText configurationText(configuration);
    const bool loaded =
        m_bindings->load_instance_configuration(m_context, configurationText.get(), &error);
    // Runs before the result is checked, because a load that fails part way may already have
    // changed devices.
    keepDevicesThePluginHolds();
    if (!loaded)
        return OpenDAQResult::generalFailure(text(error).toStdString());
    return OpenDAQResult::success(true);
}

OpenDAQResult OpenDAQ::getDeviceLog(const QString& deviceId, const QString& logId, qint64 size,
                                    qint64 offset)
{
    if (auto refused = instanceRule())
        return *refused;
    // The plug-in reads 32-bit ranges; a wider one would be cut to another range.
    if (!fitsInt32(size) || !fitsInt32(offset))
        return OpenDAQResult::generalFailure("Error fetching log file");
    // The plug-in reports failure in two ways, through this flag and through its return value;
    // either one is enough to refuse the log.
    bool failed = false;
    F_String log{};
    F_String message{};
    const native::OnScopeExit release([&] {
        m_bindings->free_f_string(log);
        m_bindings->free_f_string(message);
    });
    const native::NativeText device(deviceId);
    const native::NativeText logText(logId);
    const bool read =
        m_bindings->get_device_log(m_context, device.get(), logText.get(), &log, &failed, &message,
                                   static_cast<int>(size), static_cast<int>(offset));
    // Both failure paths give the same fixed text as the range check; message is fetched just to
    // be freed.
    if (failed || !read)
        return OpenDAQResult::generalFailure("Error fetching log file");
    return OpenDAQResult::success(text(log));
}

OpenDAQResult OpenDAQ::getDeviceLogFileInfos(const QString& deviceId)
{
    if (auto refused = instanceRule())
        return *refused;
    Log_File_Info_Array files{};
    // Released also when a date does not parse.
    const native::OnScopeExit release([&] { m_bindings->free_log_file_info_array(&files); });
    const native::NativeText id(deviceId);
    if (!m_bindings->get_device_log_file_infos(m_context, id.get(), &files))
        return OpenDAQResult::generalFailure("Failed to get log file infos");
    LogFileInfoList infos;
    // The fields are copied one by one because the array goes back to the plug-in on return. With
    // a count of zero the answer is a successful empty list.
    for (size_t index = 0; index < files.count; ++index) {
        const Log_File_Info& file = files.items[index];
        LogFileInfo info;
        info.id = text(file.id);
        info.localPath = text(file.local_path);
        info.name = text(file.name);
        info.description = text(file.description);
        info.encoding = text(file.encoding);
        info.lastModified = common::DateTime::parse(text(file.last_modified).toStdString());
        info.size = file.size;
        infos.append(info);
    }
    return OpenDAQResult::success(QVariant::fromValue(infos));
}

OpenDAQResult OpenDAQ::getDevicesLocked()
{
    if (auto refused = instanceRule())
        return *refused;
    LockedDevicesList list = m_bindings->get_devices_locked(m_context);
    // The list arrives by value, so the guard can only be set after the call. It frees the items
    // once they are copied into the map.
    const native::OnScopeExit release([&] { m_bindings->free_locked_devices_list(&list); });
    // Keyed by device id: if an id occurs twice, the later entry replaces the earlier one.
    QMap<QString, bool> locks;
    for (size_t index = 0; index < list.count; ++index)
        locks.insert(text(list.items[index].device_id), list.items[index].locked);
    return OpenDAQResult::success(QVariant::fromValue(locks));
}

OpenDAQResult OpenDAQ::setDeviceLock(const QString& deviceId, bool lock)
{
    if (auto refused = instanceRule())
        return *refused;
    const native::NativeText id(deviceId);
    if (!m_bindings->set_device_lock(m_context, id.get(), lock))
        return OpenDAQResult::generalFailure("Error setting device lock state");
    return OpenDAQResult::success(true);
}

} // namespace bridge
