#include "quorvanem/ui_kit/notice_host.h"

#include "quorvanem/ui_kit/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace ui_kit {

namespace {

constexpr int kMargin = 12;
constexpr int kMaxWidth = 720;
// The plain bar: neither a failure nor a success.
const QColor kPlainNotice = QColor::fromRgba(0xFF323232);

QColor colorOf(NoticeColor color)
{
    switch (color) {
    case NoticeColor::red:
        return colors::red;
    case NoticeColor::green:
        return colors::green;
    case NoticeColor::orange:
        return colors::orange;
    case NoticeColor::plain:
        return kPlainNotice;
    }
    return colors::grey;
}

} // namespace

NoticeHost::NoticeHost(QWidget* window)
    : QObject(window), m_window(window), m_bar(new QWidget(window)), m_label(new QLabel(m_bar)),
      m_close(new QPushButton(QStringLiteral("close"), m_bar)), m_timer(new QTimer(this))
{
    setObjectName("NoticeHost");
    m_bar->setObjectName("NoticeBar");
    m_bar->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(m_bar);
    row->setContentsMargins(16, 12, 16, 12);
    m_label->setWordWrap(true);
    m_label->setStyleSheet("color: white; font-size: 16px; background: transparent");
    row->addWidget(m_label, 1);
    m_close->setObjectName("NoticeClose");
    m_close->setFont(iconFont(24));
    m_close->setFlat(true);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setFixedSize(kTouchTarget, kTouchTarget);
    m_close->setStyleSheet("color: white; border: none; background: transparent");
    m_close->hide();
    connect(m_close, &QPushButton::clicked, this, &NoticeHost::hide);
    row->addWidget(m_close, 0, Qt::AlignVCenter);
    m_bar->hide();
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &NoticeHost::hide);
    window->installEventFilter(this);
}

NoticeHost* NoticeHost::of(QWidget* widget)
{
    QWidget* window = widget->window();
    if (auto* host = window->findChild<NoticeHost*>(QString(), Qt::FindDirectChildrenOnly))
        return host;
    return new NoticeHost(window);
}

void NoticeHost::show(const QString& text, NoticeColor color, std::chrono::milliseconds duration)
{
    present(text, color, duration, false);
}

void NoticeHost::showClosable(const QString& text, NoticeColor color,
                              std::chrono::milliseconds duration)
{
    present(text, color, duration, true);
}

void NoticeHost::present(const QString& text, NoticeColor color, std::chrono::milliseconds duration,
                         bool closable)
{
    m_color = color;
    m_close->setVisible(closable);
    m_label->setText(text);
    m_bar->setStyleSheet(
        QString("#NoticeBar { background: %1; border-radius: 6px; }").arg(colorOf(color).name()));
    place();
    m_bar->show();
    m_bar->raise();
    m_timer->start(duration);
    Q_EMIT shown(text, color);
}

void NoticeHost::hide()
{
    m_timer->stop();
    m_bar->hide();
}

bool NoticeHost::isShowing() const
{
    return !m_bar->isHidden();
}

QString NoticeHost::text() const
{
    return isShowing() ? m_label->text() : QString();
}

void NoticeHost::place()
{
    const int width = std::min(m_window->width() - 2 * kMargin, kMaxWidth);
    if (width <= 0)
        return;
    const int height = std::max(m_bar->heightForWidth(width), m_bar->sizeHint().height());
    m_bar->setGeometry((m_window->width() - width) / 2, m_window->height() - kMargin - height,
                       width, height);
}

bool NoticeHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::Resize)
            place();
        // Layers opened later must not cover the notice.
        if (event->type() == QEvent::ChildAdded && isShowing())
            QTimer::singleShot(0, m_bar, [bar = m_bar] { bar->raise(); });
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ui_kit
