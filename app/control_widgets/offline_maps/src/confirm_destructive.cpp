/*
 * Asks the question in a notification card, waits for it to close, and answers true only if the
 * confirm callback ran.
 */
#include "quorvane/map/offline_maps_texts.h"
#include "quorvane/map/offline_stores_widget.h"
#include "quorvanem/ui_kit/notification_dialogs.h"

#include <memory>

namespace map {

QCoro::Task<bool> confirmDestructive(QPointer<QWidget> screen, QString title, QString text,
                                     QString confirm)
{
    // Shared with the card, which may outlive this wait by a moment.
    auto confirmed = std::make_shared<bool>(false);
    std::function<void()> onConfirm = [confirmed] {
        *confirmed = true;
    };
    const ui_kit::ConfirmationButtons buttons{confirm, offline_texts::cancel, true};
    co_await ui_kit::showConfirmationNotification(screen, title, std::move(onConfirm), text,
                                                  buttons);
    // The QPointer turns null if the screen was destroyed during the wait; the answer is then
    // false even after a confirmation.
    co_return screen&&* confirmed;
}

} // namespace map
