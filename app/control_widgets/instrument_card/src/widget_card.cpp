#include "quorvane/instruments/widget_card.h"

#include "quorvane/instruments/card_texts.h"
#include "quorvanem/ui_kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace instruments {

namespace {

constexpr int kHeaderPadding = 10;
constexpr int kSettingsGap = 8;

// The height a header part takes: a fixed size wins over what its content asks.
int partHeight(const QWidget* part)
{
    return std::max(part->sizeHint().height(), part->minimumHeight());
}

QWidget* wrapped(QWidget* inner, const QMargins& margins, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    layout->addWidget(inner);
    return box;
}

} // namespace

QWidget* WidgetCard::titleLabel(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(name, parent);
    label->setObjectName("title");
    QFont font = label->font();
    font.setPixelSize(18);
    label->setFont(font);
    label->setStyleSheet("color: white;");
    label->setContentsMargins(10, 0, 0, 0);
    label->setWordWrap(false);
    // Cut at the edge rather than push the header wider.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

WidgetCard::WidgetCard(WidgetCardParts parts, QWidget* parent)
    : QWidget(parent), m_parts(std::move(parts))
{
    setObjectName("widgetCard");
    m_header = new QWidget(this);
    m_header->setObjectName("cardHeader");
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(kHeaderPadding, kHeaderPadding, kHeaderPadding, kHeaderPadding);
    row->setSpacing(0);

    m_leadSlot = new QWidget(m_header);
    auto* leadLayout = new QHBoxLayout(m_leadSlot);
    leadLayout->setContentsMargins(0, 0, 0, 0);
    if (m_parts.showTitle)
        m_lead = m_parts.title;
    else if (m_parts.showLegend)
        m_lead = m_parts.legend;
    if (m_lead) {
        m_lead->setParent(m_leadSlot);
        leadLayout->addWidget(m_lead);
    }
    m_leadSlot->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_leadSlot, 1);
    row->addStretch(0);
    row->addSpacing(4);

    m_subtitle = new QLabel(m_parts.subtitle, m_header);
    m_subtitle->setObjectName("subtitle");
    m_subtitle->setStyleSheet("color: white;");
    row->addWidget(m_subtitle, 0, Qt::AlignVCenter);
    if (m_parts.actionButton) {
        m_parts.actionButton->setParent(m_header);
        row->addWidget(m_parts.actionButton, 0, Qt::AlignVCenter);
    }
    if (m_parts.onSettings) {
        m_gap = new QWidget(m_header);
        m_gap->setFixedWidth(kSettingsGap);
        row->addWidget(m_gap);
        m_settings = new QPushButton(card_texts::settingsGlyph, m_header);
        m_settings->setObjectName("settings");
        m_settings->setFont(ui_kit::iconFont(24));
        m_settings->setFlat(true);
        m_settings->setStyleSheet("color: white; border: none;");
        m_settings->setFixedSize(28, 28);
        connect(m_settings, &QPushButton::clicked, this, [this] {
            if (m_parts.onSettings)
                m_parts.onSettings();
        });
        row->addWidget(m_settings, 0, Qt::AlignVCenter);
    }

    if (m_parts.content)
        m_parts.content->setParent(this);

    if (m_parts.isImage) {
        // The picture fills the card; the header lies over it while editing.
        auto* fill = new QVBoxLayout(this);
        fill->setSizeConstraint(QLayout::SetNoConstraint);
        // Inside the border, so the picture does not cover it.
        const int inset = m_parts.onSettings ? 2 : 0;
        fill->setContentsMargins(inset, inset, inset, inset);
        if (m_parts.content)
            fill->addWidget(m_parts.content);
        m_header->raise();
    } else {
        auto* column = new QVBoxLayout(this);
        // A narrow tile leaves parts of its header out rather than growing.
        column->setSizeConstraint(QLayout::SetNoConstraint);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(m_header);
        if (m_parts.showTitle && m_parts.showLegend && m_parts.legend) {
            m_legendBelow = wrapped(m_parts.legend, QMargins(10, 5, 10, 5), this);
            column->addWidget(m_legendBelow);
        }
        if (m_parts.content)
            column->addWidget(m_parts.content, 1);
        else
            column->addStretch(1);
    }
    // Parts the card did not place must not float over it.
    for (QWidget* unused : {m_parts.title, m_parts.legend})
        if (unused && unused != m_lead && !(m_legendBelow && unused == m_parts.legend)) {
            unused->setParent(m_header);
            unused->hide();
        }
    arrange();
}

void WidgetCard::resizeEvent(QResizeEvent*)
{
    arrange();
}

void WidgetCard::arrange()
{
    const int w = width();
    // A card too low for a part below the header's top padding leaves the part out rather
    // than cut it; the bottom padding is what gives way first.
    const int headroom = height() - kHeaderPadding;
    const auto fits = [headroom](const QWidget* part) {
        return partHeight(part) <= headroom;
    };
    m_leadSlot->setVisible(m_lead && w > kTitleWidth && fits(m_lead));
    m_subtitle->setVisible(w > kSubtitleWidth && !m_parts.subtitle.isEmpty() && fits(m_subtitle));
    if (m_parts.actionButton)
        m_parts.actionButton->setVisible(w > kActionWidth && fits(m_parts.actionButton));
    if (m_settings)
        m_settings->setVisible(fits(m_settings));
    if (m_gap)
        m_gap->setVisible(w > kSubtitleWidth && m_settings->isVisibleTo(m_header));
    // With nothing left in it the header gives its padding to the content.
    const bool anything = m_leadSlot->isVisibleTo(m_header) || m_subtitle->isVisibleTo(m_header) ||
                          (m_parts.actionButton && m_parts.actionButton->isVisibleTo(m_header)) ||
                          (m_settings && m_settings->isVisibleTo(m_header));
    m_header->setVisible(anything && (!m_parts.isImage || m_parts.onSettings));
    int row = 0;
    for (const QWidget* part :
         {static_cast<QWidget*>(m_leadSlot), static_cast<QWidget*>(m_subtitle),
          m_parts.actionButton, static_cast<QWidget*>(m_settings)})
        if (part && part->isVisibleTo(m_header))
            row = std::max(row, partHeight(part));
    m_header->layout()->setContentsMargins(kHeaderPadding, kHeaderPadding, kHeaderPadding,
                                           std::clamp(headroom - row, 0, kHeaderPadding));
    // The tag keeps what the buttons leave; the title takes the rest.
    if (m_subtitle->isVisibleTo(m_header)) {
        int room = w - 2 * kHeaderPadding;
        if (m_settings && m_settings->isVisibleTo(m_header))
            room -= m_settings->width();
        if (m_gap && m_gap->isVisibleTo(m_header))
            room -= kSettingsGap;
        if (m_parts.actionButton && m_parts.actionButton->isVisibleTo(m_header))
            room -= m_parts.actionButton->sizeHint().width();
        m_subtitle->setText(m_subtitle->fontMetrics().elidedText(m_parts.subtitle, Qt::ElideRight,
                                                                 std::max(0, room)));
    }
    if (m_parts.isImage) {
        m_header->setGeometry(0, 0, w, std::min(height(), m_header->sizeHint().height()));
        m_header->raise();
    } else {
        m_header->setMaximumHeight(std::max(0, height()));
    }
}

void WidgetCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_parts.isImage) {
        if (!m_parts.onSettings)
            return;
        painter.setPen(QPen(Qt::white, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui_kit::colors::card);
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
}

} // namespace instruments
