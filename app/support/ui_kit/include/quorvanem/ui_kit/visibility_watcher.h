#pragma once

// Reports which fraction of a widget is on screen: 0 when it is scrolled
// away, on another tab, under a pushed page or in a hidden window, and the
// fraction again when it comes back. Reports come after the change that caused
// them, once per change of the fraction; none come after the widget is gone.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace ui_kit {

class VisibilityWatcher : public QObject
{
    Q_OBJECT

public:
    // Lives as long as `target`. `key` names the watched thing, as
    // "visibility_gcv_" + a component id.
    VisibilityWatcher(QWidget* target, QString key, std::function<void(double fraction)> onChanged);

    const QString& key() const { return m_key; }
    // The last reported fraction, negative before the first report.
    double visibleFraction() const { return m_reported; }

    // The fraction of `widget` inside every widget around it, 0 when hidden.
    static double measure(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchChain();
    void schedule();
    void check();

    QWidget* m_target;
    QString m_key;
    std::function<void(double)> m_onChanged;
    std::vector<QPointer<QWidget>> m_chain;
    bool m_scheduled = false;
    double m_reported = -1.0;
};

} // namespace ui_kit
