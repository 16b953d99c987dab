#include "quorvanem/ui_kit/collapsible_section.h"

#include "quorvanem/ui_kit/navigation_stack.h"
#include "quorvanem/ui_kit/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace ui_kit {

namespace {
constexpr const char* kStatesProperty = "quorvanem_section_states";
}

CollapsibleSection::CollapsibleSection(const QString& key, QWidget* title, QWidget* body,
                                       bool initiallyExpanded, QWidget* trailing,
                                       CollapsibleSectionStyle style, QWidget* parent)
    : QWidget(parent), m_key(key), m_header(new QWidget(this)), m_body(body),
      m_mark(new QLabel(m_header)), m_expanded(initiallyExpanded)
{
    setObjectName("CollapsibleSection");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header->setObjectName("CollapsibleSectionHeader");
    m_header->setAttribute(Qt::WA_StyledBackground);
    m_header->setStyleSheet(QString("#CollapsibleSectionHeader { background: %1; }")
                                .arg(style.headerBackground.name(QColor::HexArgb)));
    m_header->setMinimumHeight(kTouchTarget);
    m_header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->installEventFilter(this);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(16, 4, 12, 4);
    row->addWidget(title, 1);
    if (trailing)
        row->addWidget(trailing);
    m_mark->setFont(iconFont(28));
    m_mark->setStyleSheet("color: white; background: transparent");
    row->addWidget(m_mark);
    column->addWidget(m_header);

    m_body->setParent(this);
    m_body->setObjectName(m_body->objectName().isEmpty() ? "CollapsibleSectionBody"
                                                         : m_body->objectName());
    if (style.bodyBackground.alpha() > 0) {
        m_body->setAttribute(Qt::WA_StyledBackground);
        m_body->setStyleSheet(QString("#%1 { background: %2; }")
                                  .arg(m_body->objectName(), style.bodyBackground.name()));
    }
    column->addWidget(m_body);
    apply();
}

QLabel* CollapsibleSection::titleLabel(const QString& text, const QColor& color, int pixelSize)
{
    auto* label = new QLabel(text);
    label->setStyleSheet(QString("color: %1; font-size: %2px; font-weight: bold; background: "
                                 "transparent")
                             .arg(color.name(QColor::HexArgb))
                             .arg(pixelSize));
    return label;
}

QWidget* CollapsibleSection::anchor() const
{
    // The page of the innermost navigation stack around the section, else the window.
    QWidget* page = nullptr;
    for (QWidget* w = const_cast<CollapsibleSection*>(this); w; w = w->parentWidget()) {
        if (w->parentWidget() && qobject_cast<NavigationStack*>(w->parentWidget())) {
            page = w;
            break;
        }
        page = w;
    }
    return page;
}

void CollapsibleSection::restore()
{
    QWidget* holder = anchor();
    if (!holder || holder == this)
        return;
    const QVariantMap states = holder->property(kStatesProperty).toMap();
    if (const auto found = states.find(m_key); found != states.end() && !m_key.isEmpty()) {
        const bool stored = found->toBool();
        if (stored != m_expanded) {
            m_expanded = stored;
            apply();
        }
    }
}

void CollapsibleSection::setExpanded(bool expanded)
{
    if (!m_key.isEmpty()) {
        if (QWidget* holder = anchor(); holder && holder != this) {
            QVariantMap states = holder->property(kStatesProperty).toMap();
            states.insert(m_key, expanded);
            holder->setProperty(kStatesProperty, states);
        }
    }
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    apply();
    emit expandedChanged(expanded);
}

void CollapsibleSection::apply()
{
    m_body->setVisible(m_expanded);
    m_mark->setText(m_expanded ? "expand_less" : "expand_more");
}

bool CollapsibleSection::event(QEvent* event)
{
    // The page is known only once the section sits in it.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        restore();
    return QWidget::event(event);
}

bool CollapsibleSection::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            m_header->rect().contains(mouse->position().toPoint())) {
            toggle();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ui_kit
