#pragma once

// The two dialogs that take typed input: the text input card, which edits a
// copy of the caller's text, and the number-of-lines card, whose field is
// bound to the caller's text and which offers presets below it.

#include "quorvanem/ui_kit/detail/dialog_card.h"
#include "quorvanem/ui_kit/notification_dialogs.h"

#include <QPointer>
#include <functional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;

namespace ui_kit::detail {

class TextInputDialog : public DialogCard
{
    Q_OBJECT

public:
    static constexpr int kFieldWidth = 200;

    TextInputDialog(const QString& title, QPointer<TextController> controller,
                    std::function<void()> onSubmit, TextValidator validator,
                    const TextInputOptions& options);

    QLineEdit* field() const { return m_field; }
    QLabel* errorLabel() const { return m_error; }
    // "CONFIRM" and the done key.
    void submit();

private:
    // The validator's verdict on the field's text, shown under it.
    bool validate();

    QPointer<TextController> m_controller;
    std::function<void()> m_onSubmit;
    TextValidator m_validator;
    QLineEdit* m_field;
    QLabel* m_error;
};

class OptionsWithInputDialog : public DialogCard
{
    Q_OBJECT

public:
    static constexpr int kContentWidth = 200;
    static constexpr int kListHeight = 130;
    static constexpr int kRowHeight = 48;

    OptionsWithInputDialog(const QString& title, const QStringList& options,
                           QPointer<TextController> controller,
                           std::function<void(const QString&)> onSubmit, KeyboardType keyboardType,
                           TextValidator validator);

    QLineEdit* field() const { return m_field; }
    QLabel* errorLabel() const { return m_error; }
    QToolButton* arrow() const { return m_arrow; }
    QScrollArea* optionList() const { return m_list; }
    bool areOptionsHidden() const { return m_optionsHidden; }
    // "CONFIRM" and the done key.
    void submit();
    // The arrow: shows or hides the presets and takes the focus from the field.
    void toggleOptions();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setOptionsHidden(bool hidden);

    QPointer<TextController> m_controller;
    std::function<void(const QString&)> m_onSubmit;
    TextValidator m_validator;
    QLineEdit* m_field;
    QToolButton* m_arrow;
    QLabel* m_error;
    QWidget* m_listBlock;
    QScrollArea* m_list;
    bool m_optionsHidden = false;
};

} // namespace ui_kit::detail
