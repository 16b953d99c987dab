#include "qt_audio_player.h"

#include "wav_chunks.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <optional>

namespace quorvane_alert {

namespace {

constexpr std::uint16_t formatPcm = 1;
constexpr std::uint16_t formatIeeeFloat = 3;

std::optional<QAudioFormat::SampleFormat> sampleFormatOf(const WavFormat& wav)
{
    if (wav.formatTag == formatPcm) {
        switch (wav.bitsPerSample) {
        case 8:
            return QAudioFormat::UInt8;
        case 16:
            return QAudioFormat::Int16;
        case 32:
            return QAudioFormat::Int32;
        default:
            return std::nullopt;
        }
    }
    if (wav.formatTag == formatIeeeFloat && wav.bitsPerSample == 32)
        return QAudioFormat::Float;
    return std::nullopt;
}

// One sound on its way to the output: the sink and the buffer over the sound's
// samples in place. The application object owns it until it deletes itself,
// once the output has drained or stopped.
class Playback : public QObject
{
public:
    Playback(const QAudioDevice& device, const QAudioFormat& format, const char* samples,
             qsizetype size)
        : QObject(QCoreApplication::instance()), m_samples(QByteArray::fromRawData(samples, size)),
          m_buffer(&m_samples), m_sink(std::make_unique<QAudioSink>(device, format))
    {}

    bool start()
    {
        if (!m_buffer.open(QIODevice::ReadOnly))
            return false;
        QObject::connect(m_sink.get(), &QAudioSink::stateChanged, this,
                         [this](QAudio::State state) {
                             if (state == QAudio::StoppedState)
                                 finish(0);
                             else if (state == QAudio::IdleState)
                                 finish(remainingMs());
                         });
        m_started.start();
        m_sink->start(&m_buffer);
        if (m_sink->error() != QAudio::NoError) {
            qDebug() << "alert sound: the audio output refused the sound:" << m_sink->error();
            return false;
        }
        return true;
    }

    ~Playback() override
    {
        // Stopped first, so the sink ignores feeding requests still queued for it.
        m_sink->stop();
    }

private:
    // The sink runs idle once it has handed every sample to the server, which
    // still has them to play: closing it earlier would cut the sound short.
    qint64 remainingMs() const
    {
        const qint64 soundMs = m_sink->format().durationForBytes(m_samples.size()) / 1000;
        return std::max<qint64>(0, soundMs + drainMarginMs - m_started.elapsed());
    }

    void finish(qint64 afterMs)
    {
        if (m_finished)
            return;
        m_finished = true;
        QTimer::singleShot(afterMs, this, [this] { deleteLater(); });
    }

    // A sound server may hold up to two seconds of audio ahead of the speaker.
    static constexpr qint64 drainMarginMs = 2'500;

    QByteArray m_samples;
    QBuffer m_buffer;
    // After the buffer: the sink stops reading it before the buffer goes.
    std::unique_ptr<QAudioSink> m_sink;
    QElapsedTimer m_started;
    bool m_finished = false;
};

} // namespace

bool QtAudioPlayer::playFromMemory(std::span<const std::uint8_t> wav)
{
    // The output is fed from the event loop, and the playback is owned by the application.
    if (QCoreApplication::instance() == nullptr)
        return false;
    const WavLayout layout = readWavLayout(wav);
    if (!layout.formatOffset || !layout.dataOffset)
        return false;
    const WavFormat wavFormat = readWavFormat(wav, *layout.formatOffset);
    const auto sampleFormat = sampleFormatOf(wavFormat);
    if (!sampleFormat || wavFormat.channels == 0 || wavFormat.samplesPerSecond == 0)
        return false;

    QAudioFormat format;
    format.setSampleFormat(*sampleFormat);
    format.setChannelCount(wavFormat.channels);
    format.setSampleRate(static_cast<int>(wavFormat.samplesPerSecond));

    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull() || !device.isFormatSupported(format))
        return false;

    // A truncated image plays what it holds.
    const std::size_t available = wav.size() - std::min(wav.size(), *layout.dataOffset);
    const std::size_t size = std::min<std::size_t>(layout.dataSize, available);
    const auto* samples = reinterpret_cast<const char*>(wav.data() + *layout.dataOffset);

    auto* playback = new Playback(device, format, samples, static_cast<qsizetype>(size));
    if (!playback->start()) {
        playback->deleteLater();
        return false;
    }
    std::erase_if(m_playbacks, [](const QPointer<QObject>& p) { return p.isNull(); });
    m_playbacks.emplace_back(playback);
    return true;
}

std::size_t QtAudioPlayer::activePlaybacks() const
{
    return static_cast<std::size_t>(
        std::count_if(m_playbacks.begin(), m_playbacks.end(),
                      [](const QPointer<QObject>& p) { return !p.isNull(); }));
}

} // namespace quorvane_alert
