/*
 * Shows a device's component status as a tile with warning and error counts, and as a filterable
 * tree card that a page can host. Tile and card each hand a fetch coroutine to a StatusReader,
 * which runs it at the start and again after tree changes, one run at a time. The tile reduces the
 * subtree it reads to counts and redraws its pills. The card keeps the subtree in m_root, derives
 * m_rows from it under the current filters and rebuilds its content from those rows. Folded ids
 * live in m_collapsed and must be saved there before m_rows is replaced.
 */
#include "quorvane_m/component/component_status.h"

#include "page_title_bar.h"
#include "quorvane_m/component/device_components_bloc.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvanem/bridge/opendaq_flutter.h"
#include "quorvanem/bridge/value_name.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/fitting_label.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "quorvanem/ui_kit/theme.h"
#include "quorvanem/ui_kit/title_card.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace component {

namespace {

using Texts = shell::AppLocalizations;

// fromRgba reads the value as alpha, red, green, blue and keeps the alpha. kFaint has alpha 0x61,
// 97 of 255, so it is white at about 38 percent opacity.
const QColor kAmber = QColor::fromRgba(0xFFFFC107);
const QColor kFaint = QColor::fromRgba(0x61FFFFFF);

// Error handler for detached tasks: nobody awaits them, so an exception would have no other
// receiver.
void logStatusErrors(const std::exception_ptr& error)
{
    shell::logError(error);
}

QLabel* statusIcon(const QString& name, const QColor& color, int size)
{
    auto* icon = new QLabel(name);
    icon->setFont(ui_kit::iconFont(size));
    // HexArgb carries the alpha into the stylesheet. The plain name() gives only red, green and
    // blue and would draw kFaint as full white.
    icon->setStyleSheet(
        QStringLiteral("color: %1; background: transparent").arg(color.name(QColor::HexArgb)));
    return icon;
}

// Values are compared exactly, and whatever is neither Ok nor Warning is treated as an error.
// statusMark, countStatuses and statusPassesFilter split the values in the same way; change them
// together, or icons, colours, counts and filters will disagree.
QColor statusColour(const QString& value)
{
    if (value == QLatin1String("Ok"))
        return ui_kit::colors::green;
    if (value == QLatin1String("Warning"))
        return kAmber;
    return ui_kit::colors::red;
}

QLabel* statusMark(const QString& value)
{
    const QString name = value == QLatin1String("Ok")        ? QStringLiteral("check_circle")
                         : value == QLatin1String("Warning") ? QStringLiteral("warning")
                                                             : QStringLiteral("error");
    auto* icon = statusIcon(name, statusColour(value), 18);
    // The object name carries the value, as in StatusMark:Warning, so a mark can be looked up by
    // its status.
    icon->setObjectName(QStringLiteral("StatusMark:") + value);
    return icon;
}

// The corner radius of 9 is half the fixed height of 18, which makes the ends half circles, so the
// two numbers belong together. The minimum width keeps a one-digit pill from being narrower than
// it is high.
QLabel* countPill(int count, const QColor& background, const QColor& text)
{
    auto* pill = new QLabel(QString::number(count));
    pill->setAlignment(Qt::AlignCenter);
    pill->setFixedHeight(18);
    pill->setMinimumWidth(18);
    pill->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 9px; padding: 0 "
                                       "5px; font-size: 11px; font-weight: bold")
                            .arg(background.name(), text.name()));
    return pill;
}

// A round progress mark.
class Spinner : public QWidget
{
public:
    explicit Spinner(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(36, 36); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ui_kit::colors::primary, 4));
        // Qt measures arcs in sixteenths of a degree, counterclockwise from three o'clock. The arc
        // starts at the top and runs 270 degrees clockwise to nine o'clock. The inset of 3 leaves
        // room for the pen, of whose 4 pixels 2 lie outside the arc.
        painter.drawArc(rect().adjusted(3, 3, -3, -3), 90 * 16, -270 * 16);
    }
};

// The right-pointing mark, turned down while its row is expanded.
class Expander : public QWidget
{
public:
    Expander(bool expanded, std::function<void()> onTap)
        : m_expanded(expanded), m_onTap(std::move(onTap))
    {
        setObjectName("StatusRowExpander");
        setFixedSize(24, 24);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont font = painter.font();
        font.setPixelSize(12);
        painter.setFont(font);
        painter.setPen(kFaint);
        // With the origin in the centre, rotate turns the mark in place. The text rectangle runs
        // from -12 to 12 for the same reason.
        painter.translate(width() / 2.0, height() / 2.0);
        if (m_expanded)
            painter.rotate(90);
        painter.drawText(QRectF(-12, -12, 24, 24), Qt::AlignCenter, QString(QChar(0x25BA)));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Accepting the release keeps it from travelling on to the TapRow underneath, which would
        // open the component's page in addition to folding the row.
        event->accept();
        if (m_onTap)
            m_onTap();
    }
    // QWidget ignores a press by default, and an ignored press is passed to the parent widget.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

private:
    // Fixed for the life of the widget. A toggle becomes visible when the card redraws and makes a
    // new Expander.
    bool m_expanded;
    std::function<void()> m_onTap;
};

// A row that reacts to a tap outside its expander.
class TapRow : public QWidget
{
public:
    explicit TapRow(std::function<void()> onTap) : m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A release outside the row does nothing, so a press can be called off by dragging away
        // before letting go.
        if (rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// A chip does not change its own state. A click reports the opposite of m_selected, and the card
// then draws a new chip with the new value.
class FilterChip : public QWidget
{
public:
    FilterChip(const QString& label, const QColor& colour, bool selected,
               std::function<void(bool)> onChanged)
        : m_selected(selected), m_onChanged(std::move(onChanged))
    {
        setObjectName(QStringLiteral("StatusFilterChip:") + label);
        // A QWidget subclass without its own paintEvent needs this attribute to paint the
        // background and border of its stylesheet.
        setAttribute(Qt::WA_StyledBackground);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(36);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 4, 12, 4);
        row->setSpacing(6);
        if (selected)
            row->addWidget(statusIcon(QStringLiteral("check"), colour, 16));
        auto* text = new QLabel(label, this);
        text->setStyleSheet(
            QStringLiteral("color: %1; font-size: 14px; background: transparent")
                .arg(selected ? QStringLiteral("white") : kFaint.name(QColor::HexArgb)));
        row->addWidget(text);
        // In a selector a colon starts a pseudo-state, so the one in the object name is escaped:
        // StatusFilterChip:Ok is written as StatusFilterChip\:Ok. Selecting by name also keeps the
        // border off the labels inside the chip.
        setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: "
                                     "8px; }")
                          .arg(objectName().replace(':', "\\:"),
                               selected ? QStringLiteral("#424242") : QStringLiteral("#303030"),
                               selected ? colour.name() : kFaint.name(QColor::HexArgb)));
    }
    bool isSelected() const { return m_selected; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (rect().contains(event->position().toPoint()) && m_onChanged)
            m_onChanged(!m_selected);
    }

private:
    bool m_selected;
    std::function<void(bool)> m_onChanged;
};

// Puts the contents of each IFolder in its place, at any depth and in order: a, folder(b,
// folder(c)), d gives a, b, c, d. An empty folder adds nothing. The results point into the given
// list, so they hold only while that tree is neither changed nor destroyed.
std::vector<const bridge::TreeNode*>
childrenWithoutFolders(const std::vector<bridge::TreeNode>& list)
{
    std::vector<const bridge::TreeNode*> found;
    for (const bridge::TreeNode& node : list) {
        if (node.interfaceType == QLatin1String("IFolder")) {
            const auto inner = childrenWithoutFolders(node.children);
            found.insert(found.end(), inner.begin(), inner.end());
        } else {
            found.push_back(&node);
        }
    }
    return found;
}

// The function blocks, then the children without folders; each id once.
std::vector<const bridge::TreeNode*> candidatesOf(const bridge::TreeNode& node)
{
    std::vector<const bridge::TreeNode*> candidates;
    QSet<QString> seen;
    const auto take = [&](const bridge::TreeNode* candidate) {
        // The first occurrence wins. Function blocks are taken first, so a block that is also
        // found among the children keeps its place at the front.
        if (seen.contains(candidate->globalId))
            return;
        seen.insert(candidate->globalId);
        candidates.push_back(candidate);
    };
    for (const bridge::TreeNode& block : node.functionBlocks)
        take(&block);
    for (const bridge::TreeNode* child : childrenWithoutFolders(node.children))
        take(child);
    return candidates;
}

} // namespace

// The lambda holds the repository by reference, so the repository must outlive the returned value
// and its copies. No makeComponentPage is passed here, and openRow does nothing while that
// function is empty.
ComponentStatusDeps ComponentStatusDeps::of(connection::OpenDAQRepository& repository,
                                            common::Clock& clock)
{
    return {[&repository](QString id) { return repository.getStatusSubtree(std::move(id)); },
            repository.facade(), clock};
}

namespace detail {

// An empty result means that the node reports no ComponentStatus, which differs from Ok: the node
// is not counted and passes no filter by itself. If a descendant brings it into the tree, addRows
// draws it with the Ok mark.
std::optional<QString> componentStatusOf(const bridge::TreeNode& node)
{
    if (!node.statuses)
        return std::nullopt;
    const bridge::DaqTypePtr value = node.statuses->find(QStringLiteral("ComponentStatus"));
    if (!value)
        return std::nullopt;
    return bridge::valueName(*value);
}

// Gives an empty string when there is no message, and addRows then shows the name alone.
QString componentStatusMessageOf(const bridge::TreeNode& node)
{
    if (!node.statusMessages)
        return {};
    const bridge::DaqTypePtr value = node.statusMessages->find(QStringLiteral("ComponentStatus"));
    if (!value)
        return {};
    // The check of the kind is what makes the cast to DaqString valid. Other kinds fall back to
    // their general text form.
    if (value->kind() == bridge::DaqKind::string)
        return static_cast<const bridge::DaqString&>(*value).value();
    return QString::fromStdString(value->toString());
}

// Walks depth first through children and function blocks. The root's own status is left out, and
// folders are passed through without being counted. Below the root, one Ok, one Warning, one node
// with some other value and one without a status give warnings 1 and errors 1.
StatusCounts countStatuses(const bridge::TreeNode& root)
{
    StatusCounts counts;
    QSet<QString> visited;
    std::function<void(const bridge::TreeNode&, bool)> walk = [&](const bridge::TreeNode& node,
                                                                  bool isRoot) {
        // The same id may turn up both as a child and as a function block; it is counted at the
        // first visit only.
        if (visited.contains(node.globalId))
            return;
        visited.insert(node.globalId);
        if (!isRoot && node.interfaceType != QLatin1String("IFolder"))
            if (const auto status = componentStatusOf(node)) {
                if (*status == QLatin1String("Warning"))
                    ++counts.warnings;
                else if (*status != QLatin1String("Ok"))
                    ++counts.errors;
            }
        for (const bridge::TreeNode& child : node.children)
            walk(child, false);
        for (const bridge::TreeNode& block : node.functionBlocks)
            walk(block, false);
    };
    walk(root, true);
    return counts;
}

} // namespace detail

// --- StatusReader ---

StatusReader::StatusReader(ComponentStatusDeps& deps, std::function<QCoro::Task<>()> fetch,
                           QObject* parent)
    : QObject(parent), m_deps(deps), m_fetch(std::move(fetch))
{
    // The structure sent with the event is ignored; the event is only the sign to read again. With
    // this as context object, Qt ends the connection when the reader is destroyed.
    connect(&m_deps.treeEvents, &bridge::OpenDAQFlutter::onTreeChanged, this,
            [this](const bridge::DeviceStructure&) { scheduleFetch(); });
}

StatusReader::~StatusReader() = default;

void StatusReader::scheduleFetch()
{
    // Starts a new wait of kDebounce and stores it over the timer held before, so a fetch follows
    // the last change of a burst.
    m_timer = m_deps.clock.startTimer(kDebounce, [this] { fetch(); });
}

void StatusReader::fetch()
{
    // Requests made during a run collapse into one flag: three of them lead to one further read,
    // not three.
    if (m_fetching) {
        m_fetchAgain = true;
        return;
    }
    common::runDetached(run(), logStatusErrors);
}

// The exception is caught here so that m_fetching is cleared after a failure too. If it escaped,
// the flag would stay set and each later fetch would only mark m_fetchAgain.
QCoro::Task<> StatusReader::run()
{
    m_fetching = true;
    // The reader can be destroyed while this coroutine is suspended. The QPointer lives in the
    // coroutine frame and turns null in that case, so no member is touched afterwards.
    const QPointer<StatusReader> self(this);
    try {
        co_await m_fetch();
    } catch (...) {
        shell::logError(std::current_exception());
    }
    if (!self)
        co_return;
    m_fetching = false;
    if (m_fetchAgain) {
        m_fetchAgain = false;
        // The repeat goes through the delay again, so steady changes do not cause reads back to
        // back.
        scheduleFetch();
    }
}

// --- ComponentStatusTile ---

ComponentStatusTile::ComponentStatusTile(ComponentStatusDeps deps, QString deviceId,
                                         std::function<void()> onTap, bool highlighted,
                                         QWidget* parent)
    : QWidget(parent), m_deps(std::move(deps)), m_deviceId(std::move(deviceId)),
      m_onTap(std::move(onTap)), m_highlighted(highlighted)
{
    setObjectName("ComponentStatusTile");
    setCursor(Qt::PointingHandCursor);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 10, 0, 0);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(10);
    row->addWidget(statusIcon(QStringLiteral("account_tree"), ui_kit::colors::white, 24));
    // The count and the chevron stay in a narrow master column; the title gives way.
    auto* title = new ui_kit::FittingLabel(Texts::componentStatusCaps, 16, false, 12, this);
    title->setObjectName("ComponentStatusTileTitle");
    title->setStyleSheet(QStringLiteral("color: white; background: transparent"));
    row->addWidget(title, 1);
    m_pillsHolder = new QWidget(this);
    auto* pillsRow = new QHBoxLayout(m_pillsHolder);
    pillsRow->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_pillsHolder);
    row->addWidget(statusIcon(QStringLiteral("chevron_right"), ui_kit::colors::white, 24));
    outer->addLayout(row);
    // Needs m_pillsHolder and its layout, so it comes after them. With nothing counted yet, the
    // tile starts out with the green check.
    drawPills();
    m_reader = new StatusReader(
        m_deps, [this]() { return fetchCounts(); }, this);
    m_reader->fetch();
}

QCoro::Task<> ComponentStatusTile::fetchCounts()
{
    // Without a device id there is nothing to read, and the pills stay as they are.
    if (m_deviceId.isEmpty())
        co_return;
    const QPointer<ComponentStatusTile> self(this);
    ++m_reads;
    try {
        const bridge::TreeNode root = co_await m_deps.read(m_deviceId);
        if (!self)
            co_return;
        // Only the counts are kept; the tree that was read goes away with the local root.
        m_counts = detail::countStatuses(root);
        drawPills();
    } catch (...) {
        // A failed read leaves the former counts and pills in place. No member is used here, so
        // self needs no check, and StatusReader sees a normal end.
        qDebug().noquote() << QStringLiteral("ComponentStatusTile: %1")
                                  .arg(shell::describeError(std::current_exception()));
    }
}

void ComponentStatusTile::drawPills()
{
    // deleteLater takes effect only once control is back in the event loop. Hiding the old pills
    // at once keeps both sets from showing side by side until then.
    if (m_pills) {
        m_pills->hide();
        m_pills->deleteLater();
    }
    auto* pills = new QWidget(m_pillsHolder);
    pills->setObjectName("ComponentStatusPills");
    auto* row = new QHBoxLayout(pills);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // The check stands for no warnings and no errors, which includes a device whose components
    // report no status at all.
    if (m_counts.warnings == 0 && m_counts.errors == 0) {
        auto* check = statusIcon(QStringLiteral("check_circle"), ui_kit::colors::green, 20);
        check->setObjectName("ComponentStatusCheck");
        row->addWidget(check);
    }
    if (m_counts.warnings > 0) {
        auto* pill = countPill(m_counts.warnings, kAmber, ui_kit::colors::black);
        pill->setObjectName("ComponentStatusWarningPill");
        row->addWidget(pill);
    }
    if (m_counts.errors > 0) {
        auto* pill = countPill(m_counts.errors, ui_kit::colors::red, ui_kit::colors::white);
        pill->setObjectName("ComponentStatusErrorPill");
        row->addWidget(pill);
    }
    m_pillsHolder->layout()->addWidget(pills);
    m_pills = pills;
}

void ComponentStatusTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

void ComponentStatusTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_highlighted ? QColor::fromRgba(0xFF4A4A4A) : QColor::fromRgba(0xFF333333));
    // The 10 pixels left free at the top match the top margin of the outer layout, so the
    // background lies exactly behind the row. Change both together.
    painter.drawRoundedRect(QRectF(rect().adjusted(0, 10, 0, 0)), 10, 10);
}

// --- ComponentStatusTreeCard ---

ComponentStatusTreeCard::ComponentStatusTreeCard(ComponentStatusDeps deps, QString deviceId,
                                                 QWidget* parent)
    : QWidget(parent), m_deps(std::move(deps)), m_deviceId(std::move(deviceId))
{
    setObjectName("ComponentStatusTreeCard");
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 20);
    draw();
    m_reader = new StatusReader(
        m_deps, [this]() { return fetchTree(); }, this);
    m_reader->fetch();
}

QCoro::Task<> ComponentStatusTreeCard::fetchTree()
{
    // Loading ends here too; otherwise the spinner would stay, as no read will follow to replace
    // it.
    if (m_deviceId.isEmpty()) {
        m_loading = false;
        draw();
        co_return;
    }
    const QPointer<ComponentStatusTreeCard> self(this);
    ++m_reads;
    try {
        bridge::TreeNode root = co_await m_deps.read(m_deviceId);
        if (!self)
            co_return;
        // The folding is saved from the old rows first, because convertToTreeViewNodes consults
        // m_collapsed while it builds the new ones.
        saveExpandedState(m_rows);
        m_root = std::move(root);
        m_rows = convertToTreeViewNodes(*m_root);
    } catch (...) {
        // After a failed read the last tree stays and is drawn again. If no read has succeeded
        // yet, m_rows is empty and the card shows the text for no matches.
        qDebug().noquote() << QStringLiteral("ComponentStatusTreeCard: %1")
                                  .arg(shell::describeError(std::current_exception()));
        // Members are used after this block, so the card must still exist on the failure path as
        // well.
        if (!self)
            co_return;
    }
    m_loading = false;
    draw();
}

// A name other than Ok and Warning switches the error filter, just as other status values fall
// under m_error in statusPassesFilter.
void ComponentStatusTreeCard::setFilter(const QString& chip, bool selected)
{
    if (chip == QLatin1String("Ok"))
        m_ok = selected;
    else if (chip == QLatin1String("Warning"))
        m_warning = selected;
    else
        m_error = selected;
    rebuildTree();
}

// Works from the tree kept in m_root, so a filter change needs no new read. Before the first
// successful read there is nothing to convert, and only the drawing is renewed.
void ComponentStatusTreeCard::rebuildTree()
{
    if (m_root) {
        saveExpandedState(m_rows);
        m_rows = convertToTreeViewNodes(*m_root);
    }
    draw();
}

void ComponentStatusTreeCard::saveExpandedState(const std::vector<StatusTreeRow>& rows)
{
    for (const StatusTreeRow& row : rows) {
        // A leaf has expanded set to false because it has nothing to unfold, not because it was
        // folded. Skipping it also keeps an older entry: a folded row whose children are filtered
        // out for a while is still folded when they return.
        if (row.children.empty())
            continue;
        if (row.expanded)
            m_collapsed.remove(row.node.globalId);
        else
            m_collapsed.insert(row.node.globalId);
        // Rows below a folded row are visited too, so nested folding survives.
        saveExpandedState(row.children);
    }
}

std::vector<StatusTreeRow>
ComponentStatusTreeCard::convertToTreeViewNodes(const bridge::TreeNode& root) const
{
    qCDebug(lcPerf).noquote() << "begin ComponentStatusTreeCard.convertToTreeViewNodes";
    QElapsedTimer stopwatch;
    stopwatch.start();
    std::vector<StatusTreeRow> rows;
    // The root gets no row of its own; its candidates form the top level.
    for (const bridge::TreeNode* candidate : candidatesOf(root))
        if (auto row = buildTreeViewNode(*candidate))
            rows.push_back(std::move(*row));
    qCDebug(lcPerf).noquote() << QStringLiteral(
                                     "end ComponentStatusTreeCard.convertToTreeViewNodes "
                                     "elapsedMs=%1")
                                     .arg(stopwatch.elapsed());
    return rows;
}

// A node gets a row if it or something below it passes the filters, so a parent stays visible as
// the path to a match. With only Warning switched on, an Ok node holding one Warning and one Ok
// child gives two rows: the parent and the Warning child.
std::optional<StatusTreeRow>
ComponentStatusTreeCard::buildTreeViewNode(const bridge::TreeNode& node) const
{
    if (!hasMatchingStatusInSubtree(node))
        return std::nullopt;
    StatusTreeRow row;
    for (const bridge::TreeNode* candidate : candidatesOf(node))
        if (auto child = buildTreeViewNode(*candidate))
            row.children.push_back(std::move(*child));
    // Rows are unfolded unless their id is in m_collapsed, so newly found nodes appear open. A row
    // without children is never marked as expanded.
    row.expanded = !row.children.empty() && !m_collapsed.contains(node.globalId);
    row.node = node;
    // The rows hold their own children; the node's lists are not needed twice.
    row.node.children.clear();
    row.node.functionBlocks.clear();
    return row;
}

// Stops at the first match. It goes through the raw lists, folders included, so a match deep
// inside a folder also counts for the node above it.
bool ComponentStatusTreeCard::hasMatchingStatusInSubtree(const bridge::TreeNode& node) const
{
    if (const auto status = detail::componentStatusOf(node))
        if (statusPassesFilter(*status))
            return true;
    for (const bridge::TreeNode& child : node.children)
        if (hasMatchingStatusInSubtree(child))
            return true;
    for (const bridge::TreeNode& block : node.functionBlocks)
        if (hasMatchingStatusInSubtree(block))
            return true;
    return false;
}

bool ComponentStatusTreeCard::statusPassesFilter(const QString& value) const
{
    if (value == QLatin1String("Ok"))
        return m_ok;
    if (value == QLatin1String("Warning"))
        return m_warning;
    return m_error;
}

// Counts the rows that addRows will draw. An unfolded row with two leaves followed by a folded row
// with five children gives 1 + 2 + 1 = 4.
int ComponentStatusTreeCard::countVisibleNodes(const std::vector<StatusTreeRow>& rows)
{
    int count = 0;
    for (const StatusTreeRow& row : rows) {
        ++count;
        if (row.expanded && !row.children.empty())
            count += countVisibleNodes(row.children);
    }
    return count;
}

int ComponentStatusTreeCard::treeHeight() const
{
    return countVisibleNodes(m_rows) * kRowHeight;
}

// Searches the current content only, so a chip of a replaced drawing is not returned. The result
// is null while the spinner shows, since that content holds no chips.
QWidget* ComponentStatusTreeCard::chip(const QString& name) const
{
    return m_content ? m_content->findChild<QWidget*>(QStringLiteral("StatusFilterChip:") + name)
                     : nullptr;
}

void ComponentStatusTreeCard::setRowExpanded(const QString& globalId, bool expanded)
{
    std::function<bool(std::vector<StatusTreeRow>&)> find = [&](std::vector<StatusTreeRow>& rows) {
        for (StatusTreeRow& row : rows) {
            // A leaf with this id is passed over, because it has nothing to fold.
            if (row.node.globalId == globalId && !row.children.empty()) {
                row.expanded = expanded;
                return true;
            }
            if (find(row.children))
                return true;
        }
        return false;
    };
    // An unknown id leaves both m_collapsed and the drawing unchanged.
    if (!find(m_rows))
        return;
    if (expanded)
        m_collapsed.remove(globalId);
    else
        m_collapsed.insert(globalId);
    // After the current frame: the tap came from a widget of the old drawing.
    QTimer::singleShot(0, this, [this] { draw(); });
}

void ComponentStatusTreeCard::openRow(const QString& globalId)
{
    if (!m_deps.makeComponentPage)
        return;
    // The stack is looked up before the page is made, so no page is created without a place to put
    // it.
    auto* stack = ui_kit::NavigationStack::of(this);
    if (!stack)
        return;
    // The detached coroutine waits for the task from push and drops its result. The lambda has no
    // captures and takes the task by value: captures would be gone with the temporary lambda after
    // the first suspension, while parameters live in the coroutine frame.
    if (QWidget* page = m_deps.makeComponentPage(globalId))
        common::runDetached(
            [](QCoro::Task<QVariant> closing) -> QCoro::Task<> {
                co_await std::move(closing);
            }(stack->push(page)),
            logStatusErrors);
}

void ComponentStatusTreeCard::addRows(QVBoxLayout* column, const std::vector<StatusTreeRow>& rows,
                                      int depth)
{
    for (const StatusTreeRow& row : rows) {
        // The callbacks copy the id, as they can run after m_rows has been replaced, when a
        // reference to the row would dangle.
        const QString id = row.node.globalId;
        auto* line = new TapRow([this, id] { openRow(id); });
        line->setObjectName(QStringLiteral("StatusRow:") + id);
        line->setFixedHeight(kRowHeight);
        auto* layout = new QHBoxLayout(line);
        // Each level moves 20 pixels to the right: depth 0 starts at 8, depth 2 at 48.
        layout->setContentsMargins(8 + depth * 20, 4, 8, 4);
        layout->setSpacing(0);
        if (!row.children.empty()) {
            const bool expanded = row.expanded;
            layout->addWidget(
                new Expander(expanded, [this, id, expanded] { setRowExpanded(id, !expanded); }));
        } else {
            // An empty box of the Expander's size keeps the status marks of one level in line,
            // whether or not a row can unfold.
            auto* box = new QWidget(line);
            box->setFixedSize(24, 24);
            layout->addWidget(box);
        }
        layout->addSpacing(4);
        const QString value = detail::componentStatusOf(row.node).value_or(QStringLiteral("Ok"));
        layout->addWidget(statusMark(value));
        layout->addSpacing(6);
        const QString message = detail::componentStatusMessageOf(row.node);
        auto* text = new QLabel(message.isEmpty() ? row.node.name
                                                  : row.node.name + QStringLiteral(" - ") + message,
                                line);
        text->setObjectName("StatusRowText");
        text->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; background: transparent")
                                .arg(value == QLatin1String("Ok") ? QStringLiteral("white")
                                                                  : statusColour(value).name()));
        layout->addWidget(text, 1);
        column->addWidget(line);
        // Children are drawn under the same condition by which countVisibleNodes counts them; if
        // the two differed, the fixed height of the tree would not fit its rows.
        if (row.expanded)
            addRows(column, row.children, depth + 1);
    }
}

// Replaces the whole content on each call. The old content is hidden at once but deleted later,
// from the event loop. Once m_loading is cleared, a further read leaves the present tree on screen
// until its result is drawn.
void ComponentStatusTreeCard::draw()
{
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    // The former tree widget goes away with the old content. The pointer stays null while loading
    // and when no row matches.
    m_tree = nullptr;
    QWidget* content = nullptr;
    if (m_loading) {
        content = new QWidget(this);
        auto* box = new QVBoxLayout(content);
        box->setContentsMargins(24, 24, 24, 24);
        box->addWidget(new Spinner(content), 0, Qt::AlignCenter);
    } else {
        auto* header = new QWidget();
        auto* headerRow = new QHBoxLayout(header);
        headerRow->setContentsMargins(16, 8, 16, 8);
        headerRow->addWidget(statusIcon(QStringLiteral("account_tree"), ui_kit::colors::white, 24));
        auto* title = new QLabel(Texts::componentStatusCaps, header);
        title->setStyleSheet(QStringLiteral(
            "color: white; font-size: 23px; font-weight: bold; background: transparent"));
        headerRow->addWidget(title);
        headerRow->addStretch(1);
        auto* body = new QWidget();
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(12, 12, 12, 12);
        auto* filters = new QHBoxLayout();
        filters->setSpacing(8);
        const struct
        {
            QString name;
            QColor colour;
            bool selected;
        } chips[] = {{Texts::statusOk, ui_kit::colors::green, m_ok},
                     {Texts::statusWarning, kAmber, m_warning},
                     {Texts::statusError, ui_kit::colors::red, m_error}};
        for (const auto& chip : chips) {
            // The callback keeps its own copy of the name, because the chips array ends with this
            // call.
            const QString name = chip.name;
            filters->addWidget(
                new FilterChip(name, chip.colour, chip.selected, [this, name](bool on) {
                    // After the current frame: the chip itself goes with the redraw.
                    QTimer::singleShot(0, this, [this, name, on] { setFilter(name, on); });
                }));
        }
        filters->addStretch(1);
        column->addLayout(filters);
        if (!m_rows.empty()) {
            m_tree = new QWidget(body);
            m_tree->setObjectName("ComponentStatusTree");
            auto* rows = new QVBoxLayout(m_tree);
            // Margins and spacing must be zero, because treeHeight allows kRowHeight for each
            // visible row and nothing more.
            rows->setContentsMargins(0, 0, 0, 0);
            rows->setSpacing(0);
            addRows(rows, m_rows, 0);
            m_tree->setFixedHeight(treeHeight());
            column->addWidget(m_tree);
        } else {
            auto* none = new QLabel(Texts::noComponentsMatchTheSelectedFilters, body);
            none->setObjectName("ComponentStatusNoRows");
            none->setContentsMargins(16, 16, 16, 16);
            none->setStyleSheet(
                QStringLiteral("color: %1; font-size: 16px; background: transparent")
                    .arg(kFaint.name(QColor::HexArgb)));
            column->addWidget(none);
        }
        content = new ui_kit::TitleCard(header, body, this);
    }
    m_column->addWidget(content);
    m_content = content;
}

// --- ComponentStatusPage ---

ComponentStatusPage::ComponentStatusPage(ComponentStatusDeps deps, QString deviceId, bool embedded,
                                         QWidget* parent)
    : QWidget(parent)
{
    setObjectName("ComponentStatusPage");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // An embedded page gets no title bar, and m_titleBar is not assigned here.
    if (!embedded) {
        QHBoxLayout* row = nullptr;
        m_titleBar =
            detail::makePageTitleBar(this, QStringLiteral("ComponentStatusPageTitleBar"), row);
        auto* title = new QLabel(Texts::componentStatus.toUpper(), m_titleBar);
        title->setObjectName("ComponentStatusPageTitle");
        title->setAlignment(Qt::AlignCenter);
        title->setStyleSheet(QStringLiteral(
            "color: white; font-size: 20px; font-weight: 500; background: transparent"));
        row->addWidget(title, 1);
        row->addSpacing(ui_kit::kTouchTarget);
        column->addWidget(m_titleBar);
    }
    auto* scroll = new QScrollArea(this);
    // Lets the content fill the viewport, which gives the stretches above and below the card the
    // room to centre it. A card taller than the viewport scrolls instead.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget();
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(10, 10, 10, 10);
    contentColumn->addStretch(1);
    auto* row = new QHBoxLayout();
    // The page keeps neither deps nor id; both move into the card, which does its own reading.
    m_card = new ComponentStatusTreeCard(std::move(deps), std::move(deviceId), content);
    m_card->setMaximumWidth(kBodyMaxWidth);
    row->addWidget(m_card, 1);
    row->addStretch(0);
    contentColumn->addLayout(row);
    contentColumn->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
}

} // namespace component
