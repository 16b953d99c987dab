#include "quorvane_m/setups/setup_name_dialogs.h"

#include "quorvane_m/setups/group_setup_saver.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvanem/ui_kit/dialog_button.h"
#include "quorvanem/ui_kit/modal_overlay.h"
#include "quorvanem/ui_kit/theme.h"

#include <QCheckBox>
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

// One name dialog's card: the title, an optional clean-configuration row, the
// field with its caption and error line, and the two buttons.
struct NameCard
{
    QWidget* card = nullptr;
    QLineEdit* field = nullptr;
    QLabel* error = nullptr;
    QCheckBox* clean = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* confirm = nullptr;
};

NameCard nameCard(const QString& objectName, const QString& title, const QString& caption,
                  const QString& confirmText, bool withCleanRow, const QString& start,
                  int windowWidth)
{
    NameCard parts;
    auto* card = new QWidget;
    parts.card = card;
    card->setObjectName(objectName);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 8px; }")
                            .arg(objectName, ui_kit::colors::card.name()));
    card->setMinimumWidth(std::min(400, std::max(240, windowWidth - 48)));
    card->setMaximumWidth(520);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 16, 12);
    column->setSpacing(12);
    auto* heading = new QLabel(title, card);
    heading->setStyleSheet(QStringLiteral(
        "color: white; background: transparent; font-size: 20px; font-weight: 600;"));
    column->addWidget(heading);
    if (withCleanRow) {
        auto* row = new QHBoxLayout;
        auto* text = new QLabel(shell::AppLocalizations::startWithACleanConfig, card);
        text->setStyleSheet(
            QStringLiteral("color: white; background: transparent; font-size: 15px;"));
        parts.clean = new QCheckBox(card);
        parts.clean->setObjectName(kCleanConfigBoxName);
        parts.clean->setChecked(true);
        parts.clean->setMinimumSize(ui_kit::kTouchTarget, ui_kit::kTouchTarget);
        row->addWidget(text, 1);
        row->addWidget(parts.clean);
        column->addLayout(row);
    }
    auto* label = new QLabel(caption, card);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; font-size: 12px;")
                             .arg(ui_kit::colors::hint.name(QColor::HexArgb)));
    column->addWidget(label);
    parts.field = new QLineEdit(start, card);
    parts.field->setObjectName(kSetupNameFieldName);
    parts.field->setMinimumHeight(ui_kit::kTouchTarget);
    parts.field->setStyleSheet(
        QStringLiteral("QLineEdit { color: white; background: %1; "
                       "border: none; border-bottom: 1px solid %2; "
                       "font-size: 16px; padding: 0 4px; }")
            .arg(ui_kit::colors::surface.name(), ui_kit::colors::primary.name()));
    column->addWidget(parts.field);
    parts.error = new QLabel(card);
    parts.error->setObjectName(kSetupNameErrorName);
    parts.error->setWordWrap(true);
    parts.error->setStyleSheet(
        QStringLiteral("color: %1; background: transparent; font-size: 12px;")
            .arg(ui_kit::colors::red.name()));
    column->addWidget(parts.error);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    parts.cancel =
        ui_kit::dialogButton(AppLocalizations::cancelCaps, AppLocalizations::cancelCaps, card);
    parts.confirm = ui_kit::dialogButton(confirmText, confirmText, card);
    buttons->addWidget(parts.cancel);
    buttons->addWidget(parts.confirm);
    column->addLayout(buttons);
    return parts;
}

// Follows each keystroke: the error under the field and whether the confirm
// button and Enter act. Gives the trimmed name once it may be taken.
std::optional<QString> acceptedName(const NameCard& parts, bool storedOnDevices)
{
    const QString text = parts.field->text();
    const auto error = setupDialogNameError(text, storedOnDevices);
    const QString trimmed = text.trimmed();
    if (error || trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

void follow(const NameCard& parts, bool storedOnDevices)
{
    const auto error = setupDialogNameError(parts.field->text(), storedOnDevices);
    parts.error->setText(error.value_or(QString()));
    parts.error->setVisible(error.has_value());
    parts.confirm->setEnabled(acceptedName(parts, storedOnDevices).has_value());
}

QCoro::Task<std::optional<QString>> askName(QPointer<QWidget> screen, NameCard parts,
                                            bool storedOnDevices, bool* cleanConfig)
{
    QWidget* host = screen->window();
    auto* overlay = ui_kit::OverlayDialog::open(host, parts.card);
    follow(parts, storedOnDevices);
    QObject::connect(parts.field, &QLineEdit::textChanged, overlay,
                     [parts, storedOnDevices] { follow(parts, storedOnDevices); });
    const auto submit = [parts, storedOnDevices, overlay] {
        if (const auto name = acceptedName(parts, storedOnDevices))
            overlay->finish(*name);
    };
    QObject::connect(parts.field, &QLineEdit::returnPressed, overlay, submit);
    QObject::connect(parts.confirm, &QPushButton::clicked, overlay, submit);
    QObject::connect(parts.cancel, &QPushButton::clicked, overlay,
                     [overlay] { overlay->cancel(); });
    // The card goes with the overlay; the choice is kept as it is made.
    auto clean = std::make_shared<bool>(parts.clean ? parts.clean->isChecked() : true);
    if (parts.clean)
        QObject::connect(parts.clean, &QCheckBox::toggled, overlay,
                         [clean](bool checked) { *clean = checked; });
    QPointer<QLineEdit> field = parts.field;
    QTimer::singleShot(0, field, [field] { field->setFocus(Qt::PopupFocusReason); });
    const auto answer = co_await overlay->result();
    if (cleanConfig)
        *cleanConfig = *clean;
    if (!screen || !answer.isValid())
        co_return std::nullopt;
    co_return answer.toString();
}

} // namespace

std::optional<QString> setupDialogNameError(const QString& text, bool storedOnDevices)
{
    return storedOnDevices ? setupNameError(text) : setupFileNameError(text);
}

QCoro::Task<std::optional<CreateSetupAnswer>>
openCreateSetupDialog(QPointer<QWidget> screen, bool local, bool storedOnDevices)
{
    if (!screen)
        co_return std::nullopt;
    auto parts = nameCard(kCreateSetupDialogName, shell::AppLocalizations::newSetup,
                          shell::AppLocalizations::setupNameCaps, AppLocalizations::createCaps,
                          !local, QString(), screen->window()->width());
    bool cleanConfig = true;
    auto asking = askName(screen, parts, storedOnDevices, &cleanConfig);
    const auto name = co_await std::move(asking);
    if (!name)
        co_return std::nullopt;
    co_return CreateSetupAnswer{local ? true : cleanConfig, *name};
}

QCoro::Task<std::optional<QString>> openRenameSetupDialog(QPointer<QWidget> screen,
                                                          QString currentName, bool storedOnDevices)
{
    if (!screen)
        co_return std::nullopt;
    auto parts = nameCard(kRenameSetupDialogName, shell::AppLocalizations::renameSetup,
                          shell::AppLocalizations::newNameCaps, shell::AppLocalizations::renameCaps,
                          false, currentName, screen->window()->width());
    auto asking = askName(screen, parts, storedOnDevices, nullptr);
    co_return co_await std::move(asking);
}

} // namespace setups
