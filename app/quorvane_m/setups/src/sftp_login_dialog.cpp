#include "quorvane_m/setups/sftp_login_dialog.h"

#include "quorvane_m/shell/app_localizations.h"
#include "quorvanem/ui_kit/dialog_button.h"
#include "quorvanem/ui_kit/modal_overlay.h"
#include "quorvanem/ui_kit/theme.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace setups {

namespace {

using shell::AppLocalizations;

QLineEdit* loginField(const QString& name, const QString& text, QWidget* parent)
{
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(name);
    field->setMinimumHeight(ui_kit::kTouchTarget);
    field->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: transparent; "
                                        "border: none; border-bottom: 2px solid %1; "
                                        "font-size: 16px; }")
                             .arg(ui_kit::colors::primary.name()));
    return field;
}

QLabel* fieldCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; font-size: 12px;")
                             .arg(ui_kit::colors::hint.name(QColor::HexArgb)));
    return label;
}

// The check text under a field, in a row of its own that is there from the
// start: the card keeps the size it opened with, so a text that appeared
// later would be squeezed over the field's line.
QLabel* fieldError(const QString& name, QWidget* parent, QVBoxLayout* column)
{
    auto* row = new QWidget(parent);
    auto* rowLayout = new QVBoxLayout(row);
    rowLayout->setContentsMargins(0, 4, 0, 0);
    rowLayout->setSpacing(0);
    auto* label = new QLabel(row);
    label->setObjectName(name);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; font-size: 12px;")
                             .arg(ui_kit::colors::error.name()));
    rowLayout->addWidget(label, 0, Qt::AlignTop);
    QFont font = label->font();
    font.setPixelSize(12);
    row->setFixedHeight(QFontMetrics(font).height() + 6);
    label->hide();
    column->addWidget(row);
    return label;
}

void showError(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

} // namespace

QCoro::Task<std::optional<SftpLoginAnswer>> showSftpLoginDialog(QPointer<QWidget> screen,
                                                                QString username)
{
    if (!screen)
        co_return std::nullopt;
    QWidget* host = screen->window();
    auto* card = new QWidget;
    card->setObjectName(kSftpLoginDialogName);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 8px; }")
                            .arg(kSftpLoginDialogName, ui_kit::colors::card.name()));
    card->setMinimumWidth(std::min(420, std::max(240, host->width() - 48)));
    card->setMaximumWidth(560);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 16, 12);
    column->setSpacing(8);
    auto* title = new QLabel(AppLocalizations::sftpLogin, card);
    title->setStyleSheet(QStringLiteral("color: white; background: transparent; font-size: 20px; "
                                        "font-weight: 600;"));
    column->addWidget(title);
    column->addSpacing(8);

    column->addWidget(fieldCaption(AppLocalizations::usernameCaps, card));
    auto* nameField = loginField(kSftpLoginUsernameField, username, card);
    column->addWidget(nameField);
    auto* nameError = fieldError(kSftpLoginUsernameError, card, column);
    column->addSpacing(8);
    column->addWidget(fieldCaption(AppLocalizations::passwordCaps, card));
    auto* passwordField = loginField(kSftpLoginPasswordField, QString(), card);
    passwordField->setEchoMode(QLineEdit::Password);
    column->addWidget(passwordField);
    auto* passwordError = fieldError(kSftpLoginPasswordError, card, column);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = ui_kit::dialogButton(AppLocalizations::cancel.toUpper(),
                                        AppLocalizations::cancel.toUpper(), card);
    auto* useDefault = ui_kit::dialogButton(AppLocalizations::useDefaultUser,
                                            AppLocalizations::useDefaultUser, card);
    auto* login =
        ui_kit::dialogButton(AppLocalizations::loginCaps, AppLocalizations::loginCaps, card);
    buttons->addWidget(cancel);
    buttons->addWidget(useDefault);
    buttons->addWidget(login);
    column->addSpacing(8);
    column->addLayout(buttons);

    auto* overlay = ui_kit::OverlayDialog::open(host, card, false);
    auto chosen = std::make_shared<std::optional<SftpLoginAnswer>>();
    // Checked only when the operator submits, never while typing.
    const auto submit = [=] {
        const QString name = nameField->text();
        const QString password = passwordField->text();
        showError(nameError,
                  name.trimmed().isEmpty() ? AppLocalizations::pleaseEnterAUsername : QString());
        showError(passwordError,
                  password.isEmpty() ? AppLocalizations::pleaseEnterAPassword : QString());
        if (name.trimmed().isEmpty() || password.isEmpty())
            return;
        *chosen = SftpLoginAnswer::typed(name, password);
        overlay->finish(true);
    };
    QObject::connect(cancel, &QPushButton::clicked, overlay, [overlay] { overlay->cancel(); });
    QObject::connect(useDefault, &QPushButton::clicked, overlay, [overlay, chosen] {
        *chosen = SftpLoginAnswer::defaultUser();
        overlay->finish(true);
    });
    QObject::connect(login, &QPushButton::clicked, overlay, submit);
    QObject::connect(nameField, &QLineEdit::returnPressed, passwordField,
                     [passwordField] { passwordField->setFocus(Qt::TabFocusReason); });
    QObject::connect(passwordField, &QLineEdit::returnPressed, overlay, submit);
    QLineEdit* first = username.isEmpty() ? nameField : passwordField;
    first->setFocus(Qt::OtherFocusReason);
    // The layer takes the focus as it opens; give it to the field once it is shown.
    QTimer::singleShot(0, first, [first] { first->setFocus(Qt::OtherFocusReason); });

    const auto answer = co_await overlay->result();
    if (!screen || !answer.isValid())
        co_return std::nullopt;
    co_return *chosen;
}

} // namespace setups
