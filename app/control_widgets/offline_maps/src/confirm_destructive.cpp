#include "quorvane/map/offline_maps_texts.h"
#include "quorvane/map/offline_stores_widget.h"
#include "quorvanem/ui_kit/modal_overlay.h"
#include "quorvanem/ui_kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace map {

// Kept here until the common confirmation dialog offers a red confirming button.
QCoro::Task<bool> confirmDestructive(QPointer<QWidget> screen, QString title, QString text,
                                     QString confirm)
{
    if (!screen)
        co_return false;
    QWidget* host = screen->window();
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("confirmCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#confirmCard { background: %1; border-radius: 8px; }")
                            .arg(ui_kit::colors::card.name()));
    card->setMinimumWidth(std::min(420, std::max(240, host->width() - 48)));
    card->setMaximumWidth(560);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 16, 12);
    column->setSpacing(16);
    auto* heading = new QLabel(title, card);
    heading->setStyleSheet(QStringLiteral("color: white; font-size: 20px; font-weight: 600;"));
    auto* body = new QLabel(text, card);
    body->setWordWrap(true);
    body->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;")
                            .arg(ui_kit::colors::hint.name(QColor::HexArgb)));
    column->addWidget(heading);
    column->addWidget(body);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    const auto button = [card](const QString& label, const QColor& color) {
        auto* made = new QPushButton(label, card);
        made->setObjectName(label);
        made->setFlat(true);
        made->setMinimumHeight(ui_kit::kTouchTarget);
        made->setCursor(Qt::PointingHandCursor);
        made->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; "
                                           "border: none; font-size: 15px; font-weight: 600; "
                                           "padding: 0 16px; }")
                                .arg(color.name()));
        return made;
    };
    QPushButton* no = button(offline_texts::cancel, ui_kit::colors::primary);
    QPushButton* yes = button(confirm, ui_kit::colors::red);
    buttons->addWidget(no);
    buttons->addWidget(yes);
    column->addLayout(buttons);
    auto* overlay = ui_kit::OverlayDialog::open(host, card);
    QObject::connect(no, &QPushButton::clicked, overlay, [overlay] { overlay->finish(false); });
    QObject::connect(yes, &QPushButton::clicked, overlay, [overlay] { overlay->finish(true); });
    const QVariant answer = co_await overlay->result();
    co_return screen&& answer.isValid() && answer.toBool();
}

} // namespace map
