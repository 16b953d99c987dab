#pragma once

// The real settings page around one instrument's record, in a window of its
// own: the page makes the panel from the record's bundle and keeps it across
// its rebuilds. The dialogs are driven through the harness's keys.

#include "panel_harness.h"
#include "quorvane_m/widget_settings/widget_settings_page.h"

namespace panel_tests {

class OnSettingsPage
{
public:
    OnSettingsPage(instruments::ControlWidgetRecord record, WidgetSettingsDeps deps, QSize size)
        : dialogs(window)
    {
        window.resize(size);
        page = new WidgetSettingsPage(std::move(record), std::move(deps), &window);
        page->resize(size);
        window.show();
        Dialogs::settle();
    }
    OnSettingsPage(const OnSettingsPage&) = delete;
    OnSettingsPage& operator=(const OnSettingsPage&) = delete;
    ~OnSettingsPage()
    {
        while (ui_kit::ModalOverlay* overlay = dialogs.openOverlay())
            overlay->cancel();
        testing_support::drainEvents();
    }

    // Inside `inside` when given, else anywhere in the page's panel.
    template <typename T = QWidget>
    T* find(const QString& key, QWidget* inside = nullptr) const
    {
        QWidget* root = inside ? inside : static_cast<QWidget*>(page->panel());
        return root ? root->findChild<T*>(key) : nullptr;
    }
    void tap(const QString& key, QWidget* inside = nullptr)
    {
        QWidget* target = find(key, inside);
        ASSERT_NE(target, nullptr) << key.toStdString();
        if (auto* grouping = qobject_cast<GroupingWidget*>(target))
            target = grouping->header();
        QTest::mouseClick(target, Qt::LeftButton);
        Dialogs::settle();
    }
    void enter(const QString& key, const QString& text)
    {
        tap(key);
        ASSERT_NE(dialogs.textField(), nullptr) << key.toStdString();
        dialogs.type(text);
        dialogs.confirm();
    }
    template <typename Record>
    const Record& preview() const
    {
        return dynamic_cast<const Record&>(*page->previewWidget());
    }

    QWidget window;
    WidgetSettingsPage* page = nullptr;
    Dialogs dialogs;
};

} // namespace panel_tests
