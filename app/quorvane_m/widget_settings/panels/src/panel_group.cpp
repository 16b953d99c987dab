#include "quorvane_m/widget_settings/panels/panel_group.h"

#include "quorvane_m/widget_settings/panels/panel_rows.h"
#include "quorvanem/ui_kit/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace widget_settings::panels {

PanelGroup::PanelGroup(const QString& key, const QString& title, GroupIcons icons, QWidget* parent)
    : QWidget(parent), m_icons(icons), m_header(new QWidget(this)),
      m_title(new QLabel(title, m_header)), m_icon(new QLabel(m_header)), m_body(new QWidget(this))
{
    setObjectName(key);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header->setObjectName("PanelGroupHeader");
    m_header->setMinimumHeight(56);
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->installEventFilter(this);
    auto* line = new QHBoxLayout(m_header);
    line->setContentsMargins(16, 4, 12, 4);
    m_title->setObjectName("PanelGroupTitle");
    m_title->setWordWrap(true);
    m_title->setStyleSheet(QStringLiteral("color: white; font-size: %1px; background: transparent;")
                               .arg(kRowTitleSize));
    m_icon->setObjectName("PanelGroupIcon");
    m_icon->setFont(ui_kit::iconFont(28));
    m_icon->setStyleSheet("color: white; background: transparent;");
    line->addWidget(m_title, 1);
    line->addWidget(m_icon);
    column->addWidget(m_header);

    m_body->setObjectName("PanelGroupBody");
    m_bodyColumn = new QVBoxLayout(m_body);
    m_bodyColumn->setContentsMargins(0, 0, 0, 0);
    m_bodyColumn->setSpacing(0);
    column->addWidget(m_body);
    apply();
}

void PanelGroup::setValue(bool value)
{
    if (value == m_value)
        return;
    m_value = value;
    apply();
}

QString PanelGroup::title() const
{
    return m_title->text();
}

void PanelGroup::setTitle(const QString& title)
{
    m_title->setText(title);
}

QString PanelGroup::iconName() const
{
    if (m_icons == GroupIcons::checkBox)
        return m_value ? QStringLiteral("check_box") : QStringLiteral("check_box_outline_blank");
    return m_value ? QStringLiteral("keyboard_arrow_up") : QStringLiteral("keyboard_arrow_down");
}

void PanelGroup::apply()
{
    m_icon->setText(iconName());
    m_body->setVisible(m_value);
}

bool PanelGroup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_header) {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_pressed = true;
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease && m_pressed) {
            m_pressed = false;
            const auto* release = static_cast<QMouseEvent*>(event);
            if (m_header->rect().contains(release->position().toPoint()))
                report(m_onToggle, !m_value);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace widget_settings::panels
