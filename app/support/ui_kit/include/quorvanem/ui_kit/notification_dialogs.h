#pragma once

// The small questions that screens all over the app ask in the same way:
// confirm an action, type one value, pick one label, pick a number of lines.
// Each opens a white card over the screen's window and resolves when the card
// closes, without a nested event loop. Callbacks run without being awaited,
// before the card closes; a card closes by itself when its screen goes.

#include "quorvanem/ui_kit/dialog_texts.h"
#include "quorvanem/ui_kit/text_controller.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace ui_kit {

// Every awaited call in this tree takes named values only: a braced {…}, a lambda turned into a
// std::function or any other object made for the call is built as a local first and moved in,
// or the call's task is named and awaited on the next line. g++ before 13 destroys temporaries
// made inside a co_await expression twice, and these dialogs' looks and callbacks are where
// that bites first.

// Object names that tests and callers find the dialogs' parts by.
inline constexpr char kTextInputFieldKey[] = "show_text_input_notification_text_field";
inline constexpr char kOptionsInputFieldKey[] = "show_options_with_input_notification_text_field";
inline constexpr char kOptionsInputListKey[] = "options_input_scrollbar";
inline constexpr char kOptionsInputArrowKey[] = "options_input_arrow";
// A row of an option list: this prefix and the row's label.
inline constexpr char kOptionKeyPrefix[] = "option_";
inline constexpr char kDialogCardName[] = "NotificationDialogCard";
inline constexpr char kDialogListName[] = "NotificationDialogList";

// An error text for a field's text, or nothing when the text is acceptable.
using TextValidator = std::function<std::optional<QString>(const QString&)>;

// The on-screen keyboard a field asks for.
struct KeyboardType
{
    bool number = false;
    bool allowSign = false;
    bool allowDecimal = false;

    static KeyboardType text() { return {}; }
    static KeyboardType numeric(bool allowSign, bool allowDecimal)
    {
        return {true, allowSign, allowDecimal};
    }
};

struct TextInputOptions
{
    KeyboardType keyboardType = KeyboardType::text();
    std::optional<int> maxLength;
};

// The buttons of a confirmation: their texts (and names), and whether the
// confirming one is red, for an action that destroys something.
struct ConfirmationButtons
{
    QString confirm = dialog_texts::confirmCaps;
    QString cancel = dialog_texts::cancelCaps;
    bool destructive = false;
};

// Title, message, "CONFIRM" (calls `onConfirm`, then closes) and "CANCEL".
// A tap outside closes it like "CANCEL".
QCoro::Task<> showConfirmationNotification(QPointer<QWidget> screen, QString title,
                                           std::function<void()> onConfirm, QString message,
                                           ConfirmationButtons buttons);
// With the plain buttons. An overload rather than a default argument, so that no awaited call
// makes the buttons inside its co_await.
inline QCoro::Task<> showConfirmationNotification(QPointer<QWidget> screen, QString title,
                                                  std::function<void()> onConfirm, QString message)
{
    return showConfirmationNotification(std::move(screen), std::move(title), std::move(onConfirm),
                                        std::move(message), ConfirmationButtons{});
}

// One field on a copy of the controller's text, all of it selected. "CONFIRM"
// or the done key: when the validator passes, the copy goes into the
// controller, then `onConfirm` runs and the card closes. "Cancel" and a tap
// outside leave the controller as it was.
QCoro::Task<> showTextInputNotification(QPointer<QWidget> screen, QString title,
                                        QPointer<TextController> controller,
                                        std::function<void()> onConfirm, TextValidator validator,
                                        TextInputOptions options);
inline QCoro::Task<> showTextInputNotification(QPointer<QWidget> screen, QString title,
                                               QPointer<TextController> controller,
                                               std::function<void()> onConfirm,
                                               TextValidator validator)
{
    return showTextInputNotification(std::move(screen), std::move(title), std::move(controller),
                                     std::move(onConfirm), std::move(validator),
                                     TextInputOptions{});
}

// A radio list of the labels, `selectedLabel` marked. True when a label was
// chosen (after `onSelected` got it); nothing for "Cancel" or a tap outside.
QCoro::Task<std::optional<bool>>
showOptionsNotification(QPointer<QWidget> screen, QString title, QStringList options,
                        std::function<void(const QString&)> onSelected,
                        std::optional<QString> selectedLabel);
inline QCoro::Task<std::optional<bool>>
showOptionsNotification(QPointer<QWidget> screen, QString title, QStringList options,
                        std::function<void(const QString&)> onSelected)
{
    return showOptionsNotification(std::move(screen), std::move(title), std::move(options),
                                   std::move(onSelected), std::nullopt);
}

// "NUMBER OF LINES": a field bound directly to the controller with the presets
// below it. A preset goes to `onSelected` unvalidated; "CONFIRM" sends the
// field's text once the validator passes. "Cancel" keeps what was typed in the
// controller.
QCoro::Task<> showOptionsWithInputNotification(QPointer<QWidget> screen, QStringList options,
                                               QPointer<TextController> controller,
                                               std::function<void(const QString&)> onSelected,
                                               TextValidator validator);

// The radio-list card behind `showOptionsNotification`, for pickers that need
// other sizes or a badge on some rows.
struct RadioOption
{
    QString label;
    // A small green box after the label; none when empty.
    QString badge;
};

struct RadioListLook
{
    // The list is as wide as its widest row, at least this and at most what
    // the window leaves.
    int minListWidth = 200;
    int fontSize = 20;
    QString cancelText = dialog_texts::cancel;
    // The cancel button at the start of its row, else at the end.
    bool cancelAtStart = true;
};

// The chosen label; nothing for the cancel button or a tap outside.
QCoro::Task<std::optional<QString>> showRadioListDialog(QPointer<QWidget> screen, QString title,
                                                        std::vector<RadioOption> options,
                                                        std::optional<QString> selectedLabel,
                                                        RadioListLook look);

} // namespace ui_kit
