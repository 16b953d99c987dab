#pragma once

// A two-answer question ("Cancel" / "Remove"): a modal card over the screen's
// window that waits without a nested event loop.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QVBoxLayout;

namespace ui_kit {

// The card's object name unless the caller gives one; its buttons are named
// after their texts.
inline constexpr const char* kQuestionCardName = "questionCard";

// True only when the operator pressed `yes`; `no`, dismissing the card and the
// screen going away are all no.
QCoro::Task<bool> askQuestion(QPointer<QWidget> screen, QString title, QString text, QString no,
                              QString yes, QString cardName = kQuestionCardName);

// One button of a question with several answers; a destructive one is red.
struct QuestionAnswer
{
    QString text;
    bool destructive = false;
};

// The index of the answer pressed, in the order given (and shown, left to
// right); none when the card was dismissed or the screen went away.
QCoro::Task<std::optional<int>> askChoice(QPointer<QWidget> screen, QString title, QString text,
                                          std::vector<QuestionAnswer> answers,
                                          QString cardName = kQuestionCardName);

// A question's card before its answers: the title and the text, with room
// below for more of the caller's, sized for a window `windowWidth` wide.
struct QuestionCard
{
    QWidget* card;
    QVBoxLayout* column;
};
QuestionCard makeQuestionCard(const QString& name, const QString& title, const QString& text,
                              int windowWidth);

// `answers` below the card's content, as askChoice asks them.
QCoro::Task<std::optional<int>> askOnCard(QPointer<QWidget> screen, QuestionCard question,
                                          std::vector<QuestionAnswer> answers);

} // namespace ui_kit
