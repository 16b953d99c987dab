#pragma once

// What the recorder view's files share: text and colour conversions, the name
// a signal goes by on its axis, and the pause call to the live data hub.

#include "quorvane/recorder/recorder.h"
#include "quorvanem/common/signal_info.h"

#include <QColor>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace instruments::detail::recorder_view {

constexpr std::uint32_t kTransparent = 0x00000000;

inline QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

inline QColor argb(std::uint32_t color)
{
    return QColor::fromRgba(color);
}

inline std::string displayName(const common::SignalInfo& info)
{
    if (info.deviceLabel && !info.deviceLabel->empty())
        return *info.deviceLabel + "/" + info.name;
    return info.name;
}

inline bool contains(const std::vector<std::string>& ids, const std::string& id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Tells the hub whether to hold the record's signals; a hub without the call is left alone.
inline void pauseProducer(const Recorder& record, bool paused)
{
    const auto& pauseRecorder = record.recorderCallbacks().pauseRecorder;
    if (pauseRecorder)
        pauseRecorder(record.id(), record.signalIds(), paused);
}

} // namespace instruments::detail::recorder_view
