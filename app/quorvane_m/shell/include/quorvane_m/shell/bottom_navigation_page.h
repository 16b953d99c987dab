#pragma once

// The main navigation page: a top bar, the pages of the main tabs and a
// navigation bar below, with a side drawer. Each feature registers its tab;
// tabs that are not registered are not shown.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QStackedWidget;
class QPushButton;
class QLabel;
class QVBoxLayout;

namespace shell {

// In the order the navigation bar shows them. `setup` is the connect page.
enum class QvmNavigationPage
{
    setup,
    setups,
    config,
    live,
};

struct NavigationTab
{
    using Shared = std::shared_ptr<QObject>;
    using Builder = std::function<QWidget*(QWidget* parent, const Shared& shared)>;

    QvmNavigationPage page = QvmNavigationPage::setup;
    QString label;
    // A glyph name of the icon font.
    QString icon;
    // The object the tab's page and bar share (the live tab's page
    // controller); made once with the navigation page.
    std::function<Shared()> makeShared;
    Builder makePage;
    // Top-bar content, shown only while a device is connected and the tab is
    // selected.
    Builder makeBar;
    // The tab's drawer section, shown while the tab is selected.
    Builder makeDrawerSection;
    // Awaited before another tab is selected (the live tab's thumbnail).
    std::function<QCoro::Task<void>(const Shared& shared)> onLeave;
};

class BottomNavigationPage : public QWidget
{
    Q_OBJECT

public:
    // Opens on `initial`, or on the first registered tab when that one is not.
    BottomNavigationPage(std::vector<NavigationTab> tabs,
                         QvmNavigationPage initial = QvmNavigationPage::setup,
                         QWidget* parent = nullptr);
    ~BottomNavigationPage() override;

    std::optional<QvmNavigationPage> currentPage() const;
    bool hasTab(QvmNavigationPage page) const;
    // Waits for the current tab's leave hook, then shows `page`. A second
    // request while one waits is dropped. Answers whether the tab changed.
    QCoro::Task<bool> selectPage(QvmNavigationPage page);

    // Fed by the connection feature: whether a device is connected.
    void setDeviceConnected(bool connected);
    bool isDeviceConnected() const { return m_connected; }

    // Run after a successful disconnect of the device.
    void addDisconnectedHook(std::function<void()> hook);
    void notifyDisconnected();
    // Asked when a setup file is opened while the app runs.
    void setSetupFileOpenedHandler(std::function<void(const QString& path)> handler);
    void notifySetupFileOpened(const QString& path);

    // A drawer section of the whole app, under the tab's own, on every tab
    // whether a device is connected or not. Takes the section over.
    void addAppDrawerSection(QWidget* section);

    void openDrawer();
    void closeDrawer();
    bool isDrawerOpen() const;

    // The widgets the current tab shows, for the features' tests.
    QWidget* currentPageWidget() const;
    QWidget* currentBarContent() const;
    QWidget* currentDrawerSection() const;
    NavigationTab::Shared sharedOf(QvmNavigationPage page) const;

Q_SIGNALS:
    // A tab was shown (also the first one).
    void pageShown(shell::QvmNavigationPage page);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Built
    {
        NavigationTab tab;
        NavigationTab::Shared shared;
        QWidget* page = nullptr;
        QWidget* bar = nullptr;
        QWidget* drawer = nullptr;
        QPushButton* button = nullptr;
        QLabel* buttonIcon = nullptr;
        QLabel* buttonLabel = nullptr;
    };

    void fireAndForgetSelect(QvmNavigationPage page);
    void show(std::size_t index);
    void refreshFrame();
    void layoutDrawer();
    const Built* current() const;

    std::vector<Built> m_tabs;
    std::optional<std::size_t> m_current;
    bool m_connected = false;
    bool m_switching = false;
    std::vector<std::function<void()>> m_disconnectedHooks;
    std::function<void(const QString&)> m_setupOpened;

    QStackedWidget* m_pages;
    QStackedWidget* m_bars;
    QWidget* m_emptyBar;
    QWidget* m_scrim;
    QWidget* m_drawer;
    QStackedWidget* m_drawerSections;
    QWidget* m_emptyDrawer;
    QVBoxLayout* m_appSections = nullptr;
};

} // namespace shell
