#include "quorvanem/ui_kit/question_card.h"

#include "quorvanem/ui_kit/dialog_button.h"
#include "quorvanem/ui_kit/modal_overlay.h"
#include "quorvanem/ui_kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace ui_kit {

QuestionCard makeQuestionCard(const QString& name, const QString& title, const QString& text,
                              int windowWidth)
{
    auto* card = new QWidget;
    card->setObjectName(name);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 8px; }")
                            .arg(name, colors::card.name()));
    // Narrow windows keep 24 pixels of scrim on each side.
    card->setMinimumWidth(std::min(420, std::max(240, windowWidth - 48)));
    card->setMaximumWidth(560);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 16, 12);
    column->setSpacing(16);
    auto* heading = new QLabel(title, card);
    heading->setStyleSheet(QStringLiteral(
        "color: white; background: transparent; font-size: 20px; font-weight: 600;"));
    auto* body = new QLabel(text, card);
    body->setWordWrap(true);
    body->setStyleSheet(QStringLiteral("color: %1; background: transparent; font-size: 15px;")
                            .arg(colors::hint.name(QColor::HexArgb)));
    column->addWidget(heading);
    column->addWidget(body);
    return {card, column};
}

QCoro::Task<bool> askQuestion(QPointer<QWidget> screen, QString title, QString text, QString no,
                              QString yes, QString cardName)
{
    if (!screen)
        co_return false;
    auto asking = askChoice(screen, std::move(title), std::move(text),
                            {QuestionAnswer{std::move(no)}, QuestionAnswer{std::move(yes)}},
                            std::move(cardName));
    const auto answer = co_await std::move(asking);
    co_return screen&& answer == 1;
}

QCoro::Task<std::optional<int>> askChoice(QPointer<QWidget> screen, QString title, QString text,
                                          std::vector<QuestionAnswer> answers, QString cardName)
{
    if (!screen)
        co_return std::nullopt;
    auto asking =
        askOnCard(screen, makeQuestionCard(cardName, title, text, screen->window()->width()),
                  std::move(answers));
    co_return co_await std::move(asking);
}

QCoro::Task<std::optional<int>> askOnCard(QPointer<QWidget> screen, QuestionCard question,
                                          std::vector<QuestionAnswer> answers)
{
    if (!screen)
        co_return std::nullopt;
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    std::vector<QPushButton*> answerButtons;
    for (const auto& answer : answers) {
        answerButtons.push_back(dialogButton(answer.text, answer.text, question.card,
                                             answer.destructive ? DialogButtonKind::destructive
                                                                : DialogButtonKind::flat));
        buttons->addWidget(answerButtons.back());
    }
    question.column->addLayout(buttons);
    auto* overlay = OverlayDialog::open(screen->window(), question.card);
    for (int i = 0; i < static_cast<int>(answerButtons.size()); ++i)
        QObject::connect(answerButtons[static_cast<std::size_t>(i)], &QPushButton::clicked, overlay,
                         [overlay, i] { overlay->finish(i); });
    const auto answer = co_await overlay->result();
    if (!screen || !answer.isValid())
        co_return std::nullopt;
    co_return answer.toInt();
}

} // namespace ui_kit
