#include "quorvanem/ui_kit/notification_dialogs.h"

#include "quorvanem/ui_kit/detail/dialog_card.h"
#include "quorvanem/ui_kit/detail/input_dialogs.h"
#include "quorvanem/ui_kit/detail/option_rows.h"
#include "quorvanem/ui_kit/modal_overlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui_kit {

namespace {

using detail::DialogCard;
using detail::DialogPlacement;

DialogCard* confirmationCard(const QString& title, const QString& message,
                             std::function<void()> onConfirm, const ConfirmationButtons& texts)
{
    auto* card = new DialogCard(title);
    auto* text = new QLabel(message, card);
    text->setObjectName("NotificationDialogMessage");
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(detail::dialogLabelStyle(20));
    card->body()->addWidget(text);
    auto* confirm =
        dialogButton(texts.confirm, texts.confirm, card,
                     texts.destructive ? DialogButtonKind::destructive : DialogButtonKind::flat,
                     detail::kCardFlatButtonPadding);
    auto* cancel = dialogButton(texts.cancel, texts.cancel, card, DialogButtonKind::raised);
    QObject::connect(confirm, &QPushButton::clicked, card,
                     [card, onConfirm = std::move(onConfirm)] {
                         if (onConfirm)
                             onConfirm();
                         emit card->closeRequested(true);
                     });
    QObject::connect(cancel, &QPushButton::clicked, card,
                     [card] { emit card->closeRequested(QVariant()); });
    card->buttons()->addStretch(1);
    card->buttons()->addWidget(confirm);
    card->buttons()->addWidget(cancel);
    return card;
}

} // namespace

QCoro::Task<> showConfirmationNotification(QPointer<QWidget> screen, QString title,
                                           std::function<void()> onConfirm, QString message,
                                           ConfirmationButtons buttons)
{
    if (!screen)
        co_return;
    auto* overlay = detail::openDialogCard(
        screen, confirmationCard(title, message, std::move(onConfirm), buttons),
        DialogPlacement::centred);
    co_await overlay->result();
}

QCoro::Task<> showTextInputNotification(QPointer<QWidget> screen, QString title,
                                        QPointer<TextController> controller,
                                        std::function<void()> onConfirm, TextValidator validator,
                                        TextInputOptions options)
{
    if (!screen)
        co_return;
    auto* card = new detail::TextInputDialog(title, std::move(controller), std::move(onConfirm),
                                             std::move(validator), options);
    auto* overlay = detail::openDialogCard(screen, card, DialogPlacement::topOnRoomyWindows);
    card->field()->setFocus(Qt::PopupFocusReason);
    co_await overlay->result();
}

QCoro::Task<std::optional<QString>> showRadioListDialog(QPointer<QWidget> screen, QString title,
                                                        std::vector<RadioOption> options,
                                                        std::optional<QString> selectedLabel,
                                                        RadioListLook look)
{
    if (!screen)
        co_return std::nullopt;
    auto* overlay = detail::openDialogCard(
        screen, new detail::RadioListCard(title, options, selectedLabel, look),
        DialogPlacement::centred);
    const QVariant answer = co_await overlay->result();
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toString();
}

QCoro::Task<std::optional<bool>>
showOptionsNotification(QPointer<QWidget> screen, QString title, QStringList options,
                        std::function<void(const QString&)> onSelected,
                        std::optional<QString> selectedLabel)
{
    std::vector<RadioOption> rows;
    rows.reserve(options.size());
    for (const QString& label : options)
        rows.push_back({label, {}});
    const RadioListLook look;
    const std::optional<QString> chosen =
        co_await showRadioListDialog(screen, title, std::move(rows), selectedLabel, look);
    if (!chosen)
        co_return std::nullopt;
    if (onSelected)
        onSelected(*chosen);
    co_return true;
}

QCoro::Task<> showOptionsWithInputNotification(QPointer<QWidget> screen, QStringList options,
                                               QPointer<TextController> controller,
                                               std::function<void(const QString&)> onSelected,
                                               TextValidator validator)
{
    if (!screen)
        co_return;
    auto* card = new detail::OptionsWithInputDialog(
        dialog_texts::numberOfLines, options, std::move(controller), std::move(onSelected),
        KeyboardType::numeric(true, false), std::move(validator));
    auto* overlay = detail::openDialogCard(screen, card, DialogPlacement::centred);
    co_await overlay->result();
}

} // namespace ui_kit
