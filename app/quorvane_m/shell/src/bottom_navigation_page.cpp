#include "quorvane_m/shell/bottom_navigation_page.h"

#include "quorvane_m/shell/error_log.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace shell {

namespace {

constexpr int kBarHeight = 60;
constexpr int kNavigationHeight = 72;
constexpr int kDrawerWidth = 320;

// Closes the drawer when the dimmed page beside it is tapped.
class Scrim : public QWidget
{
public:
    Scrim(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap))
    {
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet("background: rgba(0, 0, 0, 140)");
    }

protected:
    void mouseReleaseEvent(QMouseEvent*) override { m_onTap(); }

private:
    std::function<void()> m_onTap;
};

QString navigationPartStyle(bool selected)
{
    const QString color = selected ? ui_kit::colors::primary.name() : ui_kit::colors::grey.name();
    return "color: " + color + "; font-weight: " + (selected ? "bold" : "normal");
}

} // namespace

BottomNavigationPage::BottomNavigationPage(std::vector<NavigationTab> tabs,
                                           QvmNavigationPage initial, QWidget* parent)
    : QWidget(parent), m_pages(new QStackedWidget(this)), m_bars(new QStackedWidget(this)),
      m_emptyBar(new QWidget(m_bars)), m_scrim(nullptr), m_drawer(new QWidget(this)),
      m_drawerSections(new QStackedWidget(m_drawer)), m_emptyDrawer(new QWidget(m_drawerSections))
{
    setObjectName("BottomNavigationPage");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet("#BottomNavigationPage { background: " + ui_kit::colors::background.name() +
                  "; }");
    std::stable_sort(tabs.begin(), tabs.end(), [](const NavigationTab& a, const NavigationTab& b) {
        return a.page < b.page;
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Top bar: the drawer button, then the tab's content.
    auto* topBar = new QWidget(this);
    topBar->setObjectName("TopBar");
    topBar->setAttribute(Qt::WA_StyledBackground);
    topBar->setStyleSheet("#TopBar { background: " + ui_kit::colors::bar.name() + "; }");
    topBar->setFixedHeight(kBarHeight);
    auto* barRow = new QHBoxLayout(topBar);
    barRow->setContentsMargins(6, 6, 6, 6);
    auto* menu = new QPushButton("menu", topBar);
    menu->setObjectName("DrawerButton");
    menu->setFont(ui_kit::iconFont(28));
    menu->setFixedSize(ui_kit::kTouchTarget, ui_kit::kTouchTarget);
    menu->setStyleSheet("QPushButton { border: none; color: white; background: transparent; }");
    connect(menu, &QPushButton::clicked, this, [this] { openDrawer(); });
    barRow->addWidget(menu);
    m_bars->addWidget(m_emptyBar);
    barRow->addWidget(m_bars, 1);
    column->addWidget(topBar);
    column->addWidget(m_pages, 1);

    // Navigation bar.
    auto* navigation = new QWidget(this);
    navigation->setObjectName("NavigationBar");
    navigation->setAttribute(Qt::WA_StyledBackground);
    navigation->setStyleSheet("#NavigationBar { background: " + ui_kit::colors::bar.name() +
                              "; border-top: 1px solid " +
                              ui_kit::colors::divider.name(QColor::HexArgb) + "; }");
    navigation->setFixedHeight(kNavigationHeight);
    auto* navigationRow = new QHBoxLayout(navigation);
    navigationRow->setContentsMargins(0, 0, 0, 0);
    navigationRow->setSpacing(0);
    column->addWidget(navigation);

    m_drawerSections->addWidget(m_emptyDrawer);

    for (NavigationTab& tab : tabs) {
        Built built;
        built.tab = std::move(tab);
        built.shared = built.tab.makeShared ? built.tab.makeShared() : nullptr;
        built.page =
            built.tab.makePage ? built.tab.makePage(m_pages, built.shared) : new QWidget(m_pages);
        m_pages->addWidget(built.page);
        if (built.tab.makeBar) {
            built.bar = built.tab.makeBar(m_bars, built.shared);
            m_bars->addWidget(built.bar);
        }
        if (built.tab.makeDrawerSection) {
            built.drawer = built.tab.makeDrawerSection(m_drawerSections, built.shared);
            m_drawerSections->addWidget(built.drawer);
        }
        built.button = new QPushButton(navigation);
        built.button->setObjectName("tab_" + built.tab.label);
        built.button->setMinimumHeight(ui_kit::kTouchTarget);
        built.button->setStyleSheet("QPushButton { border: none; background: transparent; }");
        auto* buttonColumn = new QVBoxLayout(built.button);
        buttonColumn->setContentsMargins(0, 6, 0, 6);
        buttonColumn->setSpacing(2);
        built.buttonIcon = new QLabel(built.tab.icon, built.button);
        built.buttonIcon->setFont(ui_kit::iconFont(28));
        built.buttonLabel = new QLabel(built.tab.label, built.button);
        for (QLabel* part : {built.buttonIcon, built.buttonLabel}) {
            part->setAlignment(Qt::AlignCenter);
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
            buttonColumn->addWidget(part);
        }
        built.button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        const std::size_t index = m_tabs.size();
        connect(built.button, &QPushButton::clicked, this, [this, index] {
            if (index < m_tabs.size())
                fireAndForgetSelect(m_tabs[index].tab.page);
        });
        navigationRow->addWidget(built.button);
        m_tabs.push_back(std::move(built));
    }

    // The drawer lies over everything, beside a scrim that closes it.
    m_scrim = new Scrim([this] { closeDrawer(); }, this);
    m_scrim->hide();
    m_drawer->setParent(this);
    m_drawer->setObjectName("Drawer");
    m_drawer->setAttribute(Qt::WA_StyledBackground);
    m_drawer->setStyleSheet("#Drawer { background: " + ui_kit::colors::surface.name() + "; }");
    auto* drawerColumn = new QVBoxLayout(m_drawer);
    drawerColumn->setContentsMargins(0, 16, 0, 16);
    auto* title = new QLabel("QuorvaneM", m_drawer);
    QFont titleFont = title->font();
    titleFont.setPixelSize(22);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setContentsMargins(16, 0, 16, 8);
    drawerColumn->addWidget(title);
    drawerColumn->addWidget(m_drawerSections);
    m_appSections = new QVBoxLayout;
    m_appSections->setContentsMargins(0, 0, 0, 0);
    m_appSections->setSpacing(0);
    drawerColumn->addLayout(m_appSections);
    drawerColumn->addStretch(1);
    m_drawer->hide();

    std::size_t start = 0;
    for (std::size_t i = 0; i < m_tabs.size(); ++i) {
        if (m_tabs[i].tab.page == initial)
            start = i;
    }
    if (!m_tabs.empty())
        show(start);
    refreshFrame();
}

BottomNavigationPage::~BottomNavigationPage() = default;

void BottomNavigationPage::addAppDrawerSection(QWidget* section)
{
    section->setParent(m_drawer);
    m_appSections->addWidget(section);
}

void BottomNavigationPage::fireAndForgetSelect(QvmNavigationPage page)
{
    common::runDetached(selectPage(page), [](const std::exception_ptr& error) { logError(error); });
}

const BottomNavigationPage::Built* BottomNavigationPage::current() const
{
    return m_current ? &m_tabs[*m_current] : nullptr;
}

std::optional<QvmNavigationPage> BottomNavigationPage::currentPage() const
{
    if (const Built* built = current())
        return built->tab.page;
    return std::nullopt;
}

bool BottomNavigationPage::hasTab(QvmNavigationPage page) const
{
    return std::any_of(m_tabs.begin(), m_tabs.end(),
                       [page](const Built& built) { return built.tab.page == page; });
}

QCoro::Task<bool> BottomNavigationPage::selectPage(QvmNavigationPage page)
{
    const auto target = std::find_if(m_tabs.begin(), m_tabs.end(),
                                     [page](const Built& built) { return built.tab.page == page; });
    if (target == m_tabs.end() || m_switching || currentPage() == page)
        co_return false;
    const std::size_t index = static_cast<std::size_t>(target - m_tabs.begin());
    QPointer<BottomNavigationPage> self(this);
    m_switching = true;
    if (const Built* leaving = current(); leaving && leaving->tab.onLeave) {
        try {
            co_await leaving->tab.onLeave(leaving->shared);
        } catch (...) {
            // A failed leave hook must not keep the operator on the tab.
            logError(std::current_exception());
        }
        if (!self)
            co_return false;
    }
    m_switching = false;
    show(index);
    co_return true;
}

void BottomNavigationPage::show(std::size_t index)
{
    m_current = index;
    m_pages->setCurrentWidget(m_tabs[index].page);
    for (std::size_t i = 0; i < m_tabs.size(); ++i) {
        m_tabs[i].buttonIcon->setStyleSheet(navigationPartStyle(i == index));
        m_tabs[i].buttonLabel->setStyleSheet(navigationPartStyle(i == index));
    }
    refreshFrame();
    Q_EMIT pageShown(m_tabs[index].tab.page);
}

void BottomNavigationPage::refreshFrame()
{
    const Built* built = current();
    m_bars->setCurrentWidget(built && built->bar && m_connected ? built->bar : m_emptyBar);
    m_drawerSections->setCurrentWidget(built && built->drawer ? built->drawer : m_emptyDrawer);
}

void BottomNavigationPage::setDeviceConnected(bool connected)
{
    m_connected = connected;
    refreshFrame();
}

void BottomNavigationPage::addDisconnectedHook(std::function<void()> hook)
{
    m_disconnectedHooks.push_back(std::move(hook));
}

void BottomNavigationPage::notifyDisconnected()
{
    for (const auto& hook : m_disconnectedHooks)
        hook();
}

void BottomNavigationPage::setSetupFileOpenedHandler(std::function<void(const QString&)> handler)
{
    m_setupOpened = std::move(handler);
}

void BottomNavigationPage::notifySetupFileOpened(const QString& path)
{
    if (m_setupOpened)
        m_setupOpened(path);
}

void BottomNavigationPage::openDrawer()
{
    layoutDrawer();
    m_scrim->show();
    m_scrim->raise();
    m_drawer->show();
    m_drawer->raise();
}

void BottomNavigationPage::closeDrawer()
{
    m_drawer->hide();
    m_scrim->hide();
}

bool BottomNavigationPage::isDrawerOpen() const
{
    return m_drawer->isVisible();
}

QWidget* BottomNavigationPage::currentPageWidget() const
{
    const Built* built = current();
    return built ? built->page : nullptr;
}

QWidget* BottomNavigationPage::currentBarContent() const
{
    QWidget* shown = m_bars->currentWidget();
    return shown == m_emptyBar ? nullptr : shown;
}

QWidget* BottomNavigationPage::currentDrawerSection() const
{
    QWidget* shown = m_drawerSections->currentWidget();
    return shown == m_emptyDrawer ? nullptr : shown;
}

NavigationTab::Shared BottomNavigationPage::sharedOf(QvmNavigationPage page) const
{
    for (const Built& built : m_tabs) {
        if (built.tab.page == page)
            return built.shared;
    }
    return nullptr;
}

void BottomNavigationPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutDrawer();
}

void BottomNavigationPage::layoutDrawer()
{
    m_scrim->setGeometry(rect());
    m_drawer->setGeometry(0, 0, std::min(kDrawerWidth, width() * 4 / 5), height());
}

} // namespace shell
