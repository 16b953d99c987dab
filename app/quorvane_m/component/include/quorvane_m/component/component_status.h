#pragma once

// The health of one device and everything below it: a tile with the numbers
// of components in warning and in error, a card with the tree of components
// that have a status, filtered by Ok, Warning and Error, and the page that
// holds the card. Tile and card read the device's status subtree, and read it
// again 250 ms after the last change of the device tree.

#include "quorvanem/bridge/tree_node.h"
#include "quorvanem/common/clock.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace bridge {
class OpenDAQFlutter;
}
namespace connection {
class OpenDAQRepository;
}

namespace component {

struct ComponentStatusDeps
{
    // The status subtree of a global id.
    std::function<QCoro::Task<bridge::TreeNode>(QString globalId)> read;
    // Announces the tree changes.
    bridge::OpenDAQFlutter& treeEvents;
    common::Clock& clock = common::SystemClock::instance();
    // The full-screen page of a component (a tree row's tap); none: nothing.
    std::function<QWidget*(const QString& componentId)> makeComponentPage = {};

    static ComponentStatusDeps of(connection::OpenDAQRepository& repository,
                                  common::Clock& clock = common::SystemClock::instance());
};

struct StatusCounts
{
    int warnings = 0;
    int errors = 0;
};

namespace detail {

// The value name of the node's "ComponentStatus"; none without one. A status
// given as a text counts by its text.
std::optional<QString> componentStatusOf(const bridge::TreeNode& node);
QString componentStatusMessageOf(const bridge::TreeNode& node);
// Below the root, folders left out, each node once.
StatusCounts countStatuses(const bridge::TreeNode& root);

} // namespace detail

// Serialises the reads of a tile or a card: a 250 ms debounce after tree
// changes, and one more read when a change came during a read.
class StatusReader : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDebounce{250};

    StatusReader(ComponentStatusDeps& deps, std::function<QCoro::Task<>()> fetch, QObject* parent);
    ~StatusReader() override;

    // Runs the fetch now, unless one runs: then once more after it.
    void fetch();
    void scheduleFetch();
    bool isFetching() const { return m_fetching; }

private:
    QCoro::Task<> run();

    ComponentStatusDeps& m_deps;
    std::function<QCoro::Task<>()> m_fetch;
    bool m_fetching = false;
    bool m_fetchAgain = false;
    std::unique_ptr<common::ClockTimer> m_timer;
};

class ComponentStatusTile : public QWidget
{
    Q_OBJECT

public:
    ComponentStatusTile(ComponentStatusDeps deps, QString deviceId, std::function<void()> onTap,
                        bool highlighted, QWidget* parent = nullptr);

    StatusCounts counts() const { return m_counts; }
    bool isHighlighted() const { return m_highlighted; }
    QWidget* pills() const { return m_pills; }
    int reads() const { return m_reads; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> fetchCounts();
    void drawPills();

    ComponentStatusDeps m_deps;
    QString m_deviceId;
    std::function<void()> m_onTap;
    bool m_highlighted;
    StatusCounts m_counts;
    int m_reads = 0;
    QWidget* m_pillsHolder = nullptr;
    QPointer<QWidget> m_pills;
    StatusReader* m_reader = nullptr;
};

// One row of the status tree.
struct StatusTreeRow
{
    bridge::TreeNode node;
    std::vector<StatusTreeRow> children;
    bool expanded = false;
};

class ComponentStatusTreeCard : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 36;

    ComponentStatusTreeCard(ComponentStatusDeps deps, QString deviceId, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    const std::vector<StatusTreeRow>& rows() const { return m_rows; }
    const QSet<QString>& collapsedIds() const { return m_collapsed; }
    bool okFilter() const { return m_ok; }
    bool warningFilter() const { return m_warning; }
    bool errorFilter() const { return m_error; }
    int reads() const { return m_reads; }
    // "Ok", "Warning" or "Error".
    void setFilter(const QString& chip, bool selected);
    // The row of the id taps its expander.
    void setRowExpanded(const QString& globalId, bool expanded);
    int treeHeight() const;
    QWidget* tree() const { return m_tree; }
    QWidget* chip(const QString& name) const;

    static int countVisibleNodes(const std::vector<StatusTreeRow>& rows);

private:
    QCoro::Task<> fetchTree();
    void rebuildTree();
    void saveExpandedState(const std::vector<StatusTreeRow>& rows);
    std::vector<StatusTreeRow> convertToTreeViewNodes(const bridge::TreeNode& root) const;
    std::optional<StatusTreeRow> buildTreeViewNode(const bridge::TreeNode& node) const;
    bool hasMatchingStatusInSubtree(const bridge::TreeNode& node) const;
    bool statusPassesFilter(const QString& value) const;
    void draw();
    void addRows(QVBoxLayout* column, const std::vector<StatusTreeRow>& rows, int depth);
    void openRow(const QString& globalId);

    ComponentStatusDeps m_deps;
    QString m_deviceId;
    bool m_loading = true;
    std::optional<bridge::TreeNode> m_root;
    std::vector<StatusTreeRow> m_rows;
    QSet<QString> m_collapsed;
    bool m_ok = false;
    bool m_warning = true;
    bool m_error = true;
    int m_reads = 0;
    StatusReader* m_reader = nullptr;
    QVBoxLayout* m_column = nullptr;
    QPointer<QWidget> m_content;
    QWidget* m_tree = nullptr;
};

class ComponentStatusPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kBodyMaxWidth = 800;

    ComponentStatusPage(ComponentStatusDeps deps, QString deviceId, bool embedded,
                        QWidget* parent = nullptr);

    ComponentStatusTreeCard* card() const { return m_card; }
    QWidget* titleBar() const { return m_titleBar; }

private:
    ComponentStatusTreeCard* m_card = nullptr;
    QWidget* m_titleBar = nullptr;
};

} // namespace component
