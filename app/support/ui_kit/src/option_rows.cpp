#include "quorvanem/ui_kit/detail/option_rows.h"

#include "quorvanem/ui_kit/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace ui_kit::detail {

namespace {

constexpr int kRowPadding = 16;
constexpr int kRadioSize = 20;
constexpr int kBadgeGap = 8;
constexpr int kBadgeFontSize = 11;

QFont rowFont(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font(textFontFamily());
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QSize badgeSize(const QString& badge)
{
    const QFontMetrics metrics(rowFont(kBadgeFontSize, QFont::Medium));
    return {metrics.horizontalAdvance(badge) + 12, metrics.height() + 6};
}

} // namespace

OptionRow::OptionRow(const RadioOption& option, int fontSize, int height, bool radio,
                     QWidget* parent)
    : QAbstractButton(parent), m_option(option), m_fontSize(fontSize), m_height(height),
      m_radio(radio)
{
    setObjectName(kOptionKeyPrefix + option.label);
    setText(option.label);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void OptionRow::setMarked(bool marked)
{
    m_marked = marked;
    update();
}

QSize OptionRow::sizeHint() const
{
    return {wantedWidth(), m_height};
}

int OptionRow::wantedWidth() const
{
    const int left = m_radio ? kRowPadding + kRadioSize + kRowPadding : kRowPadding;
    // One pixel more: a label exactly as wide as its room may still be cut.
    int width = left + QFontMetrics(rowFont(m_fontSize)).horizontalAdvance(m_option.label) + 1 +
                kRowPadding;
    if (!m_option.badge.isEmpty())
        width += kBadgeGap + badgeSize(m_option.badge).width();
    return width;
}

QString OptionRow::shownLabel() const
{
    QRect area = labelArea();
    const QRect badge = badgeRect();
    if (!badge.isEmpty())
        area.setRight(badge.left() - kBadgeGap);
    return QFontMetrics(rowFont(m_fontSize))
        .elidedText(m_option.label, Qt::ElideRight, area.width());
}

QRect OptionRow::labelArea() const
{
    const int left = m_radio ? kRowPadding + kRadioSize + kRowPadding : kRowPadding;
    return QRect(left, 0, std::max(0, width() - left - kRowPadding), height());
}

QRect OptionRow::badgeRect() const
{
    if (m_option.badge.isEmpty())
        return {};
    const QRect area = labelArea();
    const QSize badge = badgeSize(m_option.badge);
    const QFontMetrics metrics(rowFont(m_fontSize));
    const int room = std::max(0, area.width() - badge.width() - kBadgeGap);
    const int labelWidth = std::min(metrics.horizontalAdvance(m_option.label), room);
    return QRect(area.left() + labelWidth + kBadgeGap, (height() - badge.height()) / 2,
                 badge.width(), badge.height());
}

void OptionRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        painter.fillRect(rect(), QColor(0, 0, 0, 0x14));
    if (m_radio) {
        const QRectF ring(kRowPadding + 1, (height() - kRadioSize) / 2.0 + 1, kRadioSize - 2,
                          kRadioSize - 2);
        const QColor ringColor = m_marked ? colors::primary : QColor::fromRgba(0x8A000000);
        painter.setPen(QPen(ringColor, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(ring);
        if (m_marked) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colors::primary);
            painter.drawEllipse(ring.adjusted(4, 4, -4, -4));
        }
    }
    QRect area = labelArea();
    const QRect badge = badgeRect();
    if (!badge.isEmpty())
        area.setRight(badge.left() - kBadgeGap);
    painter.setFont(rowFont(m_fontSize));
    painter.setPen(Qt::black);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, shownLabel());
    if (!badge.isEmpty()) {
        painter.setPen(QPen(colors::green, 1));
        painter.setBrush(QColor::fromRgba(0xFFE8F5E9));
        painter.drawRoundedRect(QRectF(badge).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        painter.setFont(rowFont(kBadgeFontSize, QFont::Medium));
        painter.setPen(colors::green);
        painter.drawText(badge, Qt::AlignCenter, m_option.badge);
    }
}

RadioListCard::RadioListCard(const QString& title, const std::vector<RadioOption>& options,
                             const std::optional<QString>& selectedLabel, const RadioListLook& look)
    : DialogCard(title), m_rows(static_cast<int>(options.size())), m_minWidth(look.minListWidth)
{
    QVBoxLayout* column = nullptr;
    m_list = dialogListArea(kDialogListName, this, &column);
    QWidget* rows = m_list->widget();
    for (const RadioOption& option : options) {
        auto* row = new OptionRow(option, look.fontSize, kRowHeight, true, rows);
        m_widestRow = std::max(m_widestRow, row->wantedWidth());
        row->setMarked(selectedLabel && *selectedLabel == option.label);
        connect(row, &QAbstractButton::clicked, this,
                [this, label = option.label] { emit closeRequested(label); });
        column->addWidget(row);
    }
    column->addStretch(1);
    body()->addWidget(m_list, 0, Qt::AlignHCenter);
    // Until a window is known, the least width: a list laid out wider first
    // would keep the wider layout when the window then narrows it.
    onWindowSize(QSize(m_minWidth + 2 * (kCentredSideMargin + kCardBodyMargin),
                       kWindowAllowance + kMaxListHeight));

    auto* cancel = dialogButton(look.cancelText, look.cancelText, this, DialogButtonKind::flat,
                                kCardFlatButtonPadding);
    connect(cancel, &QPushButton::clicked, this, [this] { emit closeRequested(QVariant()); });
    if (!look.cancelAtStart)
        buttons()->addStretch(1);
    buttons()->addWidget(cancel);
    if (look.cancelAtStart)
        buttons()->addStretch(1);
}

void RadioListCard::onWindowSize(QSize window)
{
    const int height = std::max(
        0, std::min({kRowHeight * m_rows, window.height() - kWindowAllowance, kMaxListHeight}));
    // A list that scrolls gives its bar's width to the rows.
    const int bar = kRowHeight * m_rows > height ? kDialogScrollBarWidth : 0;
    const int room = std::max(0, window.width() - 2 * kCentredSideMargin - 2 * kCardBodyMargin);
    const int width = std::min(std::max(m_widestRow + bar, m_minWidth), room);
    if (m_list->height() != height || m_list->minimumHeight() != height)
        m_list->setFixedHeight(height);
    if (m_list->width() != width || m_list->minimumWidth() != width)
        m_list->setFixedWidth(width);
}

} // namespace ui_kit::detail
