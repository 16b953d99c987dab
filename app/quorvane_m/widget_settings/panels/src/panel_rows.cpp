#include "quorvane_m/widget_settings/panels/panel_rows.h"

#include "quorvanem/ui_kit/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace widget_settings::panels {

namespace {

constexpr int kRowHeight = 56;

QString labelStyle(const QColor& color, int size)
{
    return QStringLiteral("color: %1; font-size: %2px; background: transparent;")
        .arg(color.name(QColor::HexArgb))
        .arg(size);
}

// A value that gives way to the title on narrow rows, cut with an ellipsis.
class ValueLabel : public QLabel
{
public:
    using QLabel::QLabel;

    const QString& fullText() const { return m_full; }
    void setFullText(const QString& text)
    {
        m_full = text;
        setToolTip(text);
        fit();
        updateGeometry();
    }
    void setElideMode(Qt::TextElideMode mode)
    {
        m_elide = mode;
        fit();
    }
    QSize sizeHint() const override
    {
        const QSize shown = QLabel::sizeHint();
        return {fontMetrics().horizontalAdvance(m_full) + 2, shown.height()};
    }
    QSize minimumSizeHint() const override
    {
        const int full = fontMetrics().horizontalAdvance(m_full) + 2;
        return {std::min(full, 6 * fontMetrics().averageCharWidth()),
                QLabel::minimumSizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        fit();
    }
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
            fit();
    }

private:
    void fit() { setText(fontMetrics().elidedText(m_full, m_elide, std::max(0, width()))); }

    QString m_full;
    Qt::TextElideMode m_elide = Qt::ElideRight;
};

} // namespace

QLabel* noteLabel(QWidget* parent)
{
    auto* note = new QLabel(parent);
    note->setObjectName("SettingsPanelNote");
    note->setAlignment(Qt::AlignHCenter);
    note->setWordWrap(true);
    note->setStyleSheet(labelStyle(ui_kit::colors::grey, kNoteSize));
    note->hide();
    return note;
}

SettingsRow::SettingsRow(const QString& key, const QString& title, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(title, this)), m_value(new ValueLabel(this)),
      m_note(noteLabel(this))
{
    setObjectName(key);
    setAttribute(Qt::WA_Hover);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 4, 16, 4);
    column->setSpacing(2);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    m_title->setObjectName("SettingsRowTitle");
    m_title->setWordWrap(true);
    m_title->setStyleSheet(labelStyle(ui_kit::colors::white, kRowTitleSize));
    m_value->setObjectName("SettingsRowValue");
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_value->setTextFormat(Qt::PlainText);
    line->addWidget(m_title, 1);
    line->addWidget(m_value, 0, Qt::AlignRight | Qt::AlignVCenter);
    column->addLayout(line);
    column->addWidget(m_note);
    setMinimumHeight(kRowHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    applyValueStyle();
}

QString SettingsRow::title() const
{
    return m_title->text();
}

void SettingsRow::setTitle(const QString& title)
{
    m_title->setText(title);
}

QString SettingsRow::valueText() const
{
    return static_cast<ValueLabel*>(m_value)->fullText();
}

void SettingsRow::setValueText(const QString& text)
{
    static_cast<ValueLabel*>(m_value)->setFullText(text);
}

void SettingsRow::setValueElideMode(Qt::TextElideMode mode)
{
    static_cast<ValueLabel*>(m_value)->setElideMode(mode);
}

void SettingsRow::setTrailing(QWidget* trailing)
{
    auto* line = static_cast<QHBoxLayout*>(static_cast<QVBoxLayout*>(layout())->itemAt(0));
    if (m_trailing)
        m_trailing->deleteLater();
    m_trailing = trailing;
    m_value->setVisible(!trailing);
    if (trailing) {
        trailing->setParent(this);
        line->addWidget(trailing, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
}

QString SettingsRow::note() const
{
    return m_note->text();
}

void SettingsRow::setNote(const QString& note)
{
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
}

void SettingsRow::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    setCursor(m_onTap && !m_inert ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void SettingsRow::activate()
{
    if (!m_inert)
        report(m_onTap);
}

void SettingsRow::setInert(bool inert)
{
    m_inert = inert;
    m_pressed = false;
    setCursor(m_onTap && !m_inert ? Qt::PointingHandCursor : Qt::ArrowCursor);
    applyValueStyle();
    update();
}

void SettingsRow::applyValueStyle()
{
    m_value->setStyleSheet(
        labelStyle(m_inert ? ui_kit::colors::disabledText : ui_kit::colors::white, kRowValueSize));
}

void SettingsRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_inert || !m_onTap) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    update();
    event->accept();
}

void SettingsRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    update();
    event->accept();
    if (rect().contains(event->position().toPoint()))
        activate();
}

void SettingsRow::paintEvent(QPaintEvent*)
{
    if (!m_pressed)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(0x1FFFFFFF));
}

ColorCircle::ColorCircle(int diameter, const QColor& color, QWidget* parent)
    : QWidget(parent), m_diameter(diameter), m_color(color)
{
    setObjectName("SettingsColorCircle");
    setFixedSize(diameter, diameter);
}

void ColorCircle::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QSize ColorCircle::sizeHint() const
{
    return {m_diameter, m_diameter};
}

void ColorCircle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(QRectF(rect()));
}

PanelColumn::PanelColumn(QWidget* parent) : QWidget(parent), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
}

void PanelColumn::addRow(QWidget* row)
{
    auto* divider = dividerLine(this);
    row->setParent(this);
    m_column->addWidget(divider);
    m_column->addWidget(row);
    row->installEventFilter(this);
    m_rows.emplace_back(divider, row);
    refreshDividers();
}

bool PanelColumn::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        refreshDividers();
    return QWidget::eventFilter(watched, event);
}

void PanelColumn::refreshDividers()
{
    bool anyAbove = false;
    for (const auto& [divider, row] : m_rows) {
        const bool shown = !row->isHidden();
        divider->setVisible(shown && anyAbove);
        anyAbove = anyAbove || shown;
    }
}

QWidget* dividerLine(QWidget* parent)
{
    auto* divider = new QWidget(parent);
    divider->setObjectName("SettingsPanelDivider");
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(
        QStringLiteral("background: %1;").arg(ui_kit::colors::divider.name(QColor::HexArgb)));
    return divider;
}

namespace {

PanelColumn* addPanelColumn(QWidget& panel, std::initializer_list<QWidget*> rows, bool dividerOnTop)
{
    auto* outer = new QVBoxLayout(&panel);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (dividerOnTop)
        outer->addWidget(dividerLine(&panel));
    auto* column = new PanelColumn(&panel);
    for (QWidget* row : rows)
        column->addRow(row);
    outer->addWidget(column);
    return column;
}

} // namespace

void addPanelRows(QWidget& panel, std::initializer_list<QWidget*> rows)
{
    addPanelColumn(panel, rows, false);
}

PanelColumn* addRowsUnderDividers(QWidget& panel, std::initializer_list<QWidget*> rows)
{
    return addPanelColumn(panel, rows, true);
}

} // namespace widget_settings::panels
