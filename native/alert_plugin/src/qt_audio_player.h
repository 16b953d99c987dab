#pragma once

#include "audio_player.h"

#include <QObject>
#include <QPointer>
#include <vector>

namespace quorvane_alert {

// Plays PCM WAV images on the default audio output of Qt Multimedia (the
// PulseAudio server on Linux desktops). Needs the event loop of the calling
// thread to feed the output. Sounds that overlap are mixed by the server.
class QtAudioPlayer final : public AudioPlayer
{
public:
    QtAudioPlayer() = default;
    QtAudioPlayer(const QtAudioPlayer&) = delete;
    QtAudioPlayer& operator=(const QtAudioPlayer&) = delete;

    bool playFromMemory(std::span<const std::uint8_t> wav) override;

    // How many sounds are still on their way to the speaker.
    std::size_t activePlaybacks() const;

private:
    std::vector<QPointer<QObject>> m_playbacks;
};

} // namespace quorvane_alert
