/*
 * Turns the grid held in the shared state into a Qt table and paints its cells and header. A
 * rebuild classifies the cells once and keeps raw pointers to the state's cells and nodes, so it
 * has to run again when rows, nodes, visible columns or the lock change. Selection, pending nodes
 * and live values are looked up when read, so a change signal is enough for them. The delegate
 * does not touch the nodes: it asks the model for a cell kind and a few roles and draws from
 * those. Model column 0 is the selection box, so data column c sits at c + 1.
 */
#include "quorvane_m/component_grid/grid_table_model.h"

#include "quorvane_m/component_grid/grid_cells.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <cmath>
#include <limits>
#include <quorvane_m/signals/inactive_ai_signals_cubit.h>
#include <quorvanem/ui_kit/theme.h>
#include <unordered_map>

namespace component_grid {

namespace {

// Gives null for another item type and also for a cell without an item, since a dynamic_cast of
// null is null.
const bridge::NodeProperty* propertyOf(const DataGridCell& cell)
{
    return dynamic_cast<const bridge::NodeProperty*>(cell.item.get());
}

// The names of an active analog channel's signals that are not active.
QStringList inactiveSignalNames(const bridge::TreeNode& node)
{
    // Copies the node into the plain channel type of the signals feature, so the rule for which
    // inactive signals count stays in unexpectedInactiveSignals().
    signals_feature::InactiveSignalsChannel channel;
    channel.name = node.name.toStdString();
    channel.globalId = node.globalId.toStdString();
    channel.active = node.active;
    std::vector<signals_feature::InactiveSignalsChannel::Signal> list;
    for (const auto& signal : node.outputSignals)
        list.push_back({signal.name.toStdString(), signal.active});
    channel.signalNodes = std::move(list);
    QStringList names;
    for (const auto& signal : signals_feature::unexpectedInactiveSignals(channel))
        names.append(QString::fromStdString(signal.name));
    return names;
}

// Draws a 36 by 18 track around the cell centre with a 14 wide knob that keeps 2 pixels from the
// edge. With the track from 0 to 36 the knob spans 2 to 16 when off and 20 to 34 when on.
void drawSwitch(QPainter& painter, const QRect& cell, bool on, bool enabled)
{
    const QRectF track(cell.center().x() - 18, cell.center().y() - 9, 36, 18);
    QColor trackColor = on ? ui_kit::colors::primary : ui_kit::colors::grey;
    if (!enabled)
        trackColor.setAlphaF(0.4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, 9, 9);
    painter.setBrush(enabled ? ui_kit::colors::white : QColor(0xBD, 0xBD, 0xBD));
    const double x = on ? track.right() - 16 : track.left() + 2;
    painter.drawEllipse(QRectF(x, track.top() + 2, 14, 14));
}

void drawGlyph(QPainter& painter, const QRect& rect, const QString& glyph, const QColor& color,
               int size = 22)
{
    painter.setFont(ui_kit::iconFont(size));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, glyph);
}

// The state is 0 for off, 1 for partly checked and 2 for on. The widget may be null; the
// application style is used then.
void drawCheck(QPainter& painter, const QRect& cell, int state, QWidget* widget)
{
    QStyleOptionButton box;
    const int size = 18;
    box.rect = QRect(cell.center().x() - size / 2, cell.center().y() - size / 2, size, size);
    box.state = QStyle::State_Enabled;
    box.state |= state == 2   ? QStyle::State_On
                 : state == 1 ? QStyle::State_NoChange
                              : QStyle::State_Off;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &painter, widget);
}

} // namespace

// Painted once, on the first call, and shared after that. A QPixmap needs a running GUI
// application, so the first call must not come before that.
const QPixmap& cogPixmap()
{
    static const QPixmap cog = [] {
        QPixmap pixmap(40, 40);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(20, 20);
        QPainterPath teeth;
        // Eight teeth at steps of 45 degrees close the circle. A tooth reaches from 9 to 19 units
        // from the centre and the ring has radius 13, so they overlap by 4 and unite without a
        // gap.
        for (int i = 0; i < 8; ++i) {
            QPainterPath tooth;
            tooth.addRoundedRect(QRectF(-4, -19, 8, 10), 1.5, 1.5);
            teeth.addPath(QTransform().rotate(i * 45.0).map(tooth));
        }
        QPainterPath ring;
        ring.addEllipse(QPointF(0, 0), 13, 13);
        QPainterPath hole;
        hole.addEllipse(QPointF(0, 0), 5.5, 5.5);
        painter.fillPath(teeth.united(ring).subtracted(hole), ui_kit::colors::orange);
        return pixmap;
    }();
    return cog;
}

GridTableModel::GridTableModel(GridModelInputs inputs, QObject* parent)
    : QAbstractTableModel(parent), m_inputs(std::move(inputs))
{}

// Reads the live state and not the cached cells, so between a change of the rows and the next
// rebuild() the two can differ; entryAt() checks both for that reason. A table has no child rows,
// hence 0 for a valid parent.
int GridTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_inputs.state->dataGrid.rows.size());
}

int GridTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1 + int(m_columns.size());
}

// The lock and connection flags are stored before the cells are classified, because entryOf()
// caches the dimmed state, which depends on the lock. All of it happens inside the model reset, so
// views drop their old indexes.
void GridTableModel::rebuild(bool locked, bool disconnected)
{
    beginResetModel();
    m_inputs.locked = locked;
    m_inputs.disconnected = disconnected;
    const auto& grid = m_inputs.state->dataGrid;
    m_columns = QStringList(grid.visibleHeaders.begin(), grid.visibleHeaders.end());
    // Marks the columns titled "value" in any letter case, so shownCell() need not compare names
    // on each read.
    m_valueColumn.assign(std::size_t(m_columns.size()), false);
    for (int c = 0; c < m_columns.size(); ++c)
        m_valueColumn[std::size_t(c)] = m_columns[c].toLower() == QStringLiteral("value");
    // The first signal of each catalogue id, as a scan from the front finds it.
    std::unordered_map<std::string, const common::SignalInfo*> signalsById;
    if (m_inputs.catalogue)
        for (const auto& signal : m_inputs.catalogue())
            signalsById.try_emplace(signal.id, &signal);
    // The node of an attribute: a node before a signal, the first of each id.
    QHash<QString, const bridge::TreeNode*> nodesById;
    const auto addNode = [&nodesById](const bridge::TreeNode& node) {
        if (!nodesById.contains(node.globalId))
            nodesById.insert(node.globalId, &node);
    };
    // Two passes are needed: in a single one, a signal of an early node could take an id that
    // belongs to a later node.
    for (const auto& node : grid.nodes)
        addNode(node);
    for (const auto& node : grid.nodes)
        for (const auto& signal : node.outputSignals)
            addNode(signal);
    m_cells.assign(grid.rows.size(), {});
    m_valueCells.clear();
    for (std::size_t r = 0; r < grid.rows.size(); ++r) {
        auto& entries = m_cells[r];
        // Entries exist for all visible columns, also where the row has no matching cell; those
        // keep their default values.
        entries.resize(std::size_t(m_columns.size()));
        for (int c = 0; c < m_columns.size(); ++c) {
            const auto* cell = cellOfColumn(grid.rows[r], m_columns[c]);
            if (cell && cell->item)
                entries[std::size_t(c)] = entryOf(*cell, nodesById);
            if (!cell || !dynamic_cast<const bridge::NodeValue*>(cell->item.get()))
                continue;
            // Filled after entryOf(), whose result replaces the whole entry and would wipe these
            // fields.
            auto& info = entries[std::size_t(c)].value;
            info.signalIds = valueSignalIds(m_inputs.state->selectedTag, rowKey(grid.rows[r]),
                                            m_inputs.repository->channelSignals);
            if (!info.signalIds.isEmpty()) {
                // The catalogue knows signals without the local root segment.
                QString id = info.signalIds.first();
                const QString root = QStringLiteral("/quorvanem/");
                // Works on a copy: "/quorvanem/dev/io" is looked up as "dev/io", while
                // info.signalIds keeps the full id that the live values are keyed by.
                if (const auto at = id.indexOf(root); at >= 0)
                    id.remove(at, root.size());
                if (const auto found = signalsById.find(id.toStdString());
                    found != signalsById.end()) {
                    const auto& signal = *found->second;
                    // Range, data type and name come from the first signal id alone. An id the
                    // catalogue lacks leaves the default values in place.
                    info.decimals = decimalsForRange(signal.min, signal.max);
                    info.structured = signal.dataType == "Struct";
                    info.signalName = QString::fromStdString(signal.name);
                }
            }
            // Stored as a model column, one more than the index in m_columns, so setValues() can
            // use it directly.
            m_valueCells.emplace_back(int(r), c + 1);
        }
    }
    endResetModel();
}

// Classifies the cell by the type of its item and then by the property type or attribute. The
// result holds what stays fixed between rebuilds; kindOf() adds what may change in between.
GridTableModel::CellEntry
GridTableModel::entryOf(const DataGridCell& cell,
                        const QHash<QString, const bridge::TreeNode*>& nodesById) const
{
    CellEntry entry;
    entry.cell = &cell;
    entry.dimmed = dimmed(cell);
    const auto* item = cell.item.get();
    if (const auto* property = dynamic_cast<const bridge::NodeProperty*>(item)) {
        const QString& type = property->valueType;
        if (type == QStringLiteral("object"))
            entry.kind = CellKind::propertyObject;
        else if (type == QStringLiteral("bool"))
            entry.kind = CellKind::propertySwitch;
        else if (type == QStringLiteral("proc") || type == QStringLiteral("func"))
            entry.kind = CellKind::propertyCallable;
        else if (type == QStringLiteral("string") && property->name == QStringLiteral("Color"))
            entry.kind = CellKind::propertyColor;
        else
            entry.kind = CellKind::propertyText;
    } else if (const auto* attribute = dynamic_cast<const bridge::NodeAttribute*>(item)) {
        // An attribute whose node is not in the grid becomes an empty cell, so the attribute kinds
        // below always come with a node.
        entry.node = nodesById.value(attribute->globalId, nullptr);
        if (!entry.node) {
            entry.kind = CellKind::empty;
        } else if (attribute->attributeType == bridge::NodeAttributeType::boolean) {
            entry.kind = CellKind::attributeSwitch;
        } else {
            entry.kind = CellKind::attributeText;
            // The inactive signals are collected here, once for each rebuild, and not on each
            // paint. Only the name cell of an ai grid carries them.
            if (attribute->attributeName == QStringLiteral("name") &&
                m_inputs.state->dataGrid.tag == ComponentTag::ai)
                entry.warnings = inactiveSignalNames(*entry.node);
        }
    } else if (dynamic_cast<const bridge::NodeValue*>(item)) {
        entry.kind = CellKind::value;
    } else if (dynamic_cast<const bridge::NodeSetup*>(item)) {
        entry.kind = CellKind::setup;
    } else if (const auto* input = dynamic_cast<const bridge::NodeInputSignal*>(item)) {
        entry.kind =
            input->connectedSignals.empty() ? CellKind::inputEmpty : CellKind::inputConnected;
    }
    return entry;
}

// Asks the views to read again without classifying the cells anew. It suits changes in selection
// or pending nodes; a changed lock needs rebuild().
void GridTableModel::refresh()
{
    // With no rows the corner indexes would be invalid, so the signal is left out.
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

// The new values are stored even when no value cell exists, so a later rebuild() finds them.
void GridTableModel::setValues(const GridValues& values, const GridStringValues& strings)
{
    m_values = values;
    m_strings = strings;
    if (m_valueCells.empty())
        return;
    // Starts from the far ends and narrows to the span of value columns: cells in columns 3 and 5
    // give one signal for columns 3 to 5 over all rows.
    int firstColumn = columnCount();
    int lastColumn = 0;
    for (const auto& [row, column] : m_valueCells) {
        firstColumn = std::min(firstColumn, column);
        lastColumn = std::max(lastColumn, column);
    }
    Q_EMIT dataChanged(index(0, firstColumn), index(rowCount() - 1, lastColumn),
                       {Qt::DisplayRole, KindRole});
}

// Takes a model column, so 1 gives the first entry of m_columns; the selection column and numbers
// out of range give an empty string.
QString GridTableModel::columnName(int column) const
{
    return column >= 1 && column <= m_columns.size() ? m_columns[column - 1] : QString();
}

const DataGridRow* GridTableModel::rowAt(int row) const
{
    const auto& rows = m_inputs.state->dataGrid.rows;
    return row >= 0 && row < int(rows.size()) ? &rows[std::size_t(row)] : nullptr;
}

// Gives null for the selection column, whose data index is -1, and for positions that either the
// state or the cached cells do not have.
const GridTableModel::CellEntry* GridTableModel::entryAt(const QModelIndex& index) const
{
    const int row = index.row();
    const int column = index.column() - 1;
    if (!rowAt(row) || column < 0 || row >= int(m_cells.size()) ||
        column >= int(m_cells[std::size_t(row)].size()))
        return nullptr;
    return &m_cells[std::size_t(row)][std::size_t(column)];
}

// Hands back the entry through the reference and the cell as the result, and the two can disagree:
// the entry may be set while the cell is null. Callers must test the cell first.
const DataGridCell* GridTableModel::shownCell(const QModelIndex& index,
                                              const CellEntry*& entry) const
{
    entry = entryAt(index);
    if (!entry)
        return nullptr;
    const ComponentTag selected = m_inputs.state->selectedTag;
    // When ai or nav is selected but the loaded grid still carries another tag, the value column
    // is blanked. With ai selected over a nav grid, for example, the other columns stay visible
    // and the value cells report as empty.
    if ((selected == ComponentTag::ai || selected == ComponentTag::nav) &&
        m_valueColumn[std::size_t(index.column() - 1)] && selected != m_inputs.state->dataGrid.tag)
        return nullptr;
    return entry->cell;
}

const DataGridCell* GridTableModel::cellAt(const QModelIndex& index) const
{
    const CellEntry* entry = nullptr;
    return shownCell(index, entry);
}

// Takes model columns, so a row of three data columns accepts 1 to 3. A cell that is not a value
// cell still gives a result, one without signal ids.
const ValueCellInfo* GridTableModel::valueInfo(int row, int column) const
{
    if (row < 0 || row >= int(m_cells.size()) || column < 1 ||
        column > int(m_cells[std::size_t(row)].size()))
        return nullptr;
    return &m_cells[std::size_t(row)][std::size_t(column - 1)].value;
}

// A cell without signals shows a dash. A structured signal shows "View" once its string is known
// and a dash until then, and a plain one is formatted with the decimals found in rebuild().
QString GridTableModel::liveText(int row, int column) const
{
    const auto* info = valueInfo(row, column);
    if (!info || info->signalIds.isEmpty())
        return QStringLiteral("-");
    const QString& id = info->signalIds.first();
    if (info->structured)
        return m_strings.contains(id) ? QStringLiteral("View") : QStringLiteral("-");
    // A signal with no value so far is passed on as NaN, which keeps it apart from a real zero.
    return liveValueText(m_values.value(id, std::numeric_limits<double>::quiet_NaN()),
                         info->decimals);
}

// An empty optional means no string has arrived; a string that arrived empty is still returned, so
// the cell counts as viewable.
std::optional<QString> GridTableModel::liveString(int row, int column) const
{
    const auto* info = valueInfo(row, column);
    if (!info || info->signalIds.isEmpty() || !m_strings.contains(info->signalIds.first()))
        return std::nullopt;
    return m_strings.value(info->signalIds.first());
}

bool GridTableModel::propertyReadOnly(const bridge::NodeProperty& property) const
{
    return m_inputs.disconnected || property.readOnly || m_inputs.locked;
}

// Without the lock nothing is dimmed. Under it, setup cells, value cells, object properties and
// callables reported as const keep their full strength. The answer is cached by entryOf().
bool GridTableModel::dimmed(const DataGridCell& cell) const
{
    if (!m_inputs.locked)
        return false;
    if (dynamic_cast<const bridge::NodeSetup*>(cell.item.get()) ||
        dynamic_cast<const bridge::NodeValue*>(cell.item.get()))
        return false;
    if (const auto* property = propertyOf(cell)) {
        if (property->valueType == QStringLiteral("object"))
            return false;
        // isConstCallable is optional; without it, callables are dimmed like other properties.
        if (m_inputs.isConstCallable && m_inputs.isConstCallable(*property))
            return false;
    }
    return true;
}

// Refines the cached kind with state that changes between rebuilds: a switch turns pending while
// its node id is in pendingNodeIds, and a structured value becomes viewable once its string is
// there.
CellKind GridTableModel::kindOf(const QModelIndex& index, const CellEntry& entry) const
{
    switch (entry.kind) {
    case CellKind::attributeSwitch:
        // The node is not null here, since entryOf() gives this kind only after finding it.
        return m_inputs.state->pendingNodeIds.contains(entry.node->globalId)
                   ? CellKind::attributePending
                   : CellKind::attributeSwitch;
    case CellKind::value: {
        const auto* info = valueInfo(index.row(), index.column());
        return info && info->structured && liveString(index.row(), index.column())
                   ? CellKind::valueView
                   : CellKind::value;
    }
    default:
        return entry.kind;
    }
}

QVariant GridTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // The selection column has no cell entry, so it is answered before shownCell(). Its check mark
    // comes from the row key, not the row number, and so follows a row when the order changes.
    if (index.column() == 0) {
        if (role == KindRole)
            return int(CellKind::selection);
        if (role == SwitchOnRole) {
            const auto* row = rowAt(index.row());
            return row && m_inputs.state->selectedRowIds.contains(rowKey(*row));
        }
        return {};
    }
    const CellEntry* entry = nullptr;
    const auto* cell = shownCell(index, entry);
    // A missing or blanked cell still answers KindRole with empty, so the delegate draws the
    // background and dividers for it; its other roles stay unset.
    const CellKind kind = cell ? kindOf(index, *entry) : CellKind::empty;
    if (role == KindRole)
        return int(kind);
    if (!cell)
        return {};
    const auto* property = propertyOf(*cell);
    const auto* attribute = dynamic_cast<const bridge::NodeAttribute*>(cell->item.get());
    switch (role) {
    case Qt::DisplayRole:
        switch (kind) {
        case CellKind::attributeText:
            // The attribute value is a variant; one that does not hold a string shows as empty
            // text.
            return std::get_if<QString>(&attribute->value) ? std::get<QString>(attribute->value)
                                                           : QString();
        case CellKind::propertyText:
            return propertyDisplayText(*property);
        case CellKind::value:
        case CellKind::valueView:
            return liveText(index.row(), index.column());
        case CellKind::inputConnected: {
            QStringList names;
            // The cast holds because entryOf() gives inputConnected only to a NodeInputSignal.
            for (const auto& signal :
                 static_cast<const bridge::NodeInputSignal*>(cell->item.get())->connectedSignals)
                names.append(signal.name);
            return names.join(QLatin1Char(','));
        }
        default:
            return {};
        }
    case DimmedRole:
        return kind != CellKind::setup && kind != CellKind::value && kind != CellKind::valueView &&
               entry->dimmed;
    // Covers read-only text of the types string, list and dict. Other read-only properties, such
    // as bool, show their state through EnabledRole or keep the normal colour.
    case GreyedRole:
        return property && propertyReadOnly(*property) &&
               (property->valueType == QStringLiteral("string") ||
                property->valueType == QStringLiteral("list") ||
                property->valueType == QStringLiteral("dict"));
    case SwitchOnRole:
        // An attribute is on only if its variant holds a bool that is true. A property keeps its
        // value as text and must read exactly "true".
        if (attribute)
            return std::get_if<bool>(&attribute->value) && std::get<bool>(attribute->value);
        return property && property->value == QStringLiteral("true");
    case EnabledRole:
        if (kind == CellKind::attributeSwitch)
            return m_inputs.state->pendingNodeIds.isEmpty() && !m_inputs.locked;
        if (kind == CellKind::propertySwitch)
            return !propertyReadOnly(*property);
        if (kind == CellKind::propertyCallable) {
            // A const callable stays enabled under the lock, but a read-only property or a lost
            // connection still disables it. This is why propertyReadOnly(), which also counts the
            // lock, is not used here.
            const bool isConst = m_inputs.isConstCallable && m_inputs.isConstCallable(*property);
            return !(property->readOnly || m_inputs.disconnected || (m_inputs.locked && !isConst));
        }
        return true;
    case ColorRole:
        if (kind == CellKind::propertyColor)
            return colorFromText(property->value).value_or(QColor(Qt::transparent));
        return {};
    case WarningRole:
        // The warnings were collected for an ai grid; the selected tag is tested too, so they
        // vanish as soon as another tag is selected, before the next rebuild.
        if (kind == CellKind::attributeText && entry->warnings &&
            m_inputs.state->selectedTag == ComponentTag::ai)
            return *entry->warnings;
        return {};
    default:
        return {};
    }
}

QVariant GridTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section == 0)
        return {};
    return headerTitle(columnName(section));
}

// Draws a cell purely from the model's roles. The painter is shared between cells, so save() and
// restore() must enclose all changes to font, pen, brush and opacity.
void GridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect;
    painter->fillRect(rect, ui_kit::colors::surface);
    // The dividers as one-pixel fills: a smoothed line is split into spans
    // that the raster engine hands to its thread pool, cell by cell.
    painter->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), ui_kit::colors::divider);
    painter->fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), ui_kit::colors::divider);
    // Set after the background and dividers, so only the content fades and the grid lines keep
    // their strength.
    if (index.data(DimmedRole).toBool())
        painter->setOpacity(0.4);
    const auto kind = CellKind(index.data(KindRole).toInt());
    const QRect inner = rect.adjusted(8, 0, -8, 0);
    const auto text = [&](const QColor& color) {
        painter->setFont(option.font);
        painter->setPen(color);
        const QString shown =
            option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, inner.width());
        painter->drawText(inner, Qt::AlignVCenter | Qt::AlignLeft, shown);
    };
    switch (kind) {
    case CellKind::selection:
        drawCheck(*painter, rect, index.data(SwitchOnRole).toBool() ? 2 : 0,
                  const_cast<QWidget*>(option.widget));
        break;
    case CellKind::attributeText: {
        const QStringList warnings = index.data(WarningRole).toStringList();
        if (!warnings.isEmpty()) {
            // The icon takes 22 pixels and the text starts at 26, which leaves a gap of 4. The
            // text is shortened to the remaining width, not to that of the whole cell.
            drawGlyph(*painter, QRect(inner.left(), rect.top(), 22, rect.height()),
                      QStringLiteral("warning"), ui_kit::colors::orange, 20);
            painter->setFont(option.font);
            painter->setPen(ui_kit::colors::white);
            const QRect rest = inner.adjusted(26, 0, 0, 0);
            painter->drawText(rest, Qt::AlignVCenter | Qt::AlignLeft,
                              option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight,
                                                            rest.width()));
        } else {
            text(ui_kit::colors::white);
        }
        break;
    }
    case CellKind::propertyText:
        text(index.data(GreyedRole).toBool() ? ui_kit::colors::grey : ui_kit::colors::white);
        break;
    case CellKind::value:
        text(ui_kit::colors::white);
        break;
    case CellKind::valueView:
        painter->setPen(ui_kit::colors::primary);
        painter->drawText(inner, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("View"));
        break;
    case CellKind::attributeSwitch:
    case CellKind::propertySwitch:
        drawSwitch(*painter, rect, index.data(SwitchOnRole).toBool(),
                   index.data(EnabledRole).toBool());
        break;
    case CellKind::attributePending: {
        const QRectF spinner(rect.center().x() - 12.5, rect.center().y() - 12.5, 25, 25);
        painter->setPen(QPen(ui_kit::colors::primary, 3));
        // Angles are in sixteenths of a degree: the arc starts at twelve o'clock and runs 270
        // degrees counter-clockwise. The inset of 2 keeps the 3 pixel pen inside the square.
        painter->drawArc(spinner.adjusted(2, 2, -2, -2), 90 * 16, 270 * 16);
        break;
    }
    case CellKind::setup: {
        const QRect target(rect.center().x() - 10, rect.center().y() - 10, 20, 20);
        // The 40 pixel picture is drawn into a 20 pixel square, so it has detail to spare on a
        // high-density screen.
        painter->drawPixmap(target, cogPixmap());
        break;
    }
    case CellKind::propertyObject:
        drawGlyph(*painter, rect, QStringLiteral("settings"), ui_kit::colors::white);
        break;
    case CellKind::propertyCallable:
        if (!index.data(EnabledRole).toBool())
            painter->setOpacity(painter->opacity() * 0.5);
        drawGlyph(*painter, rect, QStringLiteral("play_arrow"), ui_kit::colors::primary, 26);
        break;
    case CellKind::propertyColor: {
        const QColor color = index.data(ColorRole).value<QColor>();
        QColor border = color;
        // The outline gets its own alpha, so a transparent colour still shows a faint ring.
        border.setAlpha(150);
        painter->setPen(QPen(border, 1));
        painter->setBrush(color);
        painter->drawEllipse(QRectF(rect.center().x() - 10, rect.center().y() - 10, 20, 20));
        break;
    }
    case CellKind::inputConnected:
        // In a cell of 100 pixels or less there is room for the remove icon alone.
        if (rect.width() > 100) {
            // The names start 24 pixels in and stop 40 short of the right edge, clear of the icon.
            // In a cell 200 wide they get 136 pixels.
            const QRect names(rect.left() + 24, rect.top(), rect.width() - 64, rect.height());
            QLinearGradient fade(names.topLeft(), names.topRight());
            // The names are not shortened with dots: the pen fades to transparent over the last
            // fifth of their space.
            fade.setColorAt(0.8, ui_kit::colors::white);
            fade.setColorAt(1.0, Qt::transparent);
            painter->setPen(QPen(QBrush(fade), 1));
            painter->setFont(option.font);
            painter->drawText(names, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                              index.data().toString());
        }
        drawGlyph(*painter, QRect(rect.right() - 36, rect.top(), 32, rect.height()),
                  QStringLiteral("remove_circle_outline"), ui_kit::colors::red);
        break;
    case CellKind::inputEmpty:
        drawGlyph(*painter, rect, QStringLiteral("add_circle_outline"), ui_kit::colors::green);
        break;
    case CellKind::empty:
        break;
    }
    painter->restore();
}

GridHeaderView::GridHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setHighlightSections(false);
    setMinimumSectionSize(int(kMinColumnWidth));
    setMaximumSectionSize(int(kMaxColumnWidth));
    setFixedHeight(50);
    setDefaultAlignment(Qt::AlignCenter);
}

// Takes the same 0, 1 or 2 as drawCheck(). The header does not work this out from the model, so it
// has to be told when the selection changes.
void GridHeaderView::setSelectionCheck(int state)
{
    if (m_check == state)
        return;
    m_check = state;
    viewport()->update();
}

void GridHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillRect(rect, ui_kit::colors::card);
    painter->setPen(ui_kit::colors::divider);
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    if (logicalIndex == 0) {
        drawCheck(*painter, rect, m_check, const_cast<GridHeaderView*>(this));
    } else {
        QFont font = painter->font();
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(ui_kit::colors::white);
        // Columns with a resize grip give up 20 pixels on the right instead of 6, so the title
        // does not run under it.
        const QRect titleRect = rect.adjusted(6, 0, logicalIndex > 1 ? -20 : -6, 0);
        const QString title =
            model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
        const QFontMetrics metrics(font);
        QString shown = title;
        int flags = Qt::AlignCenter;
        // A long title wraps onto a second line, after a "/" or a blank.
        if (metrics.horizontalAdvance(title) > titleRect.width()) {
            // A zero-width space after the slash lets the text break there without showing a
            // blank.
            shown.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
            flags |= Qt::TextWordWrap;
        }
        // A word still wider than the column, or more lines than the row
        // holds, gets a smaller font, so the title stays whole.
        for (int size = font.pixelSize() > 0 ? font.pixelSize() : 16; size > 9; --size) {
            const QRect needed = QFontMetrics(font).boundingRect(titleRect, flags, shown);
            if (needed.width() <= titleRect.width() && needed.height() <= titleRect.height())
                break;
            font.setPixelSize(size - 1);
        }
        painter->setFont(font);
        painter->drawText(titleRect, flags, shown);
        // Every column but the first data column can be resized.
        if (logicalIndex > 1) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(ui_kit::colors::grey);
            painter->drawRoundedRect(QRectF(rect.right() - 11, rect.center().y() - 10, 4, 20), 2,
                                     2);
        }
    }
    painter->restore();
}

void GridHeaderView::mouseReleaseEvent(QMouseEvent* event)
{
    // Taken from the release point before the base class handles the event. The signal goes out
    // afterwards, so slots run when the header has finished its own mouse handling.
    const int section = logicalIndexAt(event->position().toPoint());
    QHeaderView::mouseReleaseEvent(event);
    if (section == 0)
        Q_EMIT selectAllToggled();
}

} // namespace component_grid
