#include "quorvanem/ui_kit/confirm_card.h"

#include "quorvanem/ui_kit/modal_overlay.h"
#include "quorvanem/ui_kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui_kit {

ConfirmCard openConfirmCard(QWidget* screen, const QString& name, const QString& title,
                            const QString& cancel, const QString& ok, int minimumWidth)
{
    auto* card = new QWidget;
    card->setObjectName(name + QStringLiteral("Dialog"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 8px; }")
                            .arg(card->objectName(), colors::card.name()));
    if (minimumWidth > 0)
        card->setMinimumWidth(minimumWidth);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 20, 16, 12);
    column->setSpacing(16);
    auto* heading = new QLabel(title, card);
    heading->setObjectName(name + QStringLiteral("DialogTitle"));
    heading->setWordWrap(true);
    heading->setStyleSheet(
        QStringLiteral("color: white; background: transparent; font-size: 20px; font-weight: 600"));
    column->addWidget(heading);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const QString flat = QStringLiteral("QPushButton { color: %1; background: transparent; border: "
                                        "none; font-size: 16px; font-weight: 600; padding: 8px; }")
                             .arg(colors::primary.name());
    auto* no = new QPushButton(cancel, card);
    no->setObjectName(name + QStringLiteral("Cancel"));
    no->setMinimumHeight(kTouchTarget);
    no->setStyleSheet(flat);
    auto* yes = new QPushButton(ok, card);
    yes->setObjectName(name + QStringLiteral("Ok"));
    yes->setMinimumHeight(kTouchTarget);
    yes->setStyleSheet(flat);
    buttons->addWidget(no);
    buttons->addWidget(yes);
    column->addLayout(buttons);
    auto* overlay = OverlayDialog::open(screen->window(), card, true);
    const QPointer<ModalOverlay> guard(overlay);
    QObject::connect(no, &QPushButton::clicked, overlay, [guard] {
        if (guard)
            guard->cancel();
    });
    return {overlay, yes};
}

} // namespace ui_kit
