#pragma once

// The frame of one instrument in an editable view. Held still for 500 ms it
// starts a drag of itself (a grey panel under the grip point); another box
// dragged over one of its four edge strips (a third of its width or height;
// the side strips take the corners) lights that strip up and, dropped there,
// asks its layout to move the dragged instrument beside it. The middle takes
// a drop and does nothing. A locked box is just its instrument.

#include "quorvane_m/live_views/split_tree_edits.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QMimeData;

namespace live_views {

class MovableBox : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kLongPressMs = 500;
    // The drag's payload: the dragged box's key as UTF-8.
    static constexpr const char* kMimeType = "application/x-quorvanem-movable-box";
    // Orange accent at alpha 100.
    static constexpr unsigned kHoverColor = 0x64FFAB40;
    // Grey at alpha 150.
    static constexpr unsigned kDragColor = 0x969E9E9E;

    using DropHandler = std::function<void(MoveDirection direction, const QString& draggedKey,
                                           const QString& targetKey)>;

    // Takes ownership of `content`, the instrument's display (may be null).
    MovableBox(instruments::ControlWidgetRecord widget, QString key, QWidget* content,
               DropHandler onDrop, bool locked, QWidget* parent = nullptr);
    ~MovableBox() override;

    const instruments::ControlWidgetRecord& widget() const { return m_widget; }
    const QString& key() const { return m_key; }
    bool isLocked() const { return m_locked; }
    QWidget* content() const { return m_content; }

    // Which edge a point of a box of `size` lies on; none for the middle.
    static std::optional<MoveDirection> zoneAt(QSizeF size, QPointF point);
    // The lit strip, or none.
    std::optional<MoveDirection> hoveredZone() const { return m_hovered; }
    QRect zoneRect(MoveDirection direction) const;

    QMimeData* createMimeData() const;
    QPixmap dragPixmap() const;
    // Runs the drag from `grip` (box coordinates) until it is dropped or
    // abandoned; the drag has its own event loop.
    void startDrag(QPoint grip);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static std::optional<QString> draggedKeyOf(const QMimeData* data);
    void setHovered(std::optional<MoveDirection> zone);

    instruments::ControlWidgetRecord m_widget;
    QString m_key;
    QPointer<QWidget> m_content;
    QWidget* m_overlay = nullptr;
    DropHandler m_onDrop;
    bool m_locked;
    std::optional<MoveDirection> m_hovered;
};

} // namespace live_views
