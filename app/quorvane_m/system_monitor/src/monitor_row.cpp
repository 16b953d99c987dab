/*
 * Draws a row of framed boxes with the latest system-monitor values and the storing state of the
 * selected blocks, coloured by threshold or status. MonitorRow keeps one list of entries for
 * signals and one for storing blocks; an answer from the repository replaces its own list, and
 * then the whole row is built again from both. A changed selection turns both lists into
 * placeholders until the next answers come. A left click hands the current selection to the
 * callback that opens the selection page.
 */
#include "quorvane_m/system_monitor/monitor_row.h"

#include "quorvane_m/signals/signals_repository.h"
#include "quorvane_m/system_monitor/centered_flow_layout.h"
#include "quorvanem/ui_kit/theme.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace system_monitor {

namespace {

constexpr int kItemFontSize = 14;

// The type is checked instead of asking QVariant to convert, so a text such as "42" or a bool does
// not count as a number.
std::optional<double> numberOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

// Section -1 counts from the end: "dev/sys/CPUAve" gives "CPUAve", and an id without a slash comes
// back whole.
QString lastSegment(const QString& id)
{
    return id.section('/', -1);
}

// The slash put before the shorter id keeps the match on whole segments: "dev/sys/CPU1" ends with
// "sys/CPU1", while "dev/mysys/CPU1" does not.
bool endsWithSegments(const QString& longer, const QString& shorter)
{
    return longer == shorter || longer.endsWith(QLatin1Char('/') + shorter);
}

// A framed box of two lines of text in one colour.
void buildItemBox(QFrame& box, const QColor& color, const QString& top, const QString& bottom)
{
    box.setObjectName("monitorRowItem");
    // The selector names the object because a QLabel is a QFrame too; a plain QFrame rule would
    // draw a border around both texts as well.
    box.setStyleSheet("QFrame#monitorRowItem { border: 1px solid " +
                      ui_kit::colors::divider.name(QColor::HexArgb) +
                      "; border-radius: 6px; } QLabel { color: " + color.name(QColor::HexArgb) +
                      "; border: none; }");
    auto* column = new QVBoxLayout(&box);
    column->setContentsMargins(8, 4, 8, 4);
    column->setSpacing(0);
    for (const QString& text : {top, bottom}) {
        auto* label = new QLabel(text, &box);
        QFont font = label->font();
        font.setPixelSize(kItemFontSize);
        label->setFont(font);
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label);
    }
}

QString labelText(const QFrame& box, int index)
{
    // Labels are found in the order buildItemBox created them, so 0 is the top text and 1 the
    // bottom one. A box that was never filled has no labels and gives an empty string.
    const auto labels = box.findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    return index < labels.size() ? labels.at(index)->text() : QString();
}

// Signals use this storage entry too: until their first value arrives they show the last segment
// of the id with the unavailable status below it.
MonitorStorageEntry placeholderFor(const QString& id)
{
    return {bridge::StoringStatus::unavailable, lastSegment(id)};
}

} // namespace

QString displayNameOf(const common::SignalInfo& signal)
{
    return QString::fromStdString(signal.nameWithDevice());
}

// No colour means that the signal has no entry in the compare table and gets no box at all. That
// differs from white, which is also the answer for a value that is not a number.
std::optional<QColor> monitorValueColor(const bridge::LatestSignalValue& value,
                                        const std::optional<bridge::LatestSignalValue>& total,
                                        const QString& signalId)
{
    const ChannelCompare* entry = compareEntryFor(signalId);
    if (!entry)
        return std::nullopt;
    const auto number = numberOf(value.value);
    if (!number)
        return ui_kit::colors::white;
    double divisor = 1.0;
    if (total) {
        // A total that is absent, not a number or zero leaves the divisor at 1, so nothing is
        // divided by zero. With a total of 16, a used value of 15.2 gives 0.95, which is above the
        // threshold of 0.9 and turns red.
        if (const auto totalNumber = numberOf(total->value); totalNumber && *totalNumber != 0.0)
            divisor = *totalNumber;
    }
    const bool red = compareHolds(entry->type, *number / divisor, entry->threshold);
    return red ? ui_kit::colors::red : ui_kit::colors::white;
}

QColor storingStatusColor(bridge::StoringStatus status)
{
    switch (status) {
    case bridge::StoringStatus::notStoring:
        return ui_kit::colors::red;
    case bridge::StoringStatus::continuous:
    case bridge::StoringStatus::writingToFile:
        return ui_kit::colors::green;
    case bridge::StoringStatus::waitingForTrigger:
        return QColor::fromRgba(0xFFFFEB3B);
    // The unavailable status ends up here, so placeholders are white.
    default:
        return ui_kit::colors::white;
    }
}

MonitorRowItem::MonitorRowItem(bridge::LatestSignalValue value,
                               std::optional<bridge::LatestSignalValue> total, QString name,
                               QString signalId, QWidget* parent)
    : QFrame(parent), m_color(monitorValueColor(value, total, signalId))
{
    // A constructor cannot decline to make the box, so it stays empty and without size;
    // MonitorRow::rebuild checks color() and deletes it.
    if (!m_color) {
        setFixedSize(0, 0);
        return;
    }
    buildItemBox(*this, *m_color, name.toUpper(), QString::fromStdString(value.toString()));
}

QString MonitorRowItem::nameText() const
{
    return labelText(*this, 0);
}

QString MonitorRowItem::valueText() const
{
    return labelText(*this, 1);
}

StorageRowItem::StorageRowItem(bridge::StoringStatus status, QString name, QWidget* parent)
    : QFrame(parent), m_color(storingStatusColor(status))
{
    buildItemBox(
        *this, m_color, name.toUpper(),
        QString::fromUtf8(bridge::storingStatusText(status).data(),
                          static_cast<qsizetype>(bridge::storingStatusText(status).size())));
}

QString StorageRowItem::nameText() const
{
    return labelText(*this, 0);
}

QString StorageRowItem::statusText() const
{
    return labelText(*this, 1);
}

// Entries follow the order of selectedIds, whatever the order of the answer. An id without a value
// becomes an empty entry, and one with a value but no catalogue signal to name it is left out.
std::vector<MonitorRowEntry> valueEntriesOf(const bridge::LatestSignalValueMap& values,
                                            const QStringList& selectedIds,
                                            const std::vector<common::SignalInfo>& catalogue)
{
    std::optional<bridge::LatestSignalValue> total;
    // The first key that contains either total name supplies the total for the memory entries of
    // this answer. It is looked up in the whole answer, so the total need not be selected itself.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.key().contains(QLatin1String("/MemTotal")) ||
            it.key().contains(QLatin1String("/MemoryTotal"))) {
            total = it.value();
            break;
        }
    }
    std::vector<MonitorRowEntry> entries;
    for (const QString& id : selectedIds) {
        const bool memory =
            id.contains(QLatin1String("/MemUsed")) || id.contains(QLatin1String("/MemFree")) ||
            id.contains(QLatin1String("/MemoryUsed")) || id.contains(QLatin1String("/MemoryFree"));
        auto key = values.cend();
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            // Keys of the answer may carry more leading segments than the selected id, so they are
            // compared from the end. The first match in map order wins.
            if (endsWithSegments(it.key(), id)) {
                key = it;
                break;
            }
        }
        if (key == values.cend()) {
            // rebuild has no branch for std::monostate, so this entry draws nothing.
            entries.emplace_back(std::monostate{});
            continue;
        }
        const common::SignalInfo* named = nullptr;
        for (const common::SignalInfo& signal : catalogue) {
            // Here the selected id is the longer side: the catalogue id may be just its tail.
            if (endsWithSegments(id, QString::fromStdString(signal.id))) {
                named = &signal;
                break;
            }
        }
        if (!named)
            continue;
        // Other signals go without a total, so a CPU value of 95 is compared with its threshold of
        // 90 as it is.
        entries.emplace_back(MonitorValueEntry{key.value(), memory ? total : std::nullopt,
                                               displayNameOf(*named), id});
    }
    return entries;
}

MonitorRow::MonitorRow(SystemMonitorRowCubit& cubit, OpenSelection openSelection, QWidget* parent)
    : QWidget(parent), m_cubit(cubit), m_openSelection(std::move(openSelection)),
      m_flow(new CenteredFlowLayout(this))
{
    setObjectName("MonitorRow");
    m_flow->setContentsMargins(8, 6, 8, 6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    showPlaceholders();
    auto& repository = cubit.systemMonitorRowRepository();
    connect(&repository, &SystemMonitorRowRepository::latestValuesArrived, this,
            &MonitorRow::onValues);
    connect(&repository, &SystemMonitorRowRepository::storingStatusArrived, this,
            &MonitorRow::onStoring);
    // States that carry data are ignored here, because the answers reach the row straight from the
    // repository through the two connections above.
    cubit.listen(this, [this](const SystemMonitorRowState& state) {
        if (std::holds_alternative<SystemMonitorRowAddSignalState>(state) ||
            std::holds_alternative<SystemMonitorRowRemoveSignalState>(state))
            showPlaceholders();
    });
    // If the poll is already running, the repository keeps its timer and this just emits the
    // starting states.
    cubit.start();
}

// The cubit and its timer keep running.
MonitorRow::~MonitorRow() = default;

void MonitorRow::showPlaceholders()
{
    const auto& repository = m_cubit.systemMonitorRowRepository();
    m_signalItems.clear();
    m_storingItems.clear();
    for (const QString& id : repository.signalIds)
        m_signalItems.emplace_back(placeholderFor(id));
    for (const QString& id : repository.storingIds)
        m_storingItems.emplace_back(placeholderFor(id));
    rebuild();
}

void MonitorRow::onValues(const bridge::LatestSignalValueMap& values)
{
    QStringList selected;
    for (const QString& id : m_cubit.systemMonitorRowRepository().signalIds)
        selected.push_back(id);
    // The selection is read when the answer arrives, not when it was requested, so a late answer
    // shows no signal that has been removed since.
    m_signalItems = valueEntriesOf(values, selected, m_cubit.signalsRepository().signalList());
    rebuild();
}

void MonitorRow::onStoring(const bridge::SystemStoringStatus& status)
{
    const auto& storingIds = m_cubit.systemMonitorRowRepository().storingIds;
    m_storingItems.clear();
    // The boxes follow the order of the answer. A selected block that the answer does not list
    // loses its box, its placeholder included, until a later answer names it.
    for (const bridge::FunctionBlockStoringStatus& block : status.functionBlockStoringStatusList) {
        if (storingIds.count(block.id))
            m_storingItems.emplace_back(MonitorStorageEntry{block.status, block.name});
    }
    rebuild();
}

std::vector<MonitorRowEntry> MonitorRow::items() const
{
    std::vector<MonitorRowEntry> all = m_signalItems;
    all.insert(all.end(), m_storingItems.begin(), m_storingItems.end());
    return all;
}

void MonitorRow::rebuild()
{
    // takeAt merely detaches the layout item. The widget is still a child of this row and would
    // stay visible, so it is deleted too, before the item that leads to it.
    while (QLayoutItem* item = m_flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const MonitorRowEntry& entry : items()) {
        if (const auto* value = std::get_if<MonitorValueEntry>(&entry)) {
            auto* item =
                new MonitorRowItem(value->value, value->total, value->name, value->signalId, this);
            // Deleted before it reaches the layout, because the height, the size hint and the
            // bottom line take count() as the number of boxes shown.
            if (!item->color()) {
                delete item;
                continue;
            }
            m_flow->addWidget(item);
        } else if (const auto* storage = std::get_if<MonitorStorageEntry>(&entry)) {
            m_flow->addWidget(new StorageRowItem(storage->status, storage->name, this));
        }
    }
    // The number of boxes may have changed the wanted size, so the parent layout has to ask again;
    // the repaint brings the bottom line up to date.
    updateGeometry();
    update();
}

bool MonitorRow::showsBottomLine() const
{
    return !m_cubit.systemMonitorRowRepository().signalIds.empty() && m_flow->count() > 0;
}

int MonitorRow::heightForWidth(int width) const
{
    // Without boxes the layout would still report its margins, 6 + 6 = 12 high; 0 lets the row
    // vanish.
    return m_flow->count() ? m_flow->heightForWidth(width) : 0;
}

QSize MonitorRow::sizeHint() const
{
    return m_flow->count() ? m_flow->sizeHint() : QSize(0, 0);
}

void MonitorRow::paintEvent(QPaintEvent*)
{
    if (!showsBottomLine())
        return;
    QPainter painter(this);
    painter.setPen(QPen(ui_kit::colors::grey, 1));
    painter.drawLine(0, height() - 1, width(), height() - 1);
}

void MonitorRow::mouseReleaseEvent(QMouseEvent* event)
{
    const auto& repository = m_cubit.systemMonitorRowRepository();
    if (event->button() != Qt::LeftButton || repository.signalIds.empty() || !m_openSelection)
        return;
    // The callback gets copies of the ids, so edits on the page leave the row alone until they are
    // saved.
    QStringList signalIds;
    for (const QString& id : repository.signalIds)
        signalIds.push_back(id);
    QStringList storingIds;
    for (const QString& id : repository.storingIds)
        storingIds.push_back(id);
    m_openSelection(signalIds, storingIds);
}

} // namespace system_monitor
