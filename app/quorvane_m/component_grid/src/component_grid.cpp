/*
 * Shows the components of a device tree as a scrollable table with a toolbar, and turns taps on
 * cells into editor dialogs and device writes. The grid bloc publishes loading, failure, success
 * and filter states; applyGridState copies the grid into m_state and picks the page, and showTable
 * brings the model, the column widths and the headers in line with it. Two views draw the same
 * model, the smaller one laid over the left edge so that the first columns stay in place. The
 * value bloc is told which signals are in sight, and the values it loads go straight to the model.
 * The edits are coroutines that may outlive the widget, so after a wait they check a QPointer
 * before touching members; an edit of a selected row is carried on to the selected rows by m_bulk.
 */
#include "quorvane_m/component_grid/component_grid.h"

#include "quorvane_m/component_grid/grid_cells.h"
#include "quorvane_m/component_grid/grid_dialogs.h"
#include "quorvane_m/component_grid/grid_table_model.h"

#include <QDebug>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <qcoro/qcorosignal.h>
#include <quorvane_m/connection/opendaq_device_repository.h>
#include <quorvane_m/shell/app_localizations.h>
#include <quorvane_m/shell/error_handlers.h>
#include <quorvane_m/shell/text_helpers.h>
#include <quorvanem/bridge/daq_types.h>
#include <quorvanem/common/number_text.h>
#include <quorvanem/common/utf8.h>
#include <quorvanem/ui_kit/notice_host.h>
#include <quorvanem/ui_kit/theme.h>

namespace component_grid {

using shell::AppLocalizations;

namespace {

constexpr int kSelectionColumnWidth = 50;
constexpr int kRowHeight = 50;

// The label is held by address and read when the buttons are made, so the table does not depend on
// the texts being constructed before it at program start.
struct TagSegment
{
    ComponentTag tag;
    const QString* label;
};

// The order here is the order of the buttons on screen. refreshToolbar pairs entry i with
// m_segmentButtons[i], so both must be filled from this one list.
const std::array<TagSegment, 7> kSegments{{
    {ComponentTag::ai, &AppLocalizations::tagAi},
    {ComponentTag::can, &AppLocalizations::tagCan},
    {ComponentTag::nav, &AppLocalizations::tagNavigation},
    {ComponentTag::digitalOut, &AppLocalizations::tagDo},
    {ComponentTag::ao, &AppLocalizations::tagAo},
    {ComponentTag::cnt, &AppLocalizations::tagCnt},
    {ComponentTag::diPort, &AppLocalizations::tagDiPort},
}};

// Turns plain text into a JSON string literal, quotes and escapes included: the three characters
// abc come out as five. pickColor writes its colour in this form.
QString jsonStringText(const QString& text)
{
    return common::decodeUtf8(common::writeJson(common::Json(common::encodeUtf8(text))));
}

// The node is made from the id alone, so an editor holds nothing that points into the grid's own
// nodes, which a reload may replace while the dialog is open.
bridge::TreeNode editorNode(const QString& componentId)
{
    return bridge::TreeNode(componentId);
}

} // namespace

// Dims the table area and counts the rows of a bulk edit; touches go through.
class BulkOverlay final : public QWidget
{
public:
    explicit BulkOverlay(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("bulk_overlay"));
        hide();
    }
    // A total of 0 hides the overlay. No layout manages it, so its size is taken from the parent
    // on each call with a positive total, and the event filter calls again when the table is
    // resized. Raising it keeps it above the table and the pinned view.
    void setCount(int done, int total)
    {
        m_done = done;
        m_total = total;
        setVisible(total > 0);
        if (total > 0) {
            setGeometry(parentWidget()->rect());
            raise();
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), QColor(0, 0, 0, 110));
        const QPointF centre = rect().center();
        painter.setPen(QPen(ui_kit::colors::primary, 4));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The arc starts at 90 degrees, the top, and runs 270 degrees, which leaves the upper
        // right quarter open.
        painter.drawArc(QRectF(centre.x() - 18, centre.y() - 40, 36, 36), 90 * 16, 270 * 16);
        painter.setPen(ui_kit::colors::white);
        QFont font = painter.font();
        font.setPixelSize(18);
        painter.setFont(font);
        painter.drawText(QRectF(0, centre.y() + 4, width(), 30), Qt::AlignCenter,
                         QStringLiteral("%1 / %2").arg(m_done).arg(m_total));
    }

private:
    int m_done = 0;
    int m_total = 0;
};

// The repository is filled from m_deps and not from the parameter, which has been moved from by
// then. An empty componentId leaves the member set empty, which deviceText shows as "all".
ComponentGrid::ComponentGrid(ComponentGridDeps deps, QString componentId, bool isDisconnected,
                             bool isViewOnly, QWidget* parent)
    : QWidget(parent), m_deps(std::move(deps)), m_componentId(std::move(componentId)),
      m_isDisconnected(isDisconnected), m_isViewOnly(isViewOnly),
      m_repository(m_deps.devices.subDevices())
{
    setObjectName(QStringLiteral("component_grid"));
    common::OrderedSet<QString> members;
    if (!m_componentId.isEmpty())
        members.insert(m_componentId);
    m_valueBloc = new ComponentGridValueBloc(m_deps.calls, m_deps.catalogue, m_deps.clock, this);
    m_valueBloc->start();
    m_gridBloc = new ComponentGridBloc(m_deps.calls, m_deps.storage, m_repository, m_deps.devices,
                                       m_deps.clock, this);
    m_bulk = new GridBulkEdits(*this, m_deps.calls, m_deps.devices, this);
    // The screen has to stand before the listeners are added: their handlers use the table, the
    // model, the search field and the pages without checking for null.
    buildScreen();
    m_gridBloc->listen(this, [this](const ComponentGridState& state) { applyGridState(state); });
    // States other than a finished fetch are passed over, so the cells keep showing the last
    // values while a new fetch runs or after one fails.
    m_valueBloc->listen(this, [this](const ComponentGridValueState& state) {
        if (const auto* loaded = std::get_if<ComponentGridValueFetchLoadedState>(&state))
            m_model->setValues(loaded->values, loaded->stringValues);
    });
    // A lock change needs no reload. rebuildTable compares the new lock with the one the model was
    // built with and rebuilds the model when they differ.
    connect(&m_deps.devices, &connection::OpenDAQDeviceRepository::devicesLockedChanged, this,
            [this] { rebuildTable(); });
    // The ids are set before the load that uses them, and both listeners are already in place, so
    // the states of this first load reach the screen.
    m_gridBloc->setGlobalIds(members);
    shell::fireAndForget(m_gridBloc->load(ComponentTag::ai));
    // The factory may answer null, in which case the grid is not reloaded on component updates.
    // Otherwise each successful refetch loads the current tag again and puts the scroll position
    // back.
    m_componentWatch = m_deps.editors.makeComponentWatch(m_componentId);
    if (m_componentWatch)
        connect(m_componentWatch.get(), &ComponentWatch::updateSuccess, this,
                [this] { loadAgain(true); });
}

// The debounce timer goes first because its callback uses the search field and the grid bloc. The
// blocs are closed here, while the members their listeners work on still exist;
// updateValueVisibility also checks isClosed for a call that comes late.
ComponentGrid::~ComponentGrid()
{
    m_searchDebounce.reset();
    m_valueBloc->stop();
    m_valueBloc->close();
    m_componentWatch.reset();
    m_gridBloc->close();
}

void ComponentGrid::buildScreen()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The pages are addressed by number elsewhere: 0 is progress, 1 the failure text, 2 a blank
    // page and 3 the toolbar with the table. They must be added in this order.
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);

    auto* progressPage = new QWidget(m_pages);
    auto* progressLayout = new QVBoxLayout(progressPage);
    auto* progress = new QProgressBar(progressPage);
    progress->setObjectName(QStringLiteral("grid_progress"));
    // Minimum and maximum both 0 make Qt show a busy bar without a percentage.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedWidth(160);
    progressLayout->addWidget(progress, 0, Qt::AlignCenter);
    m_pages->addWidget(progressPage);

    m_failure = new QLabel(m_pages);
    m_failure->setObjectName(QStringLiteral("grid_failure"));
    m_failure->setWordWrap(true);
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setStyleSheet(QStringLiteral("background: %1; color: white; padding: 16px")
                                 .arg(ui_kit::colors::red.name()));
    m_pages->addWidget(m_failure);
    // The blank page, shown when a load succeeds but brings no rows or no visible columns.
    m_pages->addWidget(new QWidget(m_pages));

    m_main = new QWidget(m_pages);
    auto* mainLayout = new QVBoxLayout(m_main);
    mainLayout->setContentsMargins(8, 8, 8, 8);
    auto* toolbar = new QWidget(m_main);
    auto* bar = new QHBoxLayout(toolbar);
    bar->setContentsMargins(0, 0, 0, 0);
    m_deviceButton = new QPushButton(toolbar);
    m_deviceButton->setObjectName(QStringLiteral("device_chooser"));
    m_deviceButton->setFlat(true);
    m_deviceButton->setMinimumHeight(40);
    // Outside a device group there are no sub-devices to choose from, so the button then serves as
    // a plain label with the device's name.
    connect(m_deviceButton, &QPushButton::clicked, this, [this] {
        if (m_deps.devices.deviceGroupId())
            openDeviceDialog();
    });
    bar->addWidget(m_deviceButton);
    m_segments = new QWidget(toolbar);
    m_segments->setObjectName(QStringLiteral("segmented_button"));
    auto* segmentLayout = new QHBoxLayout(m_segments);
    segmentLayout->setContentsMargins(0, 0, 0, 0);
    segmentLayout->setSpacing(0);
    // One button per known tag, made once; a load only shows the tags present.
    for (const auto& segment : kSegments) {
        auto* button = new QPushButton(*segment.label, m_segments);
        button->setObjectName(QStringLiteral("segment_") + *segment.label);
        // A click flips the button's own check at once. The checks are brought back in line with
        // selectedTag by refreshToolbar when the table is next shown.
        button->setCheckable(true);
        button->setMinimumSize(64, 40);
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                           " padding: 0 14px; }"
                           "QPushButton:checked { background: %4; border-color: %4; }")
                .arg(ui_kit::colors::card.name(), ui_kit::colors::white.name(),
                     ui_kit::colors::divider.name(), ui_kit::colors::primary.name()));
        const ComponentTag tag = segment.tag;
        connect(button, &QPushButton::clicked, this, [this, tag] { chooseTag(tag); });
        segmentLayout->addWidget(button);
        button->hide();
        m_segmentButtons.push_back(button);
    }
    bar->addWidget(m_segments);
    m_search = new QLineEdit(toolbar);
    m_search->setObjectName(QStringLiteral("search_field"));
    m_search->setFixedWidth(230);
    m_search->setClearButtonEnabled(true);
    m_search->addAction(glyphIcon(QStringLiteral("search"), 20), QLineEdit::LeadingPosition);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Dropping the running timer on each change makes the filter wait for a pause in typing:
        // three quick letters lead to one filter call and not to three.
        m_searchDebounce.reset();
        if (text.isEmpty()) {
            // The clear icon filters at once.
            m_gridBloc->filter(std::nullopt);
            return;
        }
        // The text is read when the timer fires, not when it starts, and is passed in lower case.
        m_searchDebounce = m_deps.clock.startTimer(
            searchDebounceDuration, [this] { m_gridBloc->filter(m_search->text().toLower()); });
    });
    bar->addWidget(m_search);
    m_columnsButton = new QPushButton(QStringLiteral("tune"), toolbar);
    m_columnsButton->setObjectName(QStringLiteral("column_chooser"));
    m_columnsButton->setFont(ui_kit::iconFont(24));
    m_columnsButton->setFixedSize(80, 40);
    connect(m_columnsButton, &QPushButton::clicked, this, [this] { openColumnDialog(); });
    bar->addWidget(m_columnsButton);
    bar->addStretch(1);
    mainLayout->addWidget(toolbar);

    m_area = new QStackedWidget(m_main);
    auto* noData = new QLabel(AppLocalizations::noDataAvailable, m_area);
    noData->setAlignment(Qt::AlignCenter);
    m_area->addWidget(noData);
    m_tableBox = new QWidget(m_area);
    auto* boxLayout = new QVBoxLayout(m_tableBox);
    boxLayout->setContentsMargins(0, 0, 0, 0);

    GridModelInputs inputs;
    // The model gets addresses, not copies, so refresh sees changes of the selection and the
    // counters at once. Replacing the grid itself needs a rebuild, because the model also keeps
    // pointers to single cells.
    inputs.state = &m_state;
    inputs.repository = &m_repository;
    inputs.isConstCallable = [this](const bridge::NodeProperty& property) {
        return m_deps.editors.isConstCallable(property);
    };
    inputs.catalogue = m_deps.catalogue;
    m_model = new GridTableModel(std::move(inputs), this);
    // One delegate draws both views. A view does not take ownership of its delegate, so the grid
    // is its parent. Since edit triggers are off in both views, it never has to open an editor.
    auto* delegate = new GridCellDelegate(this);

    m_table = new QTableView(m_tableBox);
    m_table->setObjectName(QStringLiteral("table_view"));
    m_header = new GridHeaderView(m_table);
    m_table->setHorizontalHeader(m_header);
    m_table->setModel(m_model);
    m_table->setItemDelegate(delegate);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_table->verticalScrollBar()->setObjectName(QStringLiteral("vertical_scroll_bar"));
    m_table->horizontalScrollBar()->setObjectName(QStringLiteral("horizontal_scroll_bar"));
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setShowGrid(false);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QPalette tablePalette = m_table->palette();
    tablePalette.setColor(QPalette::Base, ui_kit::colors::background);
    m_table->setPalette(tablePalette);
    boxLayout->addWidget(m_table);

    // The pinned columns: a second view of the same model over the left edge,
    // with its own copy of the header row.
    m_pinned = new QTableView(m_table);
    m_pinned->setObjectName(QStringLiteral("pinned_view"));
    m_pinnedHeader = new GridHeaderView(m_pinned);
    m_pinned->setHorizontalHeader(m_pinnedHeader);
    m_pinned->setModel(m_model);
    m_pinned->setItemDelegate(delegate);
    m_pinned->verticalHeader()->hide();
    m_pinned->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_pinned->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_pinned->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_pinned->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pinned->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pinned->setSelectionMode(QAbstractItemView::NoSelection);
    m_pinned->setShowGrid(false);
    m_pinned->setFocusPolicy(Qt::NoFocus);
    m_pinned->setFrameShape(QFrame::NoFrame);
    m_pinned->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pinned->setPalette(tablePalette);
    m_pinned->setStyleSheet(QStringLiteral("QTableView { border-right: 1px solid #555; }"));
    // The bars drive each other, so the wheel works over the pinned columns too. This does not run
    // in circles, because valueChanged is sent just when the value really changes. Both views
    // scroll per pixel with equal row heights, so the same number means the same place.
    connect(m_table->verticalScrollBar(), &QScrollBar::valueChanged, m_pinned->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(m_pinned->verticalScrollBar(), &QScrollBar::valueChanged, m_table->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(m_table->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { updateValueVisibility(); });
    connect(m_table->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { updateValueVisibility(); });
    // Either header may be dragged or have its select-all box clicked. onSectionResized then
    // copies the width to the other view.
    for (auto* header : {m_header, m_pinnedHeader}) {
        connect(header, &GridHeaderView::sectionResized, this, &ComponentGrid::onSectionResized);
        connect(header, &GridHeaderView::selectAllToggled, this, [this] { toggleSelectAll(); });
    }
    // The pinned view covers the table's left edge, so a click there reaches m_pinned and one
    // further right reaches m_table. Both share the model, so row and column mean the same in
    // either case.
    for (auto* view : {m_table, m_pinned})
        connect(view, &QTableView::clicked, this, [this](const QModelIndex& index) {
            shell::fireAndForget(tapCell(index.row(), index.column()));
        });
    // The viewport is watched rather than the table, because its size is what the pinned view and
    // the visibility test depend on.
    m_table->viewport()->installEventFilter(this);
    m_overlay = new BulkOverlay(m_tableBox);
    m_area->addWidget(m_tableBox);
    mainLayout->addWidget(m_area, 1);
    m_pages->addWidget(m_main);
    m_pages->setCurrentIndex(0);
}

// The filter runs before the viewport has handled its own resize, so the visibility check waits
// for the next turn of the event loop, when the cells have their new places. The event is passed
// on, not swallowed.
bool ComponentGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table->viewport() && event->type() == QEvent::Resize) {
        placePinned();
        if (m_state.bulkTotal > 0)
            m_overlay->setCount(m_state.bulkDone, m_state.bulkTotal);
        QTimer::singleShot(0, this, [this] { updateValueVisibility(); });
    }
    return QWidget::eventFilter(watched, event);
}

// The selection column and the first two shown columns, or fewer when the model has fewer.
// placePinned, applyColumnWidths and updateValueVisibility must agree on this number.
int ComponentGrid::pinnedColumns() const
{
    return std::min(3, m_model->columnCount());
}

// A view-only grid counts as locked whatever the device says. Without a component id the lock of
// the root is asked for.
bool ComponentGrid::isLocked() const
{
    return m_isViewOnly ||
           m_deps.devices.isDeviceLocked(m_componentId.isEmpty() ? QStringLiteral("/quorvanem")
                                                                 : m_componentId);
}

QString ComponentGrid::deviceText() const
{
    if (!m_deps.devices.deviceGroupId()) {
        const auto device = m_deps.devices.device();
        return device ? device->deviceName.value_or(QString()) : QString();
    }
    const auto& chosen = m_repository.globalIds;
    if (chosen.empty())
        return AppLocalizations::all;
    // Only chosen ids that are among the sub-devices count. With two ids chosen and one of them
    // known the count is 1, so the text is not "many".
    int count = 0;
    for (auto it = m_repository.subDevices.cbegin(); it != m_repository.subDevices.cend(); ++it)
        if (chosen.contains(it.key()))
            ++count;
    if (count >= 2)
        return AppLocalizations::many;
    const QString first = *chosen.begin();
    if (m_repository.subDevices.contains(first))
        return m_repository.subDevices.value(first);
    // Reached when the first chosen id is no sub-device; the first sub-device's name is shown
    // then. The check for an empty map comes first because first() needs an entry.
    return m_repository.subDevices.isEmpty() ? QString() : m_repository.subDevices.first();
}

// The flag is compared with the model's own copy in rebuildTable, so setting the same value again
// costs a repaint and not a rebuild.
void ComponentGrid::setDisconnected(bool disconnected)
{
    m_isDisconnected = disconnected;
    rebuildTable();
}

void ComponentGrid::deviceComponentsLoaded()
{
    loadAgain(true);
}

void ComponentGrid::loadAgain(bool restoreScroll)
{
    // The wish to restore the scroll position is added to, never taken back here: a second load
    // asked for before the first is done must not lose it. It is cleared when a load succeeds, so
    // it also survives a failed one.
    m_restoreScroll = m_restoreScroll || restoreScroll;
    shell::fireAndForget(m_gridBloc->load(m_state.selectedTag));
}

void ComponentGrid::applyGridState(const ComponentGridState& state)
{
    if (std::holds_alternative<ComponentGridLoadLoadingState>(state)) {
        // The offsets are read while the old grid is still in the table; after the new one is in,
        // the bars no longer tell where the user was.
        m_savedHorizontalOffset = m_table->horizontalScrollBar()->value();
        m_savedVerticalOffset = m_table->verticalScrollBar()->value();
        m_pages->setCurrentIndex(0);
        return;
    }
    if (const auto* failure = std::get_if<ComponentGridLoadFailureState>(&state)) {
        m_failure->setText(failure->message);
        m_pages->setCurrentIndex(1);
        return;
    }
    if (std::holds_alternative<ComponentGridLoadSuccessState>(state)) {
        {
            // Without the blocker, clearing the field would send textChanged and start a filter
            // run, and so a further state, in the middle of handling this one.
            const QSignalBlocker block(m_search);
            m_search->clear();
        }
        // A filter still waiting from the old grid must not run on the new one.
        m_searchDebounce.reset();
        m_filtered = false;
        m_state.selectedRowIds.clear();
        // The shown grid is a copy. A filter later replaces this copy alone, while the repository
        // keeps the whole grid.
        m_state.dataGrid = m_repository.dataGrid;
        if (m_restoreScroll) {
            m_restoreScroll = false;
            const int horizontal = m_savedHorizontalOffset;
            const int vertical = m_savedVerticalOffset;
            // The bars get their new ranges when the views have laid out the new rows, so the
            // values are set one event loop turn later; set now, they would be cut to the old
            // range. They are captured by value because another loading state could overwrite the
            // members before then.
            QTimer::singleShot(0, this, [this, horizontal, vertical] {
                m_table->verticalScrollBar()->setValue(vertical);
                m_table->horizontalScrollBar()->setValue(horizontal);
            });
        }
        // The model keeps places in the grid: it follows every new grid,
        // also one that is not shown.
        if (m_state.dataGrid.rows.empty() || m_state.dataGrid.visibleHeaders.empty())
            m_model->rebuild(isLocked(), m_isDisconnected);
        if (m_state.dataGrid.rows.empty()) {
            qDebug() << "number of rows must be greater than 0";
            m_pages->setCurrentIndex(2);
            return;
        }
        if (m_state.dataGrid.visibleHeaders.empty()) {
            qDebug() << "number of columns must be greater than 0!";
            m_pages->setCurrentIndex(2);
            return;
        }
        // This must come before showTable, whose toolbar text is taken from the sub-devices.
        if (m_deps.devices.deviceGroupId())
            m_repository.subDevices = m_deps.devices.subDevices();
        showTable();
        return;
    }
    if (const auto* filtered = std::get_if<ComponentGridFullTextFilterState>(&state)) {
        // The selection is dropped with each filter result, so a bulk edit cannot reach rows that
        // the filter has hidden.
        m_state.selectedRowIds.clear();
        m_state.dataGrid = filtered->dataGrid;
        // openColumnDialog reads this flag to know whether the shown grid is a filter result. An
        // empty search gives back an unfiltered grid, so the flag is false then.
        m_filtered = m_search->text().size() > 0;
        showTable();
    }
}

// The rebuild comes before the widths, which ask the model for its column count and names. A grid
// without nodes shows the "no data" label, index 0 of m_area, in place of the table. The
// visibility check waits one event loop turn until the cells have been laid out.
void ComponentGrid::showTable()
{
    m_pages->setCurrentIndex(3);
    refreshToolbar();
    m_area->setCurrentIndex(m_state.dataGrid.nodes.empty() ? 0 : 1);
    m_model->rebuild(isLocked(), m_isDisconnected);
    applyColumnWidths();
    m_overlay->setCount(m_state.bulkDone, m_state.bulkTotal);
    const int selected = int(m_state.selectedRowIds.size());
    const auto check = headerCheck(selected, int(m_state.dataGrid.rows.size()));
    // The numbers are those of Qt::CheckState: 0 unchecked, 1 partly checked, 2 checked. With 3 of
    // 10 rows selected the header is meant to show the partial state.
    for (auto* header : {m_header, m_pinnedHeader})
        header->setSelectionCheck(check == HeaderCheck::checked   ? 2
                                  : check == HeaderCheck::partial ? 1
                                                                  : 0);
    QTimer::singleShot(0, this, [this] { updateValueVisibility(); });
}

void ComponentGrid::refreshToolbar()
{
    m_deviceButton->setText(deviceText());
    // The whole row of segments goes when the repository has no tags; otherwise just the buttons
    // of the tags present are shown.
    m_segments->setVisible(!m_repository.tags.empty());
    for (std::size_t i = 0; i < kSegments.size(); ++i) {
        const ComponentTag tag = kSegments[i].tag;
        auto* button = m_segmentButtons[i];
        button->setVisible(std::find(m_repository.tags.begin(), m_repository.tags.end(), tag) !=
                           m_repository.tags.end());
        button->setChecked(tag == m_state.selectedTag);
    }
}

void ComponentGrid::applyColumnWidths()
{
    // While this flag is set, onSectionResized returns at once. Otherwise each resize made here
    // would be taken for a drag by the user, written back to the grid and saved.
    m_applyingWidths = true;
    const int columns = m_model->columnCount();
    const int pinned = pinnedColumns();
    for (auto* view : {m_table, m_pinned}) {
        auto* header = view->horizontalHeader();
        for (int c = 0; c < columns; ++c) {
            int width = kSelectionColumnWidth;
            if (c >= 1) {
                // Column 0 keeps the fixed selection width. A shown column without a header entry
                // gets 150, the same default that onSectionResized and dragColumnBy use; a stored
                // width of 149.6 is rounded to 150.
                const int index = m_state.dataGrid.getHeaderIndex(m_model->columnName(c));
                width = index >= 0
                            ? int(std::lround(m_state.dataGrid.headers[std::size_t(index)].width))
                            : 150;
            }
            header->resizeSection(c, width);
            // The selection column and the first shown column cannot be dragged; from column 2 on
            // they can. dragColumnBy keeps to the same limit.
            header->setSectionResizeMode(c, c <= 1 ? QHeaderView::Fixed : QHeaderView::Interactive);
        }
        // The second view has the full model, so the columns beyond the pinned ones are hidden in
        // it. Hiding can report a resize as well and therefore stays inside the guarded part.
        if (view == m_pinned)
            for (int c = 0; c < columns; ++c)
                m_pinned->setColumnHidden(c, c >= pinned);
    }
    m_applyingWidths = false;
    placePinned();
}

// Fits the pinned view over the table's left edge: widths of 50, 150 and 200 make it 400 wide. It
// starts inside the table's frame and is as high as header and viewport together, which leaves the
// horizontal scroll bar free. Its scroll value is copied again because a new height changes the
// bar's range.
void ComponentGrid::placePinned()
{
    int width = 0;
    for (int c = 0; c < pinnedColumns(); ++c)
        width += m_table->columnWidth(c);
    const int frame = m_table->frameWidth();
    m_pinned->setGeometry(frame, frame, width,
                          m_table->viewport()->height() + m_table->horizontalHeader()->height());
    m_pinned->verticalScrollBar()->setValue(m_table->verticalScrollBar()->value());
    m_pinned->setVisible(m_model->columnCount() > 0);
}

// Runs for drags in either view. Resizes made by the grid itself and those of the selection column
// are left out.
void ComponentGrid::onSectionResized(int logical, int, int newSize)
{
    if (m_applyingWidths || logical < 1)
        return;
    const QString name = m_model->columnName(logical);
    const double width = clampColumnWidth(newSize);
    // After a filter the shown grid is a separate copy, so the width goes into both grids: into
    // one to be seen now, into the other to last beyond the filter. A column without a header
    // entry gets one first, so that there is something to hold the width.
    for (DataGrid* grid : {&m_state.dataGrid, &m_repository.dataGrid}) {
        int index = grid->getHeaderIndex(name);
        if (index < 0) {
            grid->headers.push_back({name, 150.0, true, true});
            index = int(grid->headers.size()) - 1;
        }
        grid->headers[std::size_t(index)] = grid->headers[std::size_t(index)].copyWith(width);
    }
    m_gridBloc->save();
    // The dragged view may be beyond the allowed width and the other view still has the old one,
    // so both are set to the clamped width. The guard keeps these resizes from coming back into
    // this method.
    m_applyingWidths = true;
    for (auto* view : {m_table, m_pinned})
        if (view->columnWidth(logical) != int(width))
            view->horizontalHeader()->resizeSection(logical, int(width));
    m_applyingWidths = false;
    placePinned();
    updateValueVisibility();
}

void ComponentGrid::dragColumnBy(int column, double delta)
{
    if (column < 2)
        return;
    const QString name = m_model->columnName(column);
    const int index = m_state.dataGrid.getHeaderIndex(name);
    const double old = index >= 0 ? m_state.dataGrid.headers[std::size_t(index)].width : 150.0;
    // Resizing the header section sends sectionResized, and onSectionResized then stores, saves
    // and mirrors the width. From 150 a delta of 30 asks for 180, as far as the clamp allows it.
    m_table->horizontalHeader()->resizeSection(column,
                                               int(std::lround(clampColumnWidth(old + delta))));
}

void ComponentGrid::chooseTag(ComponentTag tag)
{
    m_state.selectedTag = tag;
    m_valueBloc->stop();
    m_valueBloc->start();
    // This belongs to the restart above: a key left in the map would make updateValueVisibility
    // take the cell as already followed and not call addSignal for it again.
    m_trackedCells.clear();
    shell::fireAndForget(m_gridBloc->load(tag));
}

void ComponentGrid::setSearchText(const QString& text)
{
    m_search->setText(text);
}

void ComponentGrid::rebuildTable()
{
    m_overlay->setCount(m_state.bulkDone, m_state.bulkTotal);
    // The blank page gives way to the main page, but a running load or a failure message stays in
    // view; beyond the overlay nothing is updated in those two cases.
    if (m_pages->currentIndex() == 2)
        m_pages->setCurrentIndex(3);
    if (m_pages->currentIndex() != 3)
        return;
    // The model was built for one lock and connection state. When either differs it is rebuilt and
    // the widths are applied again; otherwise a repaint is enough, which keeps a tap on a
    // selection box cheap.
    const bool locked = isLocked();
    if (locked != m_model->locked() || m_isDisconnected != m_model->disconnected())
        m_model->rebuild(locked, m_isDisconnected), applyColumnWidths();
    else
        m_model->refresh();
    const auto check =
        headerCheck(int(m_state.selectedRowIds.size()), int(m_state.dataGrid.rows.size()));
    for (auto* header : {m_header, m_pinnedHeader})
        header->setSelectionCheck(check == HeaderCheck::checked   ? 2
                                  : check == HeaderCheck::partial ? 1
                                                                  : 0);
}

// Unlike loadAgain, this does not ask for the scroll position to be restored; a request already
// noted in m_restoreScroll still counts.
void ComponentGrid::reloadGrid()
{
    shell::fireAndForget(m_gridBloc->load(m_state.selectedTag));
}

void ComponentGrid::showErrorNotice(const QString& text)
{
    ui_kit::NoticeHost::of(this)->show(text, ui_kit::NoticeColor::red);
}

bool ComponentGrid::rowSelected(const QString& key) const
{
    return m_state.selectedRowIds.contains(key);
}

// A partial selection is completed, and a full one is cleared: 3 of 10 rows become 10, and 10
// become none. The rows are those of the shown grid, so with a filter on, the hidden rows stay
// unselected.
void ComponentGrid::toggleSelectAll()
{
    const auto& rows = m_state.dataGrid.rows;
    const bool all = int(m_state.selectedRowIds.size()) == int(rows.size());
    m_state.selectedRowIds.clear();
    if (!all)
        for (const auto& row : rows)
            m_state.selectedRowIds.insert(rowKey(row));
    rebuildTable();
}

void ComponentGrid::updateValueVisibility()
{
    // Calls from zero-length timers may arrive after the bloc was closed or another page came up.
    // Cell rectangles would mean nothing then, so the tracked cells stay as they are.
    if (m_valueBloc->isClosed() || m_pages->currentIndex() != 3 || m_area->currentIndex() != 1)
        return;
    const int pinned = pinnedColumns();
    int pinnedWidth = 0;
    for (int c = 0; c < pinned; ++c)
        pinnedWidth += m_table->columnWidth(c);
    const QRect viewport = m_table->viewport()->rect();
    // The strip under the pinned view does not count as visible. With 400 pixels pinned in a
    // viewport of 1000, the scrolled columns have x from 400 on and a width of 600. The width
    // never goes below 0, even when the pinned columns are wider than the viewport.
    const QRect scrolled(pinnedWidth, 0, std::max(0, viewport.width() - pinnedWidth),
                         viewport.height());
    const QString tagText = componentTagText(m_state.selectedTag);
    for (const auto& [row, column] : m_model->valueCells()) {
        const auto* info = m_model->valueInfo(row, column);
        if (!info || info->signalIds.isEmpty())
            continue;
        const QModelIndex index = m_model->index(row, column);
        QRect cell;
        QRect visible;
        if (column < pinned) {
            cell = m_pinned->visualRect(index);
            visible = cell.intersected(m_pinned->viewport()->rect());
        } else {
            cell = m_table->visualRect(index);
            visible = cell.intersected(scrolled);
        }
        const double area = double(cell.width()) * cell.height();
        // A cell with no area, such as one without a place in the view, counts as not visible and
        // avoids a division by zero.
        const double fraction = area > 0 ? double(visible.width()) * visible.height() / area : 0.0;
        const auto* rowCells = m_model->rowAt(row);
        // The key names the tag, the row and the place in the table: row 2, column 3 ends in
        // "_row_3_2", since rows count from 1 and the selection column is left out.
        const QString key = tagText + QLatin1Char('_') +
                            (rowCells ? rowKey(*rowCells) : QString()) + QStringLiteral("_row_") +
                            QString::number(row + 1) + QLatin1Char('_') +
                            QString::number(column - 1);
        const QString& signal = info->signalIds.first();
        // A cell is followed once it is wholly in sight and let go when less than a hundredth of
        // it is left. In between nothing changes, so small scroll moves do not switch signals on
        // and off: a cell 100 wide with 40 in sight has 0.4 and stays as it was.
        if (fraction >= 1.0 && !m_trackedCells.contains(key)) {
            m_trackedCells.insert(key, signal);
            m_valueBloc->addSignal(signal);
        } else if (fraction < 0.01 && m_trackedCells.contains(key)) {
            m_trackedCells.remove(key);
            m_valueBloc->removeSignal(signal);
        }
    }
}

// Handles a click from either view. The selection column toggles the row; the other cells act by
// the kind the model gives them, and dimmed cells do nothing.
QCoro::Task<> ComponentGrid::tapCell(int row, int column)
{
    const QModelIndex index = m_model->index(row, column);
    const auto* rowCells = m_model->rowAt(row);
    if (!index.isValid() || !rowCells)
        co_return;
    const QString key = rowKey(*rowCells);
    if (column == 0) {
        if (rowSelected(key))
            m_state.selectedRowIds.erase(key);
        else
            m_state.selectedRowIds.insert(key);
        rebuildTable();
        co_return;
    }
    const auto* found = m_model->cellAt(index);
    if (!found || m_model->data(index, DimmedRole).toBool())
        co_return;
    // The cell is copied because the pointer leads into the grid, which a reload may replace
    // during one of the waits below.
    const DataGridCell cell = *found;
    const QString columnName = m_model->columnName(column);
    const auto kind = CellKind(m_model->data(index, KindRole).toInt());
    // The widget may be deleted while an editor or a device call is pending. The pointer is then
    // null, and the code after the wait must not use members.
    QPointer<ComponentGrid> self(this);
    switch (kind) {
    case CellKind::setup:
        // The selection is dropped before the component's page opens. The row key serves as the
        // component id here.
        if (!m_state.selectedRowIds.empty()) {
            m_state.selectedRowIds.clear();
            rebuildTable();
        }
        m_deps.editors.openComponentPage(this, key);
        break;
    case CellKind::propertyObject:
        m_deps.editors.openComponentPage(this, cell.componentId);
        break;
    case CellKind::propertySwitch: {
        if (!m_model->data(index, EnabledRole).toBool())
            break;
        const auto* property = static_cast<const bridge::NodeProperty*>(cell.item.get());
        // Anything but the text "true" counts as off, so a tap on an empty value writes "true".
        const bool value = property->value != QStringLiteral("true");
        GridDeviceCalls& calls = m_deps.calls;
        const QString target = relativeId(cell.componentId);
        const QString text = value ? QStringLiteral("true") : QStringLiteral("false");
        co_await calls.setProperty(target, property->name, text);
        // The tapped row is written first. The bulk edit follows only if that row is itself
        // selected; a tap on an unselected row leaves the selection alone.
        if (self && rowSelected(key))
            co_await m_bulk->applyBoolPropertyToSelectedRows(columnName, value);
        break;
    }
    case CellKind::propertyCallable: {
        if (!m_model->data(index, EnabledRole).toBool())
            break;
        // Copied, since running the callable may wait for a dialog while the grid is reloaded.
        const auto property = *static_cast<const bridge::NodeProperty*>(cell.item.get());
        co_await runCallableCell(cell.componentId, property);
        break;
    }
    case CellKind::propertyColor:
        if (!m_model->propertyReadOnly(*static_cast<const bridge::NodeProperty*>(cell.item.get())))
            co_await pickColor(columnName, key, cell);
        break;
    case CellKind::propertyText:
        if (!m_model->propertyReadOnly(*static_cast<const bridge::NodeProperty*>(cell.item.get())))
            co_await editProperty(columnName, key, cell);
        break;
    case CellKind::attributeSwitch:
        if (m_model->data(index, EnabledRole).toBool())
            co_await toggleActive(columnName, key,
                                  *static_cast<const bridge::NodeAttribute*>(cell.item.get()));
        break;
    case CellKind::attributeText: {
        const auto attribute = *static_cast<const bridge::NodeAttribute*>(cell.item.get());
        // The "tags" attribute is shown as text but cannot be edited, whatever the lock says.
        if (attribute.attributeName != QStringLiteral("tags") && !isLocked())
            co_await editAttribute(columnName, key, attribute);
        break;
    }
    case CellKind::valueView: {
        const auto* info = m_model->valueInfo(row, column);
        m_deps.editors.showCallableResultDialog(
            this, info ? info->signalName : QString(),
            m_model->liveString(row, column).value_or(QString()));
        break;
    }
    case CellKind::inputConnected:
    case CellKind::inputEmpty:
        co_await editInputPort(cell);
        break;
    default:
        break;
    }
}

// The parameters are taken by value so that they live in the coroutine's frame across the waits;
// the property reference below stays valid through the copied cell. The editor has already written
// the tapped row, so what is left is to carry the value to the selected rows or to reload.
QCoro::Task<> ComponentGrid::editProperty(QString columnName, QString key, DataGridCell cell)
{
    QPointer<ComponentGrid> self(this);
    const auto& property = *static_cast<const bridge::NodeProperty*>(cell.item.get());
    EditorTarget target{this, property, editorNode(cell.componentId),
                        propertySuggestions(property)};
    GridEditors& editors = m_deps.editors;
    const QString& type = property.valueType;
    std::optional<QString> written;
    // Set for int and float: after an accepted value on an unselected row the grid is loaded
    // again. Struct, list and dict values do not ask for this.
    bool reloadWhenSingle = false;
    if (type == QStringLiteral("int")) {
        const auto value = co_await editors.intDialog(target);
        if (value)
            written = QString::number(*value);
        reloadWhenSingle = true;
    } else if (type == QStringLiteral("float")) {
        const auto value = co_await editors.floatDialog(target);
        if (value)
            written = QString::fromStdString(common::numberText(*value));
        reloadWhenSingle = true;
    } else if (type == QStringLiteral("struct") || type == QStringLiteral("list") ||
               type == QStringLiteral("dict")) {
        std::optional<common::Json> value;
        if (type == QStringLiteral("struct"))
            value = co_await editors.structDialog(target);
        else if (type == QStringLiteral("list"))
            value = co_await editors.listDialog(target);
        else
            value = co_await editors.dictDialog(target);
        // The bulk edit takes text for these kinds, so the accepted object is written out as JSON.
        if (value)
            written = common::decodeUtf8(common::writeJson(*value));
    } else if (type == QStringLiteral("string")) {
        // Strings go their own way because the bulk edit needs the auto-increment flag as well.
        // The box is offered as soon as some row is selected, even if the edited one is not.
        const bool offerIncrement = !m_state.selectedRowIds.empty();
        const auto value = co_await editors.stringDialog(target, offerIncrement);
        if (value && self && rowSelected(key))
            co_await m_bulk->applyStringPropertyToSelectedRows(columnName, value->first,
                                                               value->second);
        co_return;
    } else {
        co_return;
    }
    // No value means the dialog was cancelled or the device refused, and then there is nothing to
    // spread.
    if (!self || !written)
        co_return;
    if (rowSelected(key))
        co_await m_bulk->applyPropertyToSelectedRows(columnName, key, *written);
    else if (reloadWhenSingle)
        reloadGrid();
}

// The property's value is JSON describing the callable, read here just to count its arguments.
// With arguments the editor asks, runs and reports by itself; without them the call is made
// directly and the result is reported here.
QCoro::Task<> ComponentGrid::runCallableCell(QString componentId, bridge::NodeProperty property)
{
    QPointer<ComponentGrid> self(this);
    const bool function = property.valueType == QStringLiteral("func");
    std::size_t arguments = 0;
    try {
        const auto object = common::parseJson(common::encodeUtf8(property.value));
        // Both branches are converted to the common base pointer, as the conditional operator
        // needs one type for the two.
        const std::shared_ptr<const bridge::DaqCallable> callable =
            function
                ? std::shared_ptr<const bridge::DaqCallable>(bridge::DaqFunction::fromMap(object))
                : std::shared_ptr<const bridge::DaqCallable>(bridge::DaqProcedure::fromMap(object));
        if (callable && callable->callableInfo())
            arguments = callable->callableInfo()->arguments().size();
    } catch (const std::exception&) {
        // A description that cannot be read is treated like one without arguments, so the callable
        // is still run directly.
        arguments = 0;
    }
    GridEditors& editors = m_deps.editors;
    GridDeviceCalls& calls = m_deps.calls;
    EditorTarget target{this, property, editorNode(componentId), {}};
    if (arguments > 0) {
        if (function)
            co_await editors.funcDialog(target);
        else
            co_await editors.procDialog(target);
        co_return;
    }
    const QString id = relativeId(componentId);
    const QString noArguments;
    const connection::PropertyWriteResult result =
        function ? co_await calls.runFunction(id, property.name, noArguments)
                 : co_await calls.runProcedure(id, property.name, noArguments);
    if (!self)
        co_return;
    // A function shows the returned value under its title, a procedure has none and shows a green
    // notice. A failed call of either kind gives the orange one.
    if (const auto* ok = std::get_if<connection::PropertyWriteOk>(&result)) {
        if (function)
            editors.showCallableResult(this, shell::convertPascalCase(property.name),
                                       ok->value.toString());
        else
            ui_kit::NoticeHost::of(this)->show(AppLocalizations::procedureExecutedSuccessfully,
                                               ui_kit::NoticeColor::green);
    } else {
        ui_kit::NoticeHost::of(this)->show(AppLocalizations::error, ui_kit::NoticeColor::orange);
    }
}

QCoro::Task<> ComponentGrid::pickColor(QString columnName, QString key, DataGridCell cell)
{
    QPointer<ComponentGrid> self(this);
    const auto& property = *static_cast<const bridge::NodeProperty*>(cell.item.get());
    const QString name = property.name;
    const QColor initial = colorFromText(property.value).value_or(QColor(Qt::black));
    // The picker reports each colour through the callback and answers only the auto-increment
    // flag, so the last colour is kept here. Shared ownership keeps the colour alive as long as
    // either the callback or this coroutine still needs it.
    auto chosen = std::make_shared<QColor>(initial);
    GridEditors& editors = m_deps.editors;
    GridDeviceCalls& calls = m_deps.calls;
    std::function<void(QColor)> changed = [chosen](QColor color) {
        *chosen = color;
    };
    const bool offerIncrement = !m_state.selectedRowIds.empty();
    const auto confirmed = co_await editors.colorPicker(this, initial, changed, offerIncrement);
    // Nothing is written to the device while colours are tried out. Cancelling ends here, before
    // the one write below.
    if (!confirmed || !self)
        co_return;
    const QString target = relativeId(cell.componentId);
    const QString json = jsonStringText(colorText(*chosen));
    co_await calls.setProperty(target, name, json);
    if (self && rowSelected(key))
        co_await m_bulk->applyColorToSelectedRows(columnName, key, *chosen, *confirmed);
}

QCoro::Task<> ComponentGrid::toggleActive(QString columnName, QString key,
                                          bridge::NodeAttribute attribute)
{
    QPointer<ComponentGrid> self(this);
    // A value that is not a bool counts as off, so the toggle turns it on.
    const bool value = !(std::get_if<bool>(&attribute.value) && std::get<bool>(attribute.value));
    if (rowSelected(key)) {
        // The bulk edit gets a way to ask whether the grid still exists, without holding a plain
        // pointer to it.
        std::function<bool()> cellShown = [self] {
            return !self.isNull();
        };
        co_await m_bulk->applyActiveToSelectedRows(columnName, attribute.attributeName, value,
                                                   cellShown);
        co_return;
    }
    const auto* node = nodeOfAttribute(m_state.dataGrid, attribute.globalId);
    if (!node)
        co_return;
    const QString globalId = node->globalId;
    // The id marks the node as waiting, and the redraw shows it before the write starts. The id is
    // copied because the node pointer leads into the grid, which may be replaced during the waits.
    m_state.pendingNodeIds.insert(globalId);
    rebuildTable();
    GridDeviceCalls& calls = m_deps.calls;
    // Both references are taken before the first wait. The sleep comes before the check of self,
    // so it must not reach the clock through a widget that may be gone.
    common::Clock& clock = m_deps.clock;
    const QString target = relativeId(globalId);
    // Attributes are written with a capital letter, unlike the "true" and "false" of the bool
    // properties in tapCell.
    const QString text = value ? QStringLiteral("True") : QStringLiteral("False");
    co_await calls.setAttribute(target, attribute.attributeName, text);
    // The cell stays pending for half a second after the write has returned, and then the mark is
    // removed and the cell redrawn.
    const std::chrono::milliseconds settle(500);
    co_await clock.sleep(settle);
    if (!self)
        co_return;
    m_state.pendingNodeIds.remove(globalId);
    rebuildTable();
}

QCoro::Task<> ComponentGrid::editAttribute(QString columnName, QString key,
                                           bridge::NodeAttribute attribute)
{
    QPointer<ComponentGrid> self(this);
    const auto* node = nodeOfAttribute(m_state.dataGrid, attribute.globalId);
    if (!node)
        co_return;
    // A value that is not text opens the editor with an empty field.
    const QString current =
        std::get_if<QString>(&attribute.value) ? std::get<QString>(attribute.value) : QString();
    const auto result = co_await m_deps.editors.attributeStringDialog(
        this, attribute.attributeName, current, *node, !m_state.selectedRowIds.empty());
    // The editor has written the attribute of this row itself; what remains is the bulk edit, with
    // the text and the auto-increment flag it answered.
    if (result && self && rowSelected(key))
        co_await m_bulk->applyStringAttributeToSelectedRows(columnName, attribute.attributeName,
                                                            result->first, result->second);
}

QCoro::Task<> ComponentGrid::editInputPort(DataGridCell cell)
{
    QPointer<ComponentGrid> self(this);
    GridDeviceCalls& calls = m_deps.calls;
    const auto& input = *static_cast<const bridge::NodeInputSignal*>(cell.item.get());
    // A connected port offers to remove its connection, named after its first signal. An
    // unconnected one goes on to the signal choice below.
    if (!input.connectedSignals.empty()) {
        // Deleted after the answer: a dialog deleted on close would take the
        // connection to its finished signal with it before the wait resumes.
        auto* dialog = new QDialog(this);
        dialog->setObjectName(QStringLiteral("remove_input_port_dialog"));
        auto* layout = new QVBoxLayout(dialog);
        layout->addWidget(new QLabel(
            AppLocalizations::removeInputPort(input.connectedSignals.front().name), dialog));
        auto* buttons = new QDialogButtonBox(dialog);
        auto* ok = buttons->addButton(AppLocalizations::ok, QDialogButtonBox::AcceptRole);
        auto* cancel = buttons->addButton(AppLocalizations::cancel, QDialogButtonBox::RejectRole);
        connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
        connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        layout->addWidget(buttons);
        // open() returns at once, and the coroutine waits for finished instead of running a nested
        // event loop as exec() would.
        dialog->open();
        // The dialog is a child of the grid and goes away with it, so after the wait it may be
        // deleted already.
        QPointer<QDialog> asked(dialog);
        const int answer = co_await qCoro(dialog, &QDialog::finished);
        if (asked)
            asked->deleteLater();
        if (self && answer == QDialog::Accepted)
            co_await calls.removeInputPort(0, cell.componentId);
        co_return;
    }
    const auto chosen = co_await m_deps.editors.chooseSignal(this);
    // Leaving the signals page or choosing nothing keeps the port unconnected.
    if (!self || !chosen || chosen->empty())
        co_return;
    // The catalogue id: the bridge finds it below the root as it is.
    const QString signalId = QString::fromStdString(chosen->front().id);
    co_await calls.assignInputPort(0, cell.componentId, signalId);
}

void ComponentGrid::openColumnDialog()
{
    auto* dialog = new ColumnDialog(m_state.dataGrid, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        // With WA_DeleteOnClose the dialog is deleted later through the event loop, so its result
        // can still be read in this handler.
        const QStringList chosen = dialog->result();
        // The choice goes into the repository's grid, which outlasts a filter. The shown grid
        // takes it over at once when no filter is on.
        auto& visible = m_repository.dataGrid.visibleHeaders;
        visible.clear();
        for (const auto& name : chosen)
            visible.insert(name);
        if (!m_filtered)
            m_state.dataGrid.visibleHeaders = visible;
        m_gridBloc->save();
        showTable();
    });
    dialog->open();
}

void ComponentGrid::openDeviceDialog()
{
    auto* dialog = new DeviceDialog(
        m_repository.subDevices,
        QStringList(m_repository.globalIds.begin(), m_repository.globalIds.end()), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        common::OrderedSet<QString> ids;
        for (const auto& id : dialog->result())
            ids.insert(id);
        // The new ids must be set before the load starts. An empty choice gives an empty set,
        // which the toolbar shows as "all".
        m_gridBloc->setGlobalIds(ids);
        shell::fireAndForget(m_gridBloc->load(m_state.dataGrid.tag));
    });
    dialog->open();
}

} // namespace component_grid
