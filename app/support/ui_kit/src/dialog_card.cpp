#include "quorvanem/ui_kit/detail/dialog_card.h"

#include "quorvanem/ui_kit/modal_overlay.h"
#include "quorvanem/ui_kit/notification_dialogs.h"
#include "quorvanem/ui_kit/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace ui_kit::detail {

namespace {

const QColor kCardDividerColor = QColor::fromRgba(0x1F000000);

// A scroll area that asks for its content's whole size and gives way when the
// card is squeezed, so the body scrolls instead of the buttons going.
class CardBodyScroll : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        const QSize content = widget() ? widget()->sizeHint() : QSize();
        return content + QSize(2 * frameWidth(), 2 * frameWidth());
    }
    QSize minimumSizeHint() const override
    {
        return {widget() ? widget()->minimumSizeHint().width() : 0, 0};
    }
    // A scroll area hides its content's height-for-width, so a card narrower
    // than its hint (a narrow window) would still get the hint's height and
    // clip its wrapped text; this hands it on.
    bool hasHeightForWidth() const override
    {
        return widget() && widget()->hasHeightForWidth();
    }
    int heightForWidth(int width) const override
    {
        if (!hasHeightForWidth())
            return QScrollArea::heightForWidth(width);
        return widget()->heightForWidth(width - 2 * frameWidth()) + 2 * frameWidth();
    }
    void watchContent()
    {
        if (widget())
            widget()->installEventFilter(this);
    }

protected:
    // A scroll area keeps its size when its content grows (an error line
    // appearing); the card must grow with it.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget() && event->type() == QEvent::LayoutRequest) {
            fitScrollBar();
            updateGeometry();
        }
        return QScrollArea::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        fitScrollBar();
        QScrollArea::resizeEvent(event);
        // The area resizes its content while the content's layout may wait for
        // its own request, which then lays it out at the old size: an option
        // list that widened the card kept a title and divider of the old width.
        if (widget() && widget()->layout())
            widget()->layout()->invalidate();
    }

private:
    // A scroll area keeps a bar it once needed when the content would fit
    // without it, since the bar's own width makes the text wrap longer; the bar
    // is shown only when the content at the full width does not fit.
    void fitScrollBar()
    {
        if (!hasHeightForWidth())
            return;
        const int frame = 2 * frameWidth();
        const bool fits = widget()->heightForWidth(width() - frame) <= height() - frame;
        setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    }
};

// Fills the layer and places the card; taps beside the card cancel.
class DialogCardFrame : public QWidget
{
public:
    DialogCardFrame(DialogCard* card, DialogPlacement placement)
        : m_card(card), m_placement(placement)
    {
        setObjectName("NotificationDialogFrame");
        setStyleSheet("#NotificationDialogFrame { background: transparent; }");
        m_card->setParent(this);
        // The card is in no layout of the frame: its own growth (an error text
        // shown under a field) would not reach the frame otherwise.
        m_card->installEventFilter(this);
    }

    QSize sizeHint() const override { return {1 << 20, 1 << 20}; }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            placeCard();
        return QWidget::event(event);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_card && event->type() == QEvent::LayoutRequest)
            placeCard();
        return QWidget::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        placeCard();
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        event->accept();
        if (auto* overlay = qobject_cast<ModalOverlay*>(parentWidget());
            overlay && !m_card->geometry().contains(event->position().toPoint()))
            overlay->cancel();
    }

private:
    void placeCard()
    {
        QWidget* host = parentWidget() ? parentWidget()->parentWidget() : nullptr;
        if (!host)
            return;
        m_card->onWindowSize(host->size());
        QSize hint = m_card->sizeHint();
        QRect inHost = dialogCardGeometry(host->size(), hint, m_placement);
        // Wrapped text needs the height of the width the card gets, not of
        // the width it asked for.
        if (m_card->hasHeightForWidth()) {
            hint.setHeight(m_card->heightForWidth(inHost.width()));
            inHost = dialogCardGeometry(host->size(), hint, m_placement);
        }
        m_card->setGeometry(inHost.translated(-mapTo(host, QPoint(0, 0))));
    }

    DialogCard* m_card;
    DialogPlacement m_placement;
};

} // namespace

QRect dialogCardGeometry(QSize window, QSize hint, DialogPlacement placement)
{
    const bool roomy = placement == DialogPlacement::topOnRoomyWindows &&
                       std::min(window.width(), window.height()) >= kRoomyShorterSide;
    const int side = roomy ? 24 : kCentredSideMargin;
    const int top = roomy ? 80 : 24;
    const int maxWidth = std::max(0, window.width() - 2 * side);
    const int maxHeight = std::max(0, window.height() - top - 24);
    const int width = std::min(std::max(hint.width(), kDialogMinWidth), maxWidth);
    const int height = std::min(hint.height(), maxHeight);
    const int x = (window.width() - width) / 2;
    const int y = roomy ? top : (window.height() - height) / 2;
    return {x, y, width, height};
}

DialogCard::DialogCard(const QString& title, QWidget* parent) : QWidget(parent)
{
    setObjectName(kDialogCardName);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#%1 { background: white; border-radius: 12px; }").arg(kDialogCardName));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 20, 0, 8);
    column->setSpacing(0);

    auto* scroll = new CardBodyScroll(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet("QScrollArea { background: transparent; }" + dialogScrollBarStyle());
    auto* inner = new QWidget(scroll);
    inner->setObjectName("NotificationDialogBody");
    inner->setStyleSheet("#NotificationDialogBody { background: transparent; }");
    auto* innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(kCardBodyMargin, 0, kCardBodyMargin, 0);
    innerColumn->setSpacing(0);
    m_title = new QLabel(title, inner);
    m_title->setObjectName("NotificationDialogTitle");
    m_title->setWordWrap(true);
    m_title->setStyleSheet(dialogLabelStyle(20));
    innerColumn->addWidget(m_title);
    innerColumn->addSpacing(8);
    innerColumn->addWidget(dialogDivider(kCardDividerColor, inner));
    innerColumn->addSpacing(16);
    m_body = new QVBoxLayout;
    m_body->setSpacing(0);
    innerColumn->addLayout(m_body);
    innerColumn->addSpacing(16);
    scroll->setWidget(inner);
    scroll->watchContent();
    column->addWidget(scroll, 1);

    m_buttons = new QHBoxLayout;
    m_buttons->setContentsMargins(16, 0, 16, 0);
    m_buttons->setSpacing(8);
    column->addLayout(m_buttons);
}

void DialogCard::addCancelAndConfirm(std::function<void()> onConfirm)
{
    auto* cancel = dialogButton(dialog_texts::cancel, dialog_texts::cancel, this,
                                DialogButtonKind::flat, kCardFlatButtonPadding);
    auto* confirm = dialogButton(dialog_texts::confirmCaps, dialog_texts::confirmCaps, this,
                                 DialogButtonKind::flat, kCardFlatButtonPadding);
    connect(cancel, &QPushButton::clicked, this, [this] { emit closeRequested(QVariant()); });
    connect(confirm, &QPushButton::clicked, this, std::move(onConfirm));
    m_buttons->addWidget(cancel);
    m_buttons->addStretch(1);
    m_buttons->addWidget(confirm);
}

QScrollArea* dialogListArea(const QString& objectName, QWidget* parent, QVBoxLayout** column)
{
    auto* area = new QScrollArea(parent);
    area->setObjectName(objectName);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet("QScrollArea { background: transparent; }" + dialogScrollBarStyle());
    auto* rows = new QWidget(area);
    rows->setObjectName("NotificationDialogRows");
    rows->setStyleSheet("#NotificationDialogRows { background: transparent; }");
    *column = new QVBoxLayout(rows);
    (*column)->setContentsMargins(0, 0, 0, 0);
    (*column)->setSpacing(0);
    area->setWidget(rows);
    return area;
}

ModalOverlay* openDialogCard(QWidget* screen, DialogCard* card, DialogPlacement placement)
{
    auto* frame = new DialogCardFrame(card, placement);
    auto* overlay = OverlayDialog::open(screen->window(), frame, true);
    QObject::connect(card, &DialogCard::closeRequested, overlay,
                     [overlay](const QVariant& answer) { overlay->finish(answer); });
    if (screen != screen->window())
        QObject::connect(screen, &QObject::destroyed, overlay, [overlay] { overlay->cancel(); });
    return overlay;
}

QString dialogLabelStyle(int fontSize)
{
    return QStringLiteral("color: black; background: transparent; font-size: %1px;").arg(fontSize);
}

QString dialogScrollBarStyle()
{
    return QStringLiteral(
               "QScrollBar:vertical { background: #E0E0E0; width: %1px; margin: 0; "
               "border-radius: 4px; }"
               "QScrollBar::handle:vertical { background: #8A8A8A; min-height: 24px; "
               "border-radius: 4px; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; "
               "border: none; background: none; }"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
        .arg(kDialogScrollBarWidth);
}

QString dialogFieldStyle(bool underline)
{
    return QStringLiteral("QLineEdit { color: black; background: transparent; border: none; "
                          "%2 font-size: 18px; padding: 6px 0; "
                          "selection-background-color: %1; selection-color: white; }")
        .arg(colors::primary.name(),
             underline ? QStringLiteral("border-bottom: 2px solid %1;").arg(colors::primary.name())
                       : QString());
}

QString dialogErrorStyle()
{
    return QStringLiteral("color: %1; background: transparent; font-size: 13px;")
        .arg(colors::error.name());
}

QWidget* dialogDivider(const QColor& color, QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet("background: " + color.name(QColor::HexArgb));
    return line;
}

} // namespace ui_kit::detail
