/*
 * Takes a picture of a gallery screen once it has stopped changing, and lets coroutines be parked
 * and resumed on demand. A PendingTimers object records the single-shot timers that exist when it
 * is built, so it must be made before the screen whose timers are to count. settledPicture then
 * grabs the screen repeatedly and returns early when pictures repeat and no animation or due timer
 * is left, or else grabs once kSettleMs is used up. Calls parked in heldCall wait in one shared
 * list until releaseHeldCalls.
 */
#include "quorvane_m/gallery/settle.h"

#include "quorvane_m/gallery/scenario_registry.h"

#include <QAbstractAnimation>
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace gallery {

namespace {

// How often a settling screen is looked at, and for how many looks in a row
// it must hold still.
constexpr int kLookMs = 50;
constexpr int kStillLooks = 2;

// QTimer::singleShot's timers are children of the event dispatcher.
QList<QObject*> singleShotTimers()
{
    QList<QObject*> timers;
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        for (QObject* child : dispatcher->children())
            if (qstrcmp(child->metaObject()->className(), "QSingleShotTimer") == 0)
                timers << child;
    }
    return timers;
}

// Whether a timer of `object` fires within `withinMs`.
bool timerDueWithin(QObject* object, int withinMs)
{
    auto* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return false;
    const auto timers = dispatcher->registeredTimers(object);
    return std::any_of(timers.begin(), timers.end(), [dispatcher, withinMs](const auto& timer) {
        const int remaining = dispatcher->remainingTime(timer.timerId);
        // Qt reports -1 for a timer that is not running and 0 for one that is overdue, so only the
        // first is left out.
        return remaining >= 0 && remaining <= withinMs;
    });
}

bool screenBusy(QWidget& screen, int withinMs)
{
    QList<QObject*> objects = screen.findChildren<QObject*>();
    objects << &screen;
    return std::any_of(objects.begin(), objects.end(), [withinMs](QObject* object) {
        if (const auto* animation = qobject_cast<QAbstractAnimation*>(object);
            animation && animation->state() == QAbstractAnimation::Running)
            return true;
        return timerDueWithin(object, withinMs);
    });
}

void runEventsFor(int ms)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms);
    loop.exec();
}

} // namespace

PendingTimers::PendingTimers()
{
    for (QObject* timer : singleShotTimers())
        m_before.emplace_back(timer);
}

bool PendingTimers::anyNewDueWithin(int withinMs) const
{
    for (QObject* timer : singleShotTimers()) {
        // m_before holds QPointers, which turn null when a timer dies, so a new timer at a reused
        // address still counts as new.
        const bool old = std::any_of(m_before.begin(), m_before.end(),
                                     [timer](const QPointer<QObject>& p) { return p == timer; });
        if (!old && timerDueWithin(timer, withinMs))
            return true;
    }
    return false;
}

QImage settledPicture(QWidget& screen, const PendingTimers& before)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QCoreApplication::processEvents();
    QImage last = screen.grab().toImage();
    int still = 0;
    while (elapsed.elapsed() + kLookMs < kSettleMs) {
        runEventsFor(kLookMs);
        // Work due after the budget ends cannot reach the picture, so it does not count as busy.
        const int left = kSettleMs - int(elapsed.elapsed());
        QImage now = screen.grab().toImage();
        const bool busy = before.anyNewDueWithin(left) || screenBusy(screen, left);
        // A change or pending work starts the count again. Two looks after the first picture must
        // match, so the earliest return is after about 100 ms.
        still = !busy && now == last ? still + 1 : 0;
        last = std::move(now);
        if (still >= kStillLooks)
            return last;
    }
    runEventsFor(std::max(0, kSettleMs - int(elapsed.elapsed())));
    return screen.grab().toImage();
}

namespace {

std::vector<std::coroutine_handle<>>& heldCalls()
{
    static std::vector<std::coroutine_handle<>> waiting;
    return waiting;
}

struct HeldCall
{
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> caller) { heldCalls().push_back(caller); }
    void await_resume() const noexcept {}
};

} // namespace

QCoro::Task<> heldCall()
{
    HeldCall held;
    co_await held;
}

void releaseHeldCalls()
{
    // A resumed call may hold a new one.
    while (!heldCalls().empty()) {
        // The list is emptied before resuming, because a resumed call may push to it and
        // invalidate the loop's iterators.
        const auto waiting = std::exchange(heldCalls(), {});
        for (const auto caller : waiting)
            caller.resume();
    }
}

} // namespace gallery
