#include "quorvanem/ui_kit/pill_toggle.h"

#include "quorvanem/ui_kit/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace ui_kit {

namespace {
constexpr int kRadius = 20;

// The selected segment is semi-bold: its width is what a label needs either way.
int labelRoom(QFont font, const QString& label)
{
    font.setWeight(QFont::Bold);
    return QFontMetrics(font).horizontalAdvance(label) + 8;
}
} // namespace

PillToggleBase::PillToggleBase(const QStringList& labels, const QStringList& hints, int selected,
                               bool busy, QWidget* parent)
    : QWidget(parent), m_labels(labels), m_selected(selected)
{
    setObjectName("PillToggle");
    setMinimumHeight(kTouchTarget);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    for (int i = 0; i < labels.size(); ++i) {
        auto* button = new QPushButton(labels.at(i), this);
        button->setObjectName(QString("segment_%1").arg(i));
        button->setFlat(true);
        button->setMinimumHeight(kTouchTarget - 8);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Every segment keeps room for its whole label (two of them fit the narrowest
        // master column of the configuration page).
        button->setMinimumWidth(labelRoom(font(), labels.at(i)));
        if (i < hints.size() && !hints.at(i).isEmpty())
            button->setToolTip(hints.at(i));
        connect(button, &QPushButton::clicked, this, [this, i] {
            if (m_busy || i == m_selected)
                return;
            segmentChosen(i);
        });
        row->addWidget(button, 1);
        m_segments.push_back(button);
    }

    // Covers the whole control while busy, so no segment takes input.
    m_busyLayer = new QWidget(this);
    m_busyLayer->setObjectName("PillToggleBusy");
    m_busyLayer->setAttribute(Qt::WA_StyledBackground);
    m_busyLayer->setStyleSheet(
        QString("#PillToggleBusy { background: rgba(0, 0, 0, 140); border-radius: %1px; }")
            .arg(kRadius));
    auto* centre = new QVBoxLayout(m_busyLayer);
    auto* progress = new QProgressBar(m_busyLayer);
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(40, 6);
    centre->addWidget(progress, 0, Qt::AlignCenter);
    restyle();
    setBusy(busy);
}

void PillToggleBase::setSelectedIndex(int index)
{
    m_selected = index;
    restyle();
}

void PillToggleBase::setBusy(bool busy)
{
    m_busy = busy;
    m_busyLayer->setGeometry(rect());
    m_busyLayer->setVisible(busy);
    m_busyLayer->raise();
}

void PillToggleBase::restyle()
{
    const bool enabled = isEnabled();
    for (int i = 0; i < segmentCount(); ++i) {
        const bool selected = i == m_selected;
        segment(i)->setStyleSheet(
            selected ? QString("QPushButton { background: %1; color: %2; font-weight: 600;"
                               " border: none; border-radius: %3px; }")
                           .arg((enabled ? colors::primary : colors::disabledFill).name(),
                                (enabled ? colors::white : colors::disabledText).name())
                           .arg(kRadius - 4)
                     : QString("QPushButton { background: transparent; color: %1; border: none; }")
                           .arg((enabled ? colors::grey : colors::disabledText).name()));
    }
    update();
}

void PillToggleBase::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        restyle();
    if (event->type() == QEvent::FontChange)
        setLabelsMayElide(m_mayElide);
}

void PillToggleBase::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_busyLayer->setGeometry(rect());
    elideLabels();
}

QSize PillToggleBase::sizeHint() const
{
    const QSize given = QWidget::sizeHint();
    if (!m_mayElide)
        return given;
    // The segments share the width equally: each needs the room of the longest label.
    int widest = 0;
    for (const QString& label : m_labels)
        widest = std::max(widest, labelRoom(font(), label) + 12);
    const int width = 8 + 4 * std::max(0, segmentCount() - 1) + widest * segmentCount();
    return {std::max(width, given.width()), given.height()};
}

void PillToggleBase::setLabelsMayElide(bool mayElide)
{
    m_mayElide = mayElide;
    for (int i = 0; i < segmentCount(); ++i) {
        QPushButton* button = segment(i);
        const QString& label = m_labels.at(i);
        if (mayElide) {
            button->setMinimumWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("M…")) +
                                    12);
            if (button->toolTip().isEmpty())
                button->setToolTip(label);
        } else {
            button->setMinimumWidth(labelRoom(font(), label));
            button->setText(label);
        }
    }
    updateGeometry();
    elideLabels();
}

void PillToggleBase::elideLabels()
{
    if (!m_mayElide)
        return;
    for (int i = 0; i < segmentCount(); ++i) {
        QPushButton* button = segment(i);
        // The selected segment is drawn semi-bold: measured so, every segment fits either way.
        QFont font = button->font();
        font.setWeight(QFont::Bold);
        const QString shown = QFontMetrics(font).elidedText(m_labels.at(i), Qt::ElideRight,
                                                            std::max(0, button->width() - 4));
        if (button->text() != shown)
            button->setText(shown);
    }
}

void PillToggleBase::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // A disabled track shows its outline, so the control does not read as live.
    if (!isEnabled())
        painter.setPen(QPen(colors::disabledFill, 1));
    painter.setBrush(QColor::fromRgba(0xFF0F0F0F));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

} // namespace ui_kit
