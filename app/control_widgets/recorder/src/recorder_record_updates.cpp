// What the view writes back to its record: the window it shows, the axes it
// changed, and the record the settings page answers with.

#include "quorvane/recorder/recorder_view.h"
#include "quorvanem/ui_kit/navigation_stack.h"

namespace instruments::detail {

namespace {

// A copy with the view's window that keeps the very repository, so the chart's
// data and axes carry over.
std::shared_ptr<Recorder> withWindow(const Recorder& record, std::int64_t windowUs)
{
    ControlWidgetCopy changes;
    changes.displayWindowInMicroseconds = windowUs;
    RecorderCopy own;
    own.recorderRepository = record.recorderRepository();
    return record.copyWith(changes, own);
}

} // namespace

void RecorderState::persistWindow()
{
    const auto& changeWidgetLive = m_recorder->callbacks().changeWidgetLive;
    if (!changeWidgetLive)
        return;
    changeWidgetLive(withWindow(*m_recorder, repository().displayWindow));
}

void RecorderState::persistRecord()
{
    const auto& changeWidgetLive = m_recorder->callbacks().changeWidgetLive;
    if (changeWidgetLive)
        changeWidgetLive(m_recorder);
}

void RecorderState::raiseLiveWindow()
{
    if (repository().displayWindow < kMinLiveWindowUs)
        repository().displayWindow = kMinLiveWindowUs;
}

QCoro::Task<> RecorderState::openRecorderSettings()
{
    if (m_recorder->state() != ControlWidgetState::editing)
        co_return;
    auto& repo = repository();
    std::optional<double> shown;
    if (repo.lastDisplayedUs)
        shown = static_cast<double>(displayedUs());
    resume();
    raiseLiveWindow();
    if (shown)
        repo.lastDisplayedUs = shown;
    const auto& build = m_recorder->callbacks().settingsWidget;
    auto* stack = ui_kit::NavigationStack::rootOf(this);
    if (!build || !stack)
        co_return;
    const auto opened = withWindow(*m_recorder, repo.displayWindow);
    QWidget* page = build(*opened);
    if (!page)
        co_return;
    stopFrames();
    QPointer<RecorderState> alive(this);
    const auto changeWidget = m_recorder->callbacks().changeWidget;
    const QVariant answer = co_await stack->push(page);
    if (alive && !alive->m_paused)
        alive->startFrames();
    const auto edited = answer.value<ControlWidgetRecord>();
    if (edited && changeWidget)
        changeWidget(edited);
}

} // namespace instruments::detail
