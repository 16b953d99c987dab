#pragma once

// A stack of pages, the top one shown, without transitions. A pushed page's
// answer arrives when it pops (null when it was replaced or removed). Back
// (Esc, Alt+Left, the mouse back button) pops the innermost stack that can:
// a stack nested in a page of another one goes first.

#include "quorvanem/ui_kit/detail/pending_answer.h"

#include <QStackedWidget>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <qcoro/qcorotask.h>

namespace ui_kit {

// A page that decides itself how the back action leaves it (with an answer,
// or not at all); the stack asks it instead of popping it.
class PageBackHandler
{
public:
    virtual ~PageBackHandler() = default;
    virtual void onBackRequested() = 0;
};

class NavigationStack : public QStackedWidget
{
    Q_OBJECT

public:
    // Takes ownership of `initialPage` (may be null).
    explicit NavigationStack(QWidget* initialPage = nullptr, QWidget* parent = nullptr);
    ~NavigationStack() override;

    // The stack that holds `widget`, or the outermost one of its window.
    static NavigationStack* of(const QWidget* widget);
    static NavigationStack* rootOf(const QWidget* widget);

    int depth() const { return count(); }
    QWidget* top() const { return currentWidget(); }
    bool canPop() const { return count() > 1; }

    // Shows `page` on top; the answer is what it pops with.
    QCoro::Task<QVariant> push(QWidget* page);
    // Removes the top page unless it is the only one.
    bool pop(const QVariant& answer = {});
    // Puts `page` in the top page's place.
    void replace(QWidget* page);
    // Leaves `page` as the only page.
    void replaceAll(QWidget* page);
    // As replaceAll, unless the only page already is one made under `key`:
    // several listeners may ask for the same reset after one event. Answers
    // whether a page was made.
    bool replaceAll(const QString& key, const std::function<QWidget*()>& make);
    static QString keyOf(const QWidget* page);

    // Pops the innermost stack, inside this one's top page or this one, that
    // can (a PageBackHandler top page is asked instead); answers whether one
    // did or was asked.
    bool back();
    NavigationStack* innermostPoppable();

signals:
    void topChanged(QWidget* top);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void add(QWidget* page);
    void remove(QWidget* page, const QVariant& answer);
    bool isBackEvent(QObject* watched, QEvent* event) const;

    std::map<QWidget*, std::unique_ptr<detail::PendingAnswer>> m_answers;
};

} // namespace ui_kit
