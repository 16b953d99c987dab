#pragma once

// A two-answer question ("Cancel" / "Remove"): a modal card over the screen's
// window that waits without a nested event loop.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

namespace ui_kit {

// The card's object name unless the caller gives one; its buttons are named
// after their texts.
inline constexpr const char* kQuestionCardName = "questionCard";

// True only when the operator pressed `yes`; `no`, dismissing the card and the
// screen going away are all no.
QCoro::Task<bool> askQuestion(QPointer<QWidget> screen, QString title, QString text, QString no,
                              QString yes, QString cardName = kQuestionCardName);

} // namespace ui_kit
