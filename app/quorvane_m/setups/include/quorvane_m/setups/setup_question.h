#pragma once

// The setups' two-answer questions ("Load Views", "Overwrite Setup"): a modal
// card over the screen's window that waits without a nested event loop.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

namespace setups {

// True only when the operator pressed `yes`; `no`, dismissing the card and the
// screen going away are all no.
QCoro::Task<bool> askSetupQuestion(QPointer<QWidget> screen, QString title, QString text,
                                   QString no, QString yes);

} // namespace setups
