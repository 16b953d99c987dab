#include "quorvane_m/component/attribute_list.h"

#include "quorvane_m/component/component_page.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvane_m/shell/text_helpers.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/busy_overlay.h"
#include "quorvanem/ui_kit/modal_overlay.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "quorvanem/ui_kit/property_list_tile.h"
#include "quorvanem/ui_kit/theme.h"
#include "quorvanem/ui_kit/value_text.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <quorvanem/ui_kit/switch_button.h>

namespace component {

namespace {

using Texts = shell::AppLocalizations;

void logAttributeErrors(const std::exception_ptr& error)
{
    shell::logError(error);
}

QString rowColour(bool grey)
{
    return grey ? QStringLiteral("#9E9E9E") : QStringLiteral("white");
}

// A value that sits at the right when the window is wider than 480 px, and at
// the start otherwise (or always at the right); cut to its cell, so that a long
// name or description leaves the row's other controls in sight.
ui_kit::ValueText* attributeValue(const QString& text, bool grey, bool alwaysRight, int lines)
{
    // A global id has no blanks: it may break after each "/".
    auto* value = new ui_kit::ValueText(
        lines > 1 ? QString(text).replace(QLatin1Char('/'), QStringLiteral("/\u200B")) : text,
        lines, alwaysRight);
    value->setObjectName("AttributeValue");
    value->setStyleSheet(
        QStringLiteral("color: %1; font-size: 20px; background: transparent").arg(rowColour(grey)));
    return value;
}

// Takes all the width its cell offers, so that the text in it can sit at the right
// also where the tile stacks its rows at the left.
class FullWidth : public QWidget
{
public:
    explicit FullWidth(QWidget* content)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(content);
    }
    QSize sizeHint() const override { return {4096, QWidget::sizeHint().height()}; }
};

// The Active row's small busy mark.
class BusyMark : public QWidget
{
public:
    explicit BusyMark(QWidget* parent) : QWidget(parent)
    {
        setObjectName("ActiveBusyMark");
        setFixedSize(20, 20);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ui_kit::colors::primary, 2));
        painter.drawArc(rect().adjusted(2, 2, -2, -2), 90 * 16, -270 * 16);
    }
};

QLabel* attributeLabel(const QString& text, bool grey)
{
    auto* label = new QLabel(text);
    label->setObjectName("AttributeLabel");
    label->setStyleSheet(
        QStringLiteral("color: %1; font-weight: bold; font-size: 20px; background: transparent")
            .arg(rowColour(grey)));
    return label;
}

QWidget* whiteDivider()
{
    auto* line = new QWidget();
    line->setObjectName("AttributeDivider");
    line->setAttribute(Qt::WA_StyledBackground);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: white"));
    return line;
}

QCoro::Task<> rename(QPointer<ComponentPage> page, connection::OpenDAQRepository& repository,
                     common::Clock& clock, QString attribute, QString current,
                     bridge::TreeNode component)
{
    const auto result = co_await AttributeList::stringDialog(page, repository, std::move(attribute),
                                                             std::move(current),
                                                             std::move(component), false, clock);
    if (!result || !page)
        co_return;
    page->cubit().update();
    if (const auto& changed = page->onChanged())
        changed();
}

QCoro::Task<> switchActive(QPointer<ComponentPage> page, connection::OpenDAQRepository& repository,
                           QString path, bool on)
{
    ui_kit::NoticeHost* notices = ui_kit::NoticeHost::of(page);
    page->setActiveBusy(true);
    try {
        const bool accepted =
            co_await repository.setAttribute(std::move(path), QStringLiteral("active"),
                                             on ? QStringLiteral("True") : QStringLiteral("False"));
        if (!accepted && notices)
            notices->show(Texts::error, ui_kit::NoticeColor::red);
        if (page)
            co_await page->cubit().getComponent();
    } catch (...) {
        if (page)
            page->setActiveBusy(false);
        throw;
    }
    if (page)
        page->setActiveBusy(false);
}

} // namespace

QString attributeWritePath(const QString& globalId)
{
    return globalId.split(QLatin1Char('/')).mid(2).join(QLatin1Char('/'));
}

QWidget* attributeRows(ComponentPage& page, connection::OpenDAQRepository& repository,
                       common::Clock& clock, const bridge::TreeNode& component, bool readOnly,
                       QWidget* parent)
{
    auto* rows = new QWidget(parent);
    rows->setObjectName("AttributeRows");
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QPointer<ComponentPage> self(&page);

    const auto textRow = [&](const QString& label, const QString& attribute, const QString& value) {
        std::function<void()> onTap;
        if (!readOnly)
            onTap = [self, &repository, &clock, attribute, value, component] {
                if (self)
                    common::runDetached(
                        rename(self, repository, clock, attribute, value, component),
                        logAttributeErrors);
            };
        auto* tile = new ui_kit::PropertyListTile(attributeLabel(label, readOnly),
                                                  attributeValue(value, readOnly, false, 1), onTap);
        tile->setObjectName(QStringLiteral("AttributeRow:") + attribute);
        column->addWidget(tile);
        column->addWidget(whiteDivider());
    };
    textRow(Texts::name, QStringLiteral("name"), component.name);
    textRow(Texts::description, QStringLiteral("description"), component.description);

    auto* toggleBox = new QWidget();
    auto* toggleRow = new QHBoxLayout(toggleBox);
    toggleRow->setContentsMargins(0, 0, 0, 0);
    toggleRow->addStretch(1);
    // A switch: a plain check box's empty indicator vanishes on the dark theme.
    auto* toggle = new ui_kit::SwitchButton(toggleBox);
    toggle->setObjectName("AttributeActiveToggle");
    toggle->setChecked(component.active);
    toggle->setEnabled(!readOnly && !page.isActiveBusy());
    toggleRow->addWidget(toggle);
    if (page.isActiveBusy())
        toggleRow->addWidget(new BusyMark(toggleBox));
    const QString path = attributeWritePath(component.globalId);
    QObject::connect(toggle, &QAbstractButton::toggled, toggle, [self, &repository, path](bool on) {
        if (self && !self->isActiveBusy())
            common::runDetached(switchActive(self, repository, path, on), logAttributeErrors);
    });
    auto* activeTile =
        new ui_kit::PropertyListTile(attributeLabel(Texts::active, readOnly), toggleBox);
    activeTile->setObjectName("AttributeRow:active");
    column->addWidget(activeTile);
    column->addWidget(whiteDivider());

    const auto fixedRow = [&](const QString& label, const QString& key, const QString& value,
                              bool alwaysRight, int lines) {
        QWidget* shown = attributeValue(value, true, alwaysRight, lines);
        if (alwaysRight)
            shown = new FullWidth(shown);
        auto* tile = new ui_kit::PropertyListTile(attributeLabel(label, true), shown);
        tile->setObjectName(QStringLiteral("AttributeRow:") + key);
        column->addWidget(tile);
        column->addWidget(whiteDivider());
    };
    fixedRow(Texts::globalId, QStringLiteral("globalId"), component.globalId, false, 3);
    fixedRow(Texts::localId, QStringLiteral("localId"), component.localId, false, 1);
    fixedRow(Texts::tags, QStringLiteral("tags"), component.tags, true, 1);
    return rows;
}

QCoro::Task<std::optional<std::pair<QString, bool>>>
AttributeList::stringDialog(QWidget* context, connection::OpenDAQRepository& repository,
                            QString attributeName, QString currentValue, bridge::TreeNode component,
                            bool showAutoIncrement, common::Clock& clock)
{
    if (!context)
        co_return std::nullopt;
    auto* card = new QWidget();
    card->setObjectName("AttributeDialog");
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#AttributeDialog { background: white; border-radius: "
                                       "12px; } QLabel { color: black; background: "
                                       "transparent; }"));
    card->setMinimumWidth(320);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 16, 20, 12);
    auto* title = new QLabel(shell::convertPascalCase(attributeName), card);
    title->setObjectName("AttributeDialogTitle");
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: black; font-size: 20px; font-weight: 500"));
    column->addWidget(title);
    auto* line = new QWidget(card);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #DDDDDD"));
    column->addWidget(line);
    auto* field = new QLineEdit(currentValue, card);
    field->setObjectName("AttributeDialogField");
    field->setStyleSheet(QStringLiteral("QLineEdit { color: black; background: white; border: "
                                        "none; border-bottom: 1px solid #888888; font-size: "
                                        "18px; padding: 6px 0; }"));
    field->setMinimumHeight(ui_kit::kTouchTarget);
    field->selectAll();
    column->addWidget(field);
    auto* message = new QLabel(Texts::pleaseEnterAValue, card);
    message->setObjectName("AttributeDialogMessage");
    message->setStyleSheet(QStringLiteral("color: #D32F2F; font-size: 13px"));
    message->hide();
    column->addWidget(message);
    QCheckBox* autoIncrement = nullptr;
    if (showAutoIncrement) {
        auto* row = new QHBoxLayout();
        autoIncrement = new QCheckBox(card);
        autoIncrement->setObjectName("AttributeDialogAutoIncrement");
        autoIncrement->setChecked(true);
        autoIncrement->setMinimumHeight(ui_kit::kTouchTarget);
        row->addWidget(autoIncrement);
        auto* label = new QPushButton(Texts::autoIncrement, card);
        label->setObjectName("AttributeDialogAutoIncrementLabel");
        label->setFlat(true);
        label->setStyleSheet(QStringLiteral("color: black; font-size: 16px; text-align: left"));
        QObject::connect(label, &QPushButton::clicked, autoIncrement, &QCheckBox::toggle);
        row->addWidget(label);
        row->addStretch(1);
        column->addLayout(row);
    }
    column->addSpacing(16);
    auto* buttons = new QHBoxLayout();
    auto* cancel = new QPushButton(Texts::cancel, card);
    cancel->setObjectName("AttributeDialogCancel");
    auto* ok = new QPushButton(Texts::ok, card);
    ok->setObjectName("AttributeDialogOk");
    for (QPushButton* button : {cancel, ok}) {
        button->setFlat(true);
        button->setMinimumHeight(ui_kit::kTouchTarget);
        button->setStyleSheet(
            QStringLiteral("color: %1; font-size: 16px").arg(ui_kit::colors::primary.name()));
    }
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    auto* busy = new ui_kit::BusyOverlay(card);

    QWidget* host = context->window();
    ui_kit::NoticeHost* notices = ui_kit::NoticeHost::of(context);
    ui_kit::OverlayDialog* dialog = ui_kit::OverlayDialog::open(host, card, false);
    const QPointer<ui_kit::OverlayDialog> guard(dialog);
    field->setFocus();
    QObject::connect(cancel, &QPushButton::clicked, dialog, [guard] {
        if (guard)
            guard->cancel();
    });
    const QString path = attributeWritePath(component.globalId);
    const auto confirm = [guard, field, message, autoIncrement, busy, &repository, &clock, path,
                          attributeName, notices = QPointer<ui_kit::NoticeHost>(notices)] {
        if (!guard || busy->isBusy())
            return;
        const QString text = field->text();
        if (text.isEmpty()) {
            message->show();
            return;
        }
        message->hide();
        const bool flag = autoIncrement && autoIncrement->isChecked();
        busy->setBusy(true);
        common::runDetached(
            [](QPointer<ui_kit::OverlayDialog> guard, QPointer<ui_kit::BusyOverlay> busy,
               QPointer<ui_kit::NoticeHost> notices, connection::OpenDAQRepository& repository,
               common::Clock& clock, QString path, QString name, QString text,
               bool flag) -> QCoro::Task<> {
                const bool accepted = co_await repository.setAttribute(path, name, text);
                co_await clock.sleep(kSettle);
                if (busy)
                    busy->setBusy(false);
                // The callers rely on the pair, so the dialog closes either way.
                if (!accepted && notices)
                    notices->show(Texts::error, ui_kit::NoticeColor::red);
                if (guard)
                    guard->finish(QVariant(QVariantList{text, flag}));
            }(guard, busy, notices, repository, clock, path, attributeName, text, flag),
            logAttributeErrors);
    };
    QObject::connect(ok, &QPushButton::clicked, dialog, confirm);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, confirm);

    const QVariant answer = co_await dialog->result();
    if (!answer.isValid())
        co_return std::nullopt;
    const QVariantList pair = answer.toList();
    co_return std::make_pair(pair.value(0).toString(), pair.value(1).toBool());
}

} // namespace component
