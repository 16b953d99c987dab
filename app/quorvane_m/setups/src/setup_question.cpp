#include "quorvane_m/setups/setup_question.h"

#include "quorvanem/ui_kit/question_card.h"

namespace setups {

QCoro::Task<bool> askSetupQuestion(QPointer<QWidget> screen, QString title, QString text,
                                   QString no, QString yes)
{
    auto asking =
        ui_kit::askQuestion(std::move(screen), std::move(title), std::move(text), std::move(no),
                            std::move(yes), QStringLiteral("setupQuestionCard"));
    co_return co_await std::move(asking);
}

} // namespace setups
