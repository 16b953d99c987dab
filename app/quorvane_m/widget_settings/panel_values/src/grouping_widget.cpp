/*
 * A section with a clickable header and an optional content widget that is visible only while the
 * section's flag is set. A left click on the header reaches toggle() through the event filter, and
 * toggle() just reports the negated flag to the callback. The flag itself changes in setValue(),
 * normally called by whoever received that report. Construction, setValue() and setContent() rely
 * on apply() to bring the icon and the content's visibility in line with the flag.
 */
#include "quorvane_m/widget_settings/grouping_widget.h"

#include "quorvanem/ui_kit/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace widget_settings {

namespace {
constexpr int kHeaderHeight = 56;
constexpr int kIconSize = 28;
} // namespace

GroupingWidget::Icons GroupingWidget::checkBoxIcons()
{
    return {QStringLiteral("check_box"), QStringLiteral("check_box_outline_blank")};
}

GroupingWidget::Icons GroupingWidget::chevronIcons()
{
    return {QStringLiteral("expand_less"), QStringLiteral("expand_more")};
}

GroupingWidget::GroupingWidget(bool value, QString title, std::function<void(bool)> onToggle,
                               QWidget* content, Icons icons, QWidget* parent)
    : QWidget(parent), m_value(value), m_onToggle(std::move(onToggle)), m_icons(std::move(icons))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("grouping_header"));
    m_header->setMinimumHeight(kHeaderHeight);
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->installEventFilter(this);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(16, 0, 16, 0);
    m_title = new QLabel(title, m_header);
    m_title->setObjectName(QStringLiteral("grouping_title"));
    m_title->setStyleSheet(QStringLiteral("color: white; font-size: 16px;"));
    m_title->setWordWrap(true);
    row->addWidget(m_title, 1);
    m_icon = new QLabel(m_header);
    m_icon->setObjectName(QStringLiteral("grouping_icon"));
    m_icon->setFont(ui_kit::iconFont(kIconSize));
    m_icon->setStyleSheet(QStringLiteral("color: white;"));
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    column->addWidget(m_header);

    setContent(content);
    // setContent() returns before its own apply() when it is given the pointer already held, so
    // the icon gets its first text here.
    apply();
}

void GroupingWidget::setValue(bool value)
{
    if (value == m_value)
        return;
    m_value = value;
    apply();
}

void GroupingWidget::setTitle(const QString& title)
{
    m_title->setText(title);
}

// Takes ownership of the content and deletes the previous one at once, so pointers to the old
// widget dangle afterwards. Null leaves just the header. The identity check matters: without it,
// passing the current content again would delete the widget about to be added.
void GroupingWidget::setContent(QWidget* content)
{
    if (content == m_content)
        return;
    delete m_content;
    m_content = content;
    if (m_content) {
        m_content->setParent(this);
        layout()->addWidget(m_content);
    }
    apply();
}

void GroupingWidget::toggle()
{
    // The caller decides: the flag changes when it hands a new one back.
    if (m_onToggle)
        m_onToggle(!m_value);
}

bool GroupingWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The header keeps the mouse after a press, so a release can arrive from outside it: on a
        // header 56 high, letting go at y = 60 does not toggle.
        if (mouse->button() == Qt::LeftButton &&
            m_header->rect().contains(mouse->position().toPoint())) {
            toggle();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void GroupingWidget::apply()
{
    m_icon->setText(m_value ? m_icons.whenSet : m_icons.whenClear);
    if (m_content)
        m_content->setVisible(m_value);
}

} // namespace widget_settings
