#pragma once

// All views of the connected device in order, to reorder by their drag
// handles, rename and delete. A row dropped elsewhere reports its old index
// and the gap it was dropped into, counted before the row is taken out.

#include "quorvane_m/live_views/live_deps.h"

#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QToolButton;

namespace live_views {

class ViewsPageList;

class ViewsPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 56;

    explicit ViewsPage(LiveDeps deps, QWidget* parent = nullptr);

    QLabel* title() const { return m_title; }
    ViewsPageList* list() const { return m_list; }
    int rowCount() const;
    QWidget* row(int index) const;
    QWidget* handle(int index) const;
    // Null without the right (or with one view for the bin).
    QToolButton* renameButton(int index) const;
    QToolButton* deleteButton(int index) const;
    QString rowName(int index) const;

    // What a drop of row `from` into gap `gap` (0 .. count) does.
    void moveRow(int from, int gap);
    void renameRow(int index);
    void deleteRow(int index);

private:
    void rebuild();

    LiveDeps m_deps;
    QLabel* m_title;
    QScrollArea* m_scroll;
    ViewsPageList* m_list;
};

// The rows, laid out one under the other; a row lifted by its handle follows
// the pointer and the others make room where it would land.
class ViewsPageList : public QWidget
{
    Q_OBJECT

public:
    explicit ViewsPageList(int rowHeight, QWidget* parent = nullptr);

    // Takes the rows over; each row's handle starts its drag.
    void setRows(std::vector<QWidget*> rows, std::vector<QWidget*> handles);
    const std::vector<QPointer<QWidget>>& rows() const { return m_rows; }
    const std::vector<QPointer<QWidget>>& handles() const { return m_handles; }
    // The gap (0 .. count) a row whose middle is at `y` falls into.
    int gapAt(int y) const;
    std::optional<int> draggedRow() const { return m_dragged; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void moved(int from, int gap);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    int m_rowHeight;
    std::vector<QPointer<QWidget>> m_rows;
    std::vector<QPointer<QWidget>> m_handles;
    std::optional<int> m_dragged;
    int m_grabOffset = 0;
    int m_dragY = 0;
};

} // namespace live_views
