#include "quorvanem/ui_kit/modal_overlay.h"

#include "quorvanem/ui_kit/theme.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>

namespace ui_kit {

ModalOverlay::ModalOverlay(QWidget* host, QWidget* content, Placement placement, bool dismissible,
                           bool fullWidth)
    : QWidget(host), m_content(content), m_placement(placement), m_dismissible(dismissible),
      m_fullWidth(fullWidth)
{
    setObjectName("ModalOverlay");
    setFocusPolicy(Qt::StrongFocus);
    m_content->setParent(this);
    m_content->setAttribute(Qt::WA_StyledBackground);
    if (m_content->styleSheet().isEmpty())
        m_content->setStyleSheet(QString("background: %1; border-radius: %2px;")
                                     .arg(colors::card.name())
                                     .arg(placement == Placement::bottom ? 16 : 12));
    host->installEventFilter(this);
    // Content that grows while shown (messages under fields, rows added) is placed anew.
    m_content->installEventFilter(this);
    place();
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
    if (m_placement == Placement::bottom) {
        const QPoint end = m_content->pos();
        m_slide = new QPropertyAnimation(m_content, "pos", this);
        m_slide->setDuration(kSlideMs);
        m_slide->setStartValue(QPoint(end.x(), height()));
        m_slide->setEndValue(end);
        m_slide->setEasingCurve(QEasingCurve::OutCubic);
        m_slide->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

ModalOverlay::~ModalOverlay()
{
    // Whoever awaits the answer must not wait forever.
    if (!m_finished) {
        m_finished = true;
        m_answer.resolve(QVariant());
        emit finished(QVariant());
    }
}

void ModalOverlay::place()
{
    setGeometry(parentWidget()->rect());
    const QSize hint = m_content->sizeHint()
                           .expandedTo(m_content->minimumSizeHint())
                           .expandedTo(m_content->minimumSize());
    if (m_placement == Placement::centre) {
        const int w = std::min(hint.width(), width() - 32);
        const int h =
            std::min(m_content->hasHeightForWidth() ? m_content->heightForWidth(w) : hint.height(),
                     height() - 32);
        m_content->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
    } else {
        const int w = m_fullWidth ? width() : std::min(width(), 720);
        const int h = std::min(hint.height(), height() * 9 / 10);
        if (m_slide)
            m_slide->stop();
        m_content->setGeometry((width() - w) / 2, height() - h, w, h);
    }
}

void ModalOverlay::finish(const QVariant& answer)
{
    if (m_finished)
        return;
    m_finished = true;
    hide();
    m_answer.resolve(answer);
    emit finished(answer);
    deleteLater();
}

QCoro::Task<QVariant> ModalOverlay::result()
{
    return m_answer.wait();
}

bool ModalOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    if (watched == m_content && event->type() == QEvent::LayoutRequest && !m_finished &&
        !(m_slide && m_slide->state() == QAbstractAnimation::Running))
        place();
    return QWidget::eventFilter(watched, event);
}

void ModalOverlay::mousePressEvent(QMouseEvent* event)
{
    // Everything under the layer is out of reach; only the scrim itself reacts.
    event->accept();
    if (m_dismissible && !m_content->geometry().contains(event->position().toPoint()))
        cancel();
}

void ModalOverlay::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    event->accept();
}

void ModalOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 140));
}

} // namespace ui_kit
