/*
 * Checks that the test audio server can be used and records what it plays. audioServerProblem
 * returns an empty string when an output is there, otherwise the reason with a hint.
 * SinkMonitor::start opens the capture source, and readAvailable folds the arriving samples into
 * m_peak, which waitForSound polls. start must succeed before the monitor can hear anything.
 */
#include "audio_server.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QTest>
#include <QtEndian>
#include <cstdlib>
#include <filesystem>

namespace quorvane_alert::fixtures {

std::string audioServerProblem()
{
    const char* server = std::getenv("PULSE_SERVER");
    const std::string hint = " (run the tests through ./test.sh, which starts a PulseAudio server "
                             "with a null sink and exports PULSE_SERVER)";
    if (server == nullptr || *server == '\0')
        return "no test audio server: PULSE_SERVER is not set" + hint;
    std::string socket = server;
    // The existence check needs a plain path, so "unix:/run/s" becomes "/run/s".
    if (socket.starts_with("unix:"))
        socket.erase(0, 5);
    if (!std::filesystem::exists(socket))
        return "the test audio server's socket " + socket + " does not exist" + hint;
    // The socket file alone does not prove that there is a device to play on.
    if (QMediaDevices::defaultAudioOutput().isNull())
        return "the test audio server at " + std::string(server) + " offers no output" + hint;
    return {};
}

SinkMonitor::SinkMonitor() = default;
SinkMonitor::~SinkMonitor() = default;

bool SinkMonitor::start(std::string& problem)
{
    const QByteArray captureId = qgetenv("QUORVANEM_PULSE_CAPTURE_SOURCE");
    // Stays null unless the id of an input matches exactly.
    QAudioDevice monitor;
    for (const QAudioDevice& input : QMediaDevices::audioInputs()) {
        if (input.id() == captureId)
            monitor = input;
    }
    if (monitor.isNull()) {
        problem = "the audio server has no capture source \"" + captureId.toStdString() +
                  "\" for its null sink (QUORVANEM_PULSE_CAPTURE_SOURCE)";
        return false;
    }
    QAudioFormat format;
    format.setSampleFormat(QAudioFormat::Int16);
    format.setChannelCount(1);
    format.setSampleRate(44'100);
    m_source = std::make_unique<QAudioSource>(monitor, format);
    // Small fragments: by default the server hands recordings over in seconds-long blocks.
    m_source->setBufferSize(format.bytesForDuration(20'000));
    m_device = m_source->start();
    if (!m_device || m_source->error() != QAudio::NoError) {
        problem = "the monitor source did not start";
        return false;
    }
    // The device is also the context object, so the connection ends when the device is destroyed.
    QObject::connect(m_device.data(), &QIODevice::readyRead, m_device.data(),
                     [this] { readAvailable(); });
    return true;
}

void SinkMonitor::readAvailable()
{
    if (!m_device)
        return;
    const QByteArray bytes = m_device->readAll();
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const auto sample = qFromLittleEndian<qint16>(bytes.constData() + i);
        // Widened to int first, because the absolute value of -32768 does not fit in 16 bits.
        m_peak = std::max(m_peak, std::abs(static_cast<int>(sample)));
    }
}

// m_peak holds the loudest sample since the start or the last clear(), so an earlier sound above
// the level ends the wait at once. The level itself is not enough: the peak must exceed it.
bool SinkMonitor::waitForSound(int level, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            readAvailable();
            return m_peak > level;
        },
        timeoutMs);
}

void SinkMonitor::clear()
{
    // Samples already waiting are read first, so they go with the old peak and do not count as new
    // sound.
    readAvailable();
    m_peak = 0;
}

} // namespace quorvane_alert::fixtures
