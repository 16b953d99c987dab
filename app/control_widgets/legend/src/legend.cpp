/*
 * Turns signal infos and axes into coloured text entries, shows them as a row and lists them in a
 * dialog. Each row gets two entry lists at construction: LegendRow makes one LegendItem per row
 * entry and shares its width among them on resize, and it keeps the dialog list until a left click
 * passes it to openLegendDialog. For axes, the choice between long and compact row texts is made
 * once, from the width given to the constructor.
 */
#include "quorvane/instruments/legend.h"

#include "quorvane/instruments/legend_texts.h"
#include "quorvane/instruments/number_conversion.h"
#include "quorvanem/common/fixed_text.h"
#include "quorvanem/ui_kit/modal_overlay.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace instruments {

namespace {

constexpr double kGap = 7.5;
constexpr int kEntryHeight = 24;
// Must equal the pixel size LegendItem gives its label, since measuresCompact uses it to predict
// how wide the drawn text will be.
constexpr int kTextSize = 18;

QString axisBase(const YAxisProperties& axis)
{
    return QString::fromStdString(axis.name) + " (" + QString::fromStdString(axis.axisUnit) + ")";
}

// Serves both the row and measuresCompact, so that the string measured is the string drawn. Keep
// both on this function when the format changes.
QString fullBaselineText(const YAxisProperties& axis)
{
    return axisBase(axis) + " " + GraphLegend::baselineText(axis.limits.first, axis.limits.second) +
           "*";
}

// An axis set to full display keeps its name and unit whatever compact says. Only the other axes
// lose their baseline value, giving "Name* (unit)" in place of "Name (unit) 1.200*".
std::vector<LegendEntry> axisRowEntries(const std::vector<YAxisRef>& axes, bool compact)
{
    std::vector<LegendEntry> entries;
    for (const auto& axis : axes) {
        QString text;
        if (axis->yAxisTextDisplay == YAxisTextDisplay::full)
            text = axisBase(*axis);
        else if (!compact)
            text = fullBaselineText(*axis);
        else
            text = QString::fromStdString(axis->name) + "* (" +
                   QString::fromStdString(axis->axisUnit) + ")";
        entries.push_back({argbColor(axis->color), text});
    }
    return entries;
}

std::vector<LegendEntry> axisDialogEntries(const std::vector<YAxisRef>& axes)
{
    std::vector<LegendEntry> entries;
    for (const auto& axis : axes) {
        QString text = axisBase(*axis) + " ";
        if (axis->yAxisTextDisplay == YAxisTextDisplay::baseline)
            text += GraphLegend::baselineText(axis->limits.first, axis->limits.second) + "*";
        entries.push_back({argbColor(axis->color), text});
    }
    return entries;
}

std::vector<LegendEntry> signalEntries(const std::vector<common::SignalInfo>& infos)
{
    std::vector<LegendEntry> entries;
    for (const auto& info : infos)
        entries.push_back({argbColor(info.color), Legend::entryText(info)});
    return entries;
}

} // namespace

ui_kit::OverlayDialog* openLegendDialog(QWidget* from, const std::vector<LegendEntry>& entries)
{
    QWidget* host = from->window();
    auto* content = new QWidget;
    content->setObjectName("legendDialog");
    content->setAttribute(Qt::WA_StyledBackground);
    content->setStyleSheet("#legendDialog { background: rgba(0, 0, 0, 138); }");
    auto* column = new QVBoxLayout(content);
    auto* title = new QLabel(legend_texts::signalsTitle, content);
    title->setObjectName("legendDialogTitle");
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet("color: white; font-size: 20px;");
    column->addWidget(title);

    auto* list = new QWidget;
    auto* lines = new QVBoxLayout(list);
    lines->setContentsMargins(0, 0, 0, 0);
    for (const auto& entry : entries) {
        auto* item =
            new LegendItem(entry.color, entry.text, Qt::white, LegendColorShape::square, list);
        item->setMinimumHeight(kEntryHeight);
        lines->addWidget(item);
    }
    lines->addStretch(1);
    auto* scroll = new QScrollArea(content);
    scroll->setWidget(list);
    // Lets the list follow the viewport's width, so that LegendItem cuts long texts instead of the
    // list scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet("background: transparent;");
    // Half as wide and a fifth as high as the screen.
    scroll->setFixedSize(std::max(1, host->width() / 2), std::max(1, host->height() / 5));
    column->addWidget(scroll);

    auto* close = new QPushButton(legend_texts::close, content);
    close->setObjectName("legendDialogClose");
    column->addWidget(close, 0, Qt::AlignRight);
    auto* dialog = ui_kit::OverlayDialog::open(host, content);
    QObject::connect(close, &QPushButton::clicked, dialog, [dialog] { dialog->finish(); });
    return dialog;
}

LegendRow::LegendRow(std::vector<LegendEntry> rowEntries, std::vector<LegendEntry> dialogEntries,
                     int sidePadding, QWidget* parent)
    : QWidget(parent), m_dialogEntries(std::move(dialogEntries)), m_sidePadding(sidePadding)
{
    for (const auto& entry : rowEntries)
        m_items.push_back(
            new LegendItem(entry.color, entry.text, Qt::white, LegendColorShape::square, this));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QSize LegendRow::sizeHint() const
{
    int width = 2 * m_sidePadding;
    int height = 0;
    for (const auto* item : m_items) {
        width += item->sizeHint().width() + saturatingInt(std::ceil(kGap));
        height = std::max(height, item->sizeHint().height());
    }
    return {width, std::max(height, kEntryHeight)};
}

// Zero width lets a layout squeeze the row below its hint; the items then drop their text and mark
// by themselves.
QSize LegendRow::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

// Rounds both edges of an item rather than its width, so that rounding errors do not add up along
// the row. With width 300, padding 4 and three items, the share is (292 - 15) / 3 = 92.33, and the
// items span 4 to 96, 104 to 196 and 204 to 296, which leaves the right padding intact.
void LegendRow::resizeEvent(QResizeEvent*)
{
    if (m_items.empty())
        return;
    const double count = static_cast<double>(m_items.size());
    const double inner = std::max(0.0, width() - 2.0 * m_sidePadding);
    const double share = std::max(0.0, (inner - kGap * (count - 1)) / count);
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const double left = m_sidePadding + static_cast<double>(i) * (share + kGap);
        const int x = saturatingInt(std::round(left));
        const int right = saturatingInt(std::round(left + share));
        m_items[i]->setGeometry(x, 0, std::max(0, right - x), height());
    }
}

void LegendRow::mouseReleaseEvent(QMouseEvent* event)
{
    // The release may come from outside the row after a press inside it; the position check lets
    // the user cancel by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openDialog();
}

ui_kit::OverlayDialog* LegendRow::openDialog()
{
    return openLegendDialog(this, m_dialogEntries);
}

Legend::Legend(const std::vector<common::SignalInfo>& signalInfos, QWidget* parent)
    : LegendRow(signalEntries(signalInfos), signalEntries(signalInfos), 0, parent)
{
    setObjectName("legend");
}

QString Legend::entryText(const common::SignalInfo& info)
{
    return QString::fromStdString(info.nameWithDevice()) + " (" +
           QString::fromStdString(info.unit) + ")";
}

// Measures before delegating because the base class needs the row texts while it is constructed,
// before m_compact exists. Without a parent the application's default font is measured.
GraphLegend::GraphLegend(const std::vector<YAxisRef>& axes, double maxWidth, QWidget* parent)
    : GraphLegend(axes,
                  Measured{measuresCompact(axes, maxWidth, parent ? parent->font() : QFont())},
                  parent)
{}

GraphLegend::GraphLegend(const std::vector<YAxisRef>& axes, Measured measured, QWidget* parent)
    : LegendRow(axisRowEntries(axes, measured.compact), axisDialogEntries(axes), 4, parent),
      m_compact(measured.compact)
{
    setObjectName("graphLegend");
}

// Shows the lower limit with one decimal more than the span needs to reach 1. For 1.2 to 1.25 the
// span 0.05 first reaches 1 at k = 2, so three decimals give "1.200". A span too small for ten
// decimals, or one that is zero or negative, leaves decimals at 11 and selects the exponential
// form.
QString GraphLegend::baselineText(double lower, double upper)
{
    const double span = upper - lower;
    int decimals = 11;
    for (int k = 1; k <= 10; ++k) {
        if (span * std::pow(10.0, k) >= 1.0) {
            decimals = k + 1;
            break;
        }
    }
    // The magnitude of a negative limit counts as that of its size.
    const double magnitude = std::ceil(std::abs(std::log10(std::abs(lower))));
    // Written as a negation so that NaN also takes the exponential form. So does a lower limit of
    // 0, whose logarithm is infinite.
    if (decimals > 10 || !(magnitude <= 10.0))
        return common::toExponential(lower, 3);
    return common::toFixed(lower, decimals);
}

// One baseline text that is too wide makes the whole row compact. With maxWidth 600 and two axes,
// each text may take (600 - 56) / 2 = 272 pixels. The empty check also keeps the division from a
// zero count.
bool GraphLegend::measuresCompact(const std::vector<YAxisRef>& axes, double maxWidth,
                                  const QFont& font)
{
    if (axes.empty())
        return false;
    QFont measured = font;
    measured.setPixelSize(kTextSize);
    const QFontMetricsF metrics(measured);
    const double count = static_cast<double>(axes.size());
    const double share = (maxWidth - count * 28.0) / count;
    for (const auto& axis : axes)
        if (axis->yAxisTextDisplay == YAxisTextDisplay::baseline &&
            metrics.horizontalAdvance(fullBaselineText(*axis)) > share)
            return true;
    return false;
}

} // namespace instruments
