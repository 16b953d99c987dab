#include "quorvane_m/live_views/movable_box.h"

#include "quorvane/chart/gestures.h"
#include "quorvane_m/live_views/drag_session.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace live_views {

namespace {

// Watches the presses of the whole application for the box under them, so a
// hold is seen on the instrument's own controls too, and starts that box's
// drag once the pointer stayed still long enough. Only watches; every event
// goes on to its receiver.
class LongPressWatch : public QObject
{
public:
    static LongPressWatch& instance()
    {
        static auto* watch = new LongPressWatch(qApp);
        return *watch;
    }

    void enlist() { ++m_boxes; }
    void release()
    {
        if (--m_boxes == 0)
            cancel();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // A press the widget under it ignored comes again (as a new event)
            // for each parent: a claimed hold stays claimed until the release.
            if (mouse->button() != Qt::LeftButton || m_boxes == 0 || m_timer.isActive() ||
                m_claimed)
                break;
            auto* widget = qobject_cast<QWidget*>(watched);
            MovableBox* box = nullptr;
            bool claimed = false;
            for (QWidget* at = widget; at && !box; at = at->parentWidget()) {
                box = qobject_cast<MovableBox*>(at);
                claimed = claimed || at->property(chart::kClaimsLongPressProperty).toBool();
            }
            // A paused recorder's plot keeps its hold for the cursor readout.
            m_claimed = claimed;
            if (!box || box->isLocked() || claimed)
                break;
            m_box = box;
            m_pressGlobal = mouse->globalPosition().toPoint();
            m_timer.start(MovableBox::kLongPressMs);
            break;
        }
        case QEvent::MouseMove:
            if (m_timer.isActive() &&
                (static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - m_pressGlobal)
                        .manhattanLength() > QApplication::startDragDistance())
                cancel();
            break;
        case QEvent::MouseButtonRelease:
            cancel();
            m_claimed = false;
            break;
        default:
            break;
        }
        return false;
    }

private:
    explicit LongPressWatch(QObject* parent) : QObject(parent)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const QPointer<MovableBox> box = m_box;
            m_box.clear();
            if (box && box->isVisible())
                box->startDrag(box->mapFromGlobal(m_pressGlobal));
        });
        qApp->installEventFilter(this);
    }

    void cancel()
    {
        m_timer.stop();
        m_box.clear();
    }

    int m_boxes = 0;
    bool m_claimed = false;
    QTimer m_timer;
    QPointer<MovableBox> m_box;
    QPoint m_pressGlobal;
};

// The lit strip over the instrument, letting every pointer event through.
class HoverOverlay : public QWidget
{
public:
    explicit HoverOverlay(MovableBox& box) : QWidget(&box), m_box(box)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName(QStringLiteral("MovableBoxHover"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto zone = m_box.hoveredZone();
        if (!zone)
            return;
        QPainter painter(this);
        painter.fillRect(m_box.zoneRect(*zone), QColor::fromRgba(MovableBox::kHoverColor));
    }

private:
    MovableBox& m_box;
};

} // namespace

MovableBox::MovableBox(instruments::ControlWidgetRecord widget, QString key, QWidget* content,
                       DropHandler onDrop, bool locked, QWidget* parent)
    : QWidget(parent), m_widget(std::move(widget)), m_key(std::move(key)), m_content(content),
      m_onDrop(std::move(onDrop)), m_locked(locked)
{
    setObjectName(QStringLiteral("MovableBox"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content)
        layout->addWidget(content);
    if (!m_locked) {
        setAcceptDrops(true);
        m_overlay = new HoverOverlay(*this);
        m_overlay->raise();
        LongPressWatch::instance().enlist();
    }
}

MovableBox::~MovableBox()
{
    if (!m_locked)
        LongPressWatch::instance().release();
}

std::optional<MoveDirection> MovableBox::zoneAt(QSizeF size, QPointF point)
{
    const double third = 1.0 / 3.0;
    if (point.x() < size.width() * third)
        return MoveDirection::left;
    if (point.x() > size.width() * (1.0 - third))
        return MoveDirection::right;
    if (point.y() < size.height() * third)
        return MoveDirection::up;
    if (point.y() > size.height() * (1.0 - third))
        return MoveDirection::down;
    return std::nullopt;
}

QRect MovableBox::zoneRect(MoveDirection direction) const
{
    const int w = width();
    const int h = height();
    switch (direction) {
    case MoveDirection::left:
        return {0, 0, w / 3, h};
    case MoveDirection::right:
        return {w - w / 3, 0, w / 3, h};
    case MoveDirection::up:
        return {0, 0, w, h / 3};
    case MoveDirection::down:
        return {0, h - h / 3, w, h / 3};
    }
    return {};
}

QMimeData* MovableBox::createMimeData() const
{
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kMimeType), m_key.toUtf8());
    return data;
}

std::optional<QString> MovableBox::draggedKeyOf(const QMimeData* data)
{
    const QString format = QString::fromLatin1(kMimeType);
    if (!data || !data->hasFormat(format))
        return std::nullopt;
    return QString::fromUtf8(data->data(format));
}

QPixmap MovableBox::dragPixmap() const
{
    // The panel with a soft shadow 4 below it, as a raised card.
    constexpr int kElevation = 4;
    QPixmap pixmap(size() + QSize(0, kElevation));
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 60));
    painter.drawRoundedRect(QRectF(0, kElevation, width(), height()), 4, 4);
    painter.setBrush(QColor::fromRgba(kDragColor));
    painter.drawRoundedRect(QRectF(0, 0, width(), height()), 4, 4);
    return pixmap;
}

void MovableBox::startDrag(QPoint grip)
{
    if (m_locked)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(createMimeData());
    drag->setPixmap(dragPixmap());
    drag->setHotSpot(grip);
    auto& session = DragSession::instance();
    session.begin();
    drag->exec(Qt::MoveAction);
    session.end();
}

void MovableBox::setHovered(std::optional<MoveDirection> zone)
{
    if (zone == m_hovered)
        return;
    m_hovered = zone;
    if (m_overlay)
        m_overlay->update();
}

void MovableBox::dragEnterEvent(QDragEnterEvent* event)
{
    if (!draggedKeyOf(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    dragMoveEvent(event);
}

void MovableBox::dragMoveEvent(QDragMoveEvent* event)
{
    const auto dragged = draggedKeyOf(event->mimeData());
    if (!dragged) {
        event->ignore();
        return;
    }
    // Over its own strips a box lights nothing.
    setHovered(*dragged == m_key ? std::nullopt : zoneAt(size(), event->position()));
    event->acceptProposedAction();
}

void MovableBox::dragLeaveEvent(QDragLeaveEvent* event)
{
    setHovered(std::nullopt);
    event->accept();
}

void MovableBox::dropEvent(QDropEvent* event)
{
    setHovered(std::nullopt);
    const auto dragged = draggedKeyOf(event->mimeData());
    if (!dragged) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const auto zone = zoneAt(size(), event->position());
    if (zone && *dragged != m_key && m_onDrop)
        m_onDrop(*zone, *dragged, m_key);
}

void MovableBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_overlay) {
        m_overlay->setGeometry(rect());
        m_overlay->raise();
    }
}

} // namespace live_views
