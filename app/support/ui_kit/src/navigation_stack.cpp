#include "quorvanem/ui_kit/navigation_stack.h"

#include "quorvanem/ui_kit/modal_overlay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace ui_kit {

namespace {
constexpr const char* kKeyProperty = "quorvanem_page_key";
}

NavigationStack::NavigationStack(QWidget* initialPage, QWidget* parent) : QStackedWidget(parent)
{
    setObjectName("NavigationStack");
    if (initialPage)
        add(initialPage);
    // Back input reaches whichever widget has focus or lies under the mouse;
    // the outermost stack of the window routes it.
    qApp->installEventFilter(this);
}

NavigationStack::~NavigationStack()
{
    // The pages go with the stack; whoever awaits one gets the null answer.
    m_answers.clear();
}

NavigationStack* NavigationStack::of(const QWidget* widget)
{
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* stack = qobject_cast<NavigationStack*>(w))
            return stack;
    return nullptr;
}

NavigationStack* NavigationStack::rootOf(const QWidget* widget)
{
    NavigationStack* root = qobject_cast<NavigationStack*>(const_cast<QWidget*>(widget));
    for (NavigationStack* s = of(widget); s; s = of(s))
        root = s;
    return root;
}

void NavigationStack::add(QWidget* page)
{
    m_answers[page] = std::make_unique<detail::PendingAnswer>();
    setCurrentIndex(addWidget(page));
    emit topChanged(page);
}

void NavigationStack::remove(QWidget* page, const QVariant& answer)
{
    removeWidget(page);
    page->hide();
    // Later: the page may be the one whose slot asked for it to go.
    page->deleteLater();
    if (auto found = m_answers.find(page); found != m_answers.end()) {
        found->second->resolve(answer);
        m_answers.erase(found);
    }
}

QCoro::Task<QVariant> NavigationStack::push(QWidget* page)
{
    add(page);
    return m_answers.at(page)->wait();
}

bool NavigationStack::pop(const QVariant& answer)
{
    if (!canPop())
        return false;
    QWidget* leaving = currentWidget();
    setCurrentIndex(count() - 2);
    remove(leaving, answer);
    emit topChanged(currentWidget());
    return true;
}

void NavigationStack::replace(QWidget* page)
{
    QWidget* leaving = currentWidget();
    add(page);
    if (leaving)
        remove(leaving, QVariant());
}

void NavigationStack::replaceAll(QWidget* page)
{
    std::vector<QWidget*> leaving;
    for (int i = 0; i < count(); ++i)
        leaving.push_back(widget(i));
    add(page);
    for (QWidget* old : leaving)
        remove(old, QVariant());
}

bool NavigationStack::replaceAll(const QString& key, const std::function<QWidget*()>& make)
{
    if (count() == 1 && keyOf(currentWidget()) == key)
        return false;
    QWidget* page = make();
    page->setProperty(kKeyProperty, key);
    replaceAll(page);
    return true;
}

QString NavigationStack::keyOf(const QWidget* page)
{
    return page ? page->property(kKeyProperty).toString() : QString();
}

NavigationStack* NavigationStack::innermostPoppable()
{
    if (QWidget* page = currentWidget()) {
        for (NavigationStack* inner : page->findChildren<NavigationStack*>()) {
            if (of(inner) != this || !inner->isVisibleTo(page))
                continue;
            if (NavigationStack* found = inner->innermostPoppable())
                return found;
        }
    }
    return canPop() ? this : nullptr;
}

bool NavigationStack::back()
{
    NavigationStack* target = innermostPoppable();
    if (!target)
        return false;
    if (auto* handler = dynamic_cast<PageBackHandler*>(target->top())) {
        handler->onBackRequested();
        return true;
    }
    return target->pop();
}

bool NavigationStack::isBackEvent(QObject* watched, QEvent* event) const
{
    bool back = false;
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        back = key->key() == Qt::Key_Escape || key->key() == Qt::Key_Back ||
               (key->key() == Qt::Key_Left && key->modifiers() == Qt::AltModifier);
    } else if (event->type() == QEvent::MouseButtonPress) {
        back = static_cast<QMouseEvent*>(event)->button() == Qt::BackButton;
    }
    if (!back || !watched->isWidgetType())
        return false;
    auto* receiver = static_cast<QWidget*>(watched);
    if (receiver->window() != window() || of(this))
        return false;
    // An open layer answers Esc itself.
    for (QWidget* w = receiver; w; w = w->parentWidget())
        if (qobject_cast<ModalOverlay*>(w))
            return false;
    return true;
}

bool NavigationStack::eventFilter(QObject* watched, QEvent* event)
{
    if (isBackEvent(watched, event) && back())
        return true;
    return QStackedWidget::eventFilter(watched, event);
}

} // namespace ui_kit
