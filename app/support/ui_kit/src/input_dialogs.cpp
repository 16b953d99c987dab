#include "quorvanem/ui_kit/detail/input_dialogs.h"

#include "quorvanem/ui_kit/detail/option_rows.h"
#include "quorvanem/ui_kit/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace ui_kit::detail {

namespace {

constexpr int kErrorLines = 3;

Qt::InputMethodHints keyboardHints(const KeyboardType& keyboard)
{
    if (!keyboard.number)
        return Qt::ImhNone;
    if (keyboard.allowDecimal || keyboard.allowSign)
        return Qt::ImhFormattedNumbersOnly;
    return Qt::ImhDigitsOnly;
}

int errorCap(const QLabel& label)
{
    return kErrorLines * label.fontMetrics().lineSpacing() + 4;
}

QLabel* fieldErrorLabel(QWidget* parent, int width)
{
    auto* label = new QLabel(parent);
    label->setObjectName("NotificationDialogError");
    label->setWordWrap(true);
    label->setStyleSheet(dialogErrorStyle());
    label->setFixedWidth(width);
    label->setMaximumHeight(errorCap(*label));
    label->hide();
    return label;
}

// Shows the validator's error under the field; true when there is none.
bool showFieldVerdict(const TextValidator& validator, const QString& text, QLabel* error)
{
    const std::optional<QString> verdict = validator ? validator(text) : std::nullopt;
    error->setText(verdict.value_or(QString()));
    // A wrapped text's height for the field's width, so the card grows to hold
    // every line of it (up to the cap) instead of cutting it.
    error->ensurePolished();
    if (verdict)
        error->setFixedHeight(std::min(error->heightForWidth(error->width()), errorCap(*error)));
    error->setVisible(verdict.has_value());
    return !verdict.has_value();
}

} // namespace

TextInputDialog::TextInputDialog(const QString& title, QPointer<TextController> controller,
                                 std::function<void()> onSubmit, TextValidator validator,
                                 const TextInputOptions& options)
    : DialogCard(title), m_controller(std::move(controller)), m_onSubmit(std::move(onSubmit)),
      m_validator(std::move(validator))
{
    m_field = new QLineEdit(m_controller ? m_controller->text() : QString(), this);
    m_field->setObjectName(kTextInputFieldKey);
    m_field->setFixedWidth(kFieldWidth);
    m_field->setStyleSheet(dialogFieldStyle());
    m_field->setInputMethodHints(keyboardHints(options.keyboardType));
    if (options.maxLength)
        m_field->setMaxLength(std::max(0, *options.maxLength));
    m_field->selectAll();
    connect(m_field, &QLineEdit::textEdited, this,
            [this](const QString& text) { showFieldVerdict(m_validator, text, m_error); });
    connect(m_field, &QLineEdit::returnPressed, this, &TextInputDialog::submit);
    body()->addWidget(m_field, 0, Qt::AlignHCenter);
    m_error = fieldErrorLabel(this, kFieldWidth);
    body()->addWidget(m_error, 0, Qt::AlignHCenter);

    addCancelAndConfirm([this] { submit(); });
}

bool TextInputDialog::validate()
{
    return showFieldVerdict(m_validator, m_field->text(), m_error);
}

void TextInputDialog::submit()
{
    if (!validate())
        return;
    if (m_controller)
        m_controller->setText(m_field->text());
    if (m_onSubmit)
        m_onSubmit();
    emit closeRequested(true);
}

OptionsWithInputDialog::OptionsWithInputDialog(const QString& title, const QStringList& options,
                                               QPointer<TextController> controller,
                                               std::function<void(const QString&)> onSubmit,
                                               KeyboardType keyboardType, TextValidator validator)
    : DialogCard(title), m_controller(std::move(controller)), m_onSubmit(std::move(onSubmit)),
      m_validator(std::move(validator))
{
    // Field and arrow share one underline.
    auto* fieldRow = new QWidget(this);
    fieldRow->setFixedWidth(kContentWidth);
    auto* line = new QHBoxLayout(fieldRow);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    m_field = new QLineEdit(m_controller ? m_controller->text() : QString(), fieldRow);
    m_field->setObjectName(kOptionsInputFieldKey);
    m_field->setStyleSheet(dialogFieldStyle(false));
    m_field->setInputMethodHints(keyboardHints(keyboardType));
    m_field->setFocusPolicy(Qt::ClickFocus);
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_controller)
            m_controller->setText(text);
    });
    if (m_controller)
        connect(m_controller, &TextController::textChanged, m_field, [this](const QString& text) {
            if (m_field->text() != text)
                m_field->setText(text);
        });
    connect(m_field, &QLineEdit::returnPressed, this, &OptionsWithInputDialog::submit);
    m_arrow = new QToolButton(fieldRow);
    m_arrow->setObjectName(kOptionsInputArrowKey);
    m_arrow->setFont(iconFont(28));
    m_arrow->setCursor(Qt::PointingHandCursor);
    m_arrow->setFixedSize(kTouchTarget, kTouchTarget);
    m_arrow->setFocusPolicy(Qt::NoFocus);
    m_arrow->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; "
                                          "border: none; }")
                               .arg(colors::primary.name()));
    connect(m_arrow, &QToolButton::clicked, this, &OptionsWithInputDialog::toggleOptions);
    line->addWidget(m_field, 1);
    line->addWidget(m_arrow);
    body()->addWidget(fieldRow, 0, Qt::AlignHCenter);
    auto* underline = dialogDivider(colors::primary, this);
    underline->setFixedSize(kContentWidth, 2);
    body()->addWidget(underline, 0, Qt::AlignHCenter);
    m_error = fieldErrorLabel(this, kContentWidth);
    body()->addWidget(m_error, 0, Qt::AlignHCenter);

    m_listBlock = new QWidget(this);
    m_listBlock->setFixedWidth(kContentWidth);
    auto* block = new QVBoxLayout(m_listBlock);
    block->setContentsMargins(0, 10, 0, 0);
    block->setSpacing(0);
    QVBoxLayout* column = nullptr;
    m_list = dialogListArea(kOptionsInputListKey, m_listBlock, &column);
    m_list->setFixedHeight(kListHeight);
    QWidget* rows = m_list->widget();
    for (int i = 0; i < options.size(); ++i) {
        if (i > 0)
            column->addWidget(dialogDivider(colors::primary, rows));
        auto* row = new OptionRow({options[i], {}}, 20, kRowHeight, false, rows);
        connect(row, &QAbstractButton::clicked, this, [this, label = options[i]] {
            if (m_onSubmit)
                m_onSubmit(label);
            emit closeRequested(true);
        });
        column->addWidget(row);
    }
    column->addStretch(1);
    block->addWidget(m_list);
    body()->addWidget(m_listBlock, 0, Qt::AlignHCenter);

    addCancelAndConfirm([this] { submit(); });
    setOptionsHidden(false);
}

void OptionsWithInputDialog::setOptionsHidden(bool hidden)
{
    m_optionsHidden = hidden;
    m_listBlock->setVisible(!hidden);
    m_arrow->setText(hidden ? QStringLiteral("arrow_drop_down") : QStringLiteral("arrow_drop_up"));
}

void OptionsWithInputDialog::toggleOptions()
{
    m_field->clearFocus();
    setOptionsHidden(!m_optionsHidden);
}

bool OptionsWithInputDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::MouseButtonPress)
        setOptionsHidden(true);
    return DialogCard::eventFilter(watched, event);
}

void OptionsWithInputDialog::submit()
{
    if (!showFieldVerdict(m_validator, m_field->text(), m_error))
        return;
    if (m_onSubmit)
        m_onSubmit(m_field->text());
    emit closeRequested(true);
}

} // namespace ui_kit::detail
