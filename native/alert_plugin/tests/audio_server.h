#pragma once

#include <QAudioSource>
#include <QByteArray>
#include <QIODevice>
#include <QPointer>
#include <memory>
#include <string>

namespace quorvane_alert::fixtures {

// Empty when the test audio server that ./test.sh starts is reachable, else why not.
std::string audioServerProblem();

// Records what reaches the server's null sink, through the sink's monitor source.
class SinkMonitor
{
public:
    SinkMonitor();
    ~SinkMonitor();

    // False (with a reason) when the monitor source cannot be opened.
    bool start(std::string& problem);
    // Waits until a sample louder than `level` (of 32767) has been recorded.
    bool waitForSound(int level, int timeoutMs);
    // Drops what was recorded so far.
    void clear();

private:
    void readAvailable();

    std::unique_ptr<QAudioSource> m_source;
    QPointer<QIODevice> m_device;
    int m_peak = 0;
};

} // namespace quorvane_alert::fixtures
