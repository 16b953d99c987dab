#pragma once

// A facade over a worker whose answers a test scripts per command: a result,
// nothing, or held until release(). The real engine cannot be made to time out
// or to overlap its polls on cue; this one can.

#include "quorvanem/bridge/isolate_command.h"
#include "quorvanem/bridge/opendaq_flutter.h"
#include "quorvanem/bridge/opendaq_result.h"

#include <QVariantList>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace connection_test {

class ScriptedHandler;

struct ScriptedAnswer
{
    std::optional<bridge::OpenDAQResult> result;
    // Answered only once release() is called.
    bool held = false;
};

class ScriptedBridge
{
public:
    // Runs on the worker thread with the request's arguments.
    using Script = std::function<ScriptedAnswer(const QVariantList& arguments)>;

    ScriptedBridge();
    ~ScriptedBridge();

    void script(bridge::IsolateCommand command, Script answer);
    // Every command without a script answers this.
    void answerAll(bridge::OpenDAQResult result);
    // How many requests of the command reached the worker.
    int received(bridge::IsolateCommand command) const;
    // Answers the requests held so far.
    void release();

    // A facade over this script, started once its worker runs.
    std::unique_ptr<bridge::OpenDAQFlutter> makeFacade();

    ScriptedAnswer answerFor(bridge::IsolateCommand command, const QVariantList& arguments);

private:
    mutable std::mutex m_mutex;
    std::map<bridge::IsolateCommand, Script> m_scripts;
    std::map<bridge::IsolateCommand, int> m_received;
    std::optional<bridge::OpenDAQResult> m_default;
    std::atomic<ScriptedHandler*> m_handler{nullptr};
};

bridge::OpenDAQResult success(QVariant value);

} // namespace connection_test
