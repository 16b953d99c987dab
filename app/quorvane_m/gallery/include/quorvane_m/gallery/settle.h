#pragma once

// Waits for a gallery screen to hold still before it is grabbed: as long as a
// timer of the screen (or a single-shot timer started while it was built) is
// due within the settle time, an animation of it runs or its picture still
// changes, and kSettleMs at most. Most screens hold still at once; waiting
// the whole settle time for each made the gallery's test slow.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <coroutine>
#include <qcoro/qcorotask.h>
#include <vector>

class QWidget;

namespace gallery {

// The single-shot timers pending when it was made; made before a screen is
// built, it tells the timers the screen's build started.
class PendingTimers
{
public:
    PendingTimers();

    // Whether a single-shot timer started since is due within `withinMs`.
    bool anyNewDueWithin(int withinMs) const;

private:
    std::vector<QPointer<QObject>> m_before;
};

// Runs the event loop until the shown `screen` holds still (see above) and
// returns its picture.
QImage settledPicture(QWidget& screen, const PendingTimers& before);

// A device call that stays out, so that a busy layer shows; it ends only at
// releaseHeldCalls, which a process runs before it ends, so that no waiting
// coroutine outlives it.
QCoro::Task<> heldCall();
void releaseHeldCalls();

} // namespace gallery
