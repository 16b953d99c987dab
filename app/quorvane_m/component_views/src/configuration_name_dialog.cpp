/*
 * Asks for a configuration name on a modal card and hands back the trimmed text, or nothing when
 * no name was given. One check function drives the error line, the state of the save button and
 * the final submit, so the three cannot disagree about which names pass. The accepted name travels
 * through a shared string, while the overlay's result only tells whether there was an answer. The
 * caller stays suspended until the overlay ends.
 */
#include "quorvane_m/component_views/configuration_name_dialog.h"

#include "quorvane_m/component_views/configuration_section.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvanem/ui_kit/dialog_button.h"
#include "quorvanem/ui_kit/modal_overlay.h"
#include "quorvanem/ui_kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace component_views {

// The widget arrives as a QPointer because it may be destroyed while the dialog is open. No value
// is returned for a missing screen, for a dialog ended without an answer and for a screen lost
// during the wait.
QCoro::Task<std::optional<QString>> askConfigurationName(QPointer<QWidget> screen)
{
    using shell::AppLocalizations;
    if (!screen)
        co_return std::nullopt;
    // The overlay covers the whole window, not just the section that asked.
    QWidget* host = screen->window();
    auto* card = new QWidget;
    card->setObjectName(kConfigurationNameDialogName);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 8px; }")
                            .arg(kConfigurationNameDialogName, ui_kit::colors::card.name()));
    // Leaves 48 pixels of the window free, within 240 to 420. A window 360 wide gives a minimum of
    // 312, one 200 wide gives 240 and one 1200 wide gives 420.
    card->setMinimumWidth(std::min(420, std::max(240, host->width() - 48)));
    card->setMaximumWidth(560);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 16, 12);
    column->setSpacing(8);
    auto* title = new QLabel(AppLocalizations::saveConfigurationAsTitle, card);
    title->setStyleSheet(QStringLiteral(
        "color: white; background: transparent; font-size: 20px; font-weight: 600;"));
    column->addWidget(title);
    column->addSpacing(8);
    auto* caption = new QLabel(AppLocalizations::configurationNameLabel, card);
    caption->setStyleSheet(QStringLiteral("color: %1; background: transparent; font-size: 12px;")
                               .arg(ui_kit::colors::hint.name(QColor::HexArgb)));
    column->addWidget(caption);
    auto* field = new QLineEdit(card);
    field->setObjectName(kConfigurationNameFieldName);
    field->setMinimumHeight(ui_kit::kTouchTarget);
    field->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: transparent; "
                                        "border: none; border-bottom: 2px solid %1; "
                                        "font-size: 16px; }")
                             .arg(ui_kit::colors::primary.name()));
    column->addWidget(field);
    auto* error = new QLabel(card);
    error->setObjectName(kConfigurationNameErrorName);
    error->setStyleSheet(QStringLiteral("color: %1; background: transparent; font-size: 12px;")
                             .arg(ui_kit::colors::error.name()));
    error->hide();
    column->addWidget(error);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel =
        ui_kit::dialogButton(AppLocalizations::cancelCaps, AppLocalizations::cancelCaps, card);
    auto* save = ui_kit::dialogButton(AppLocalizations::saveCaps, AppLocalizations::saveCaps, card);
    // Dimmed while the name does not pass.
    save->setStyleSheet(save->styleSheet() + QStringLiteral(" QPushButton:disabled { color: %1; }")
                                                 .arg(ui_kit::colors::disabledText.name()));
    // The check runs on text changes, so the untouched empty field shows no error yet; the button
    // has to start disabled by hand.
    save->setEnabled(false);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addSpacing(8);
    column->addLayout(buttons);

    auto* overlay = ui_kit::OverlayDialog::open(host, card);
    // Shared by the submit handler and this coroutine, so the name can still be read after the
    // overlay has finished.
    auto chosen = std::make_shared<QString>();
    // Besides judging the text it updates the error label, so each call leaves the message in step
    // with the result.
    const auto check = [error](const QString& text) {
        const auto message = detail::configurationNameError(text);
        error->setText(message.value_or(QString()));
        error->setVisible(message.has_value());
        return !message;
    };
    // Checked as the operator types; SAVE waits for a name that passes.
    QObject::connect(field, &QLineEdit::textChanged, save,
                     [save, check](const QString& text) { save->setEnabled(check(text)); });
    const auto submit = [field, overlay, chosen, check] {
        if (!check(field->text()))
            return;
        *chosen = field->text().trimmed();
        overlay->finish(true);
    };
    QObject::connect(save, &QPushButton::clicked, overlay, submit);
    QObject::connect(field, &QLineEdit::returnPressed, overlay, submit);
    QObject::connect(cancel, &QPushButton::clicked, overlay, [overlay] { overlay->cancel(); });
    field->setFocus(Qt::OtherFocusReason);
    // The layer takes the focus as it opens; give it to the field once shown.
    QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });

    const auto answer = co_await overlay->result();
    // An answer without a value means no name was submitted, and the shared string is still empty
    // then.
    if (!screen || !answer.isValid())
        co_return std::nullopt;
    co_return *chosen;
}

} // namespace component_views
