// The CONFIG tab's header at the arrangement's threshold, its drawer section,
// the channels card of a group with a warning, and the sub-devices section
// with its dialog for a control, a view-only and a locked device, over the
// gallery's bench. The header's save button is a stand-in until the setups
// feature's button has its source of views.

#include "gallery_bench.h"
#include "quorvane_m/component/attribute_list.h"
#include "quorvane_m/component/device_components_bloc.h"
#include "quorvane_m/config/channels_card.h"
#include "quorvane_m/config/config_header.h"
#include "quorvane_m/config/config_page.h"
#include "quorvane_m/config/sub_devices_section.h"
#include "quorvane_m/config/topology_list.h"
#include "quorvane_m/gallery/scenario_registry.h"
#include "quorvane_m/shell/bottom_navigation_page.h"
#include "quorvane_m/shell/user_repository.h"
#include "quorvane_m/signals/inactive_ai_signals_cubit.h"
#include "quorvane_m/signals/monotonic_clock.h"
#include "quorvanem/common/clock.h"
#include "quorvanem/ui_kit/collapsible_section.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "quorvanem/ui_kit/theme.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace gallery {

namespace {

const QString kGatewayDevice = QString::fromLatin1(GalleryBench::kGateway);
// Serves twice in groupChannelsWithWarning(): as the name the group is created under and as the
// connection string it is then opened by, so both uses must stay the same text.
const QString kGalleryGroup = QStringLiteral("GalleryConfigGroup");

// The holders of these scenarios, with the warnings' rule on a clock the
// scenarios move.
struct SectionsGallery
{
    shell::UserRepository users;
    component::DeviceComponentsBloc components{bench().repository};
    common::ManualClock clock;
    // Built from clock, so it has to be declared after it: members are constructed in the order of
    // their declaration.
    signals_feature::ManualMonotonicClock monotonic{clock};

    // Runs before the members are destroyed, so the bloc is closed while the repository of users
    // and the clocks still exist.
    ~SectionsGallery() { components.close(); }

    // Joins the bench's shared services with the holders of this struct. The first braces fill the
    // fields by position, so their order must follow the declaration of ConfigPageDeps; the card
    // builders and the clock are set by name afterwards.
    config::ConfigPageDeps deps()
    {
        GalleryBench& b = bench();
        config::ConfigPageDeps made{b.repository, b.devices, b.discovery, b.connectBloc,
                                    b.status,     b.locks,   components,  b.appSettings,
                                    b.storage,    users};
        // ChannelsCard::build is called with the context alone, so a lambda takes the parent and
        // drops it. The two sub-device builders below are assigned directly.
        made.cards.channels = [](const config::TopologyContext& context, QWidget*) {
            return config::ChannelsCard::build(context);
        };
        made.cards.subDevices = &config::SubDevicesSection::build;
        made.cards.groupActions = &config::SubDevicesSection::addGroupActions;
        // A plain pointer into this holder: a page made from these deps must not outlive it, which
        // is why the holder is kept until the application ends.
        made.inactiveClock = &monotonic;
        return made;
    }
};

// The scenarios count on getting the same holder at each call. The group scenario, for example,
// advances the clock through one call, while the page got its pointer to that clock through
// another.
SectionsGallery& sectionsGallery()
{
    return untilApplicationEnds<SectionsGallery>();
}

// Sets the save button's factory and leaves the other hooks at their defaults. The button belongs
// to the parent it is given and has no click handler, so pressing it does nothing.
config::ConfigSetupsHooks standInHooks()
{
    config::ConfigSetupsHooks hooks;
    hooks.makeSaveSetupButton = [](QWidget* parent) -> QWidget* {
        auto* save = new QToolButton(parent);
        save->setObjectName("GallerySaveSetupStandIn");
        save->setText("save");
        save->setFont(ui_kit::iconFont(26));
        save->setFixedSize(ui_kit::kTouchTarget, ui_kit::kTouchTarget);
        save->setAutoRaise(true);
        return save;
    };
    return hooks;
}

// The last field is a callable and not a finished set of hooks, so each call of it makes a new
// one.
config::ConfigHeaderDeps headerDeps()
{
    GalleryBench& b = bench();
    return {b.devices, b.connectBloc, b.status, [] {
                return standInHooks();
            }};
}

// The connection decides what the header can show, so it is made before the header: the Quenby as
// a control client with the grid, the Axelor as a view-only client without it. The returned frame
// owns the header as its parent.
std::unique_ptr<QWidget> headerScenario(int width, bool withGrid)
{
    GalleryBench& b = bench();
    if (withGrid)
        b.connectTo(GalleryBench::kQuenby, connection::ClientType::control);
    else
        b.connectTo(GalleryBench::kAxelor, connection::ClientType::viewOnly);
    auto frame = galleryFrame(width, 60);
    frame->setStyleSheet("#GalleryPage { background: #1A1A1A; }");
    auto* bar = new config::ConfigHeader(
        headerDeps(), std::make_shared<config::ConfigStyleNotifier>(), frame.get());
    // Placed by hand, as the frame has no layout here: 48 pixels of height in a frame of 60 leave
    // 12, so a top of 6 centres the header, and its width is exactly the one asked for.
    bar->setGeometry(0, 6, width, 48);
    return frame;
}

// The main page in a root stack, its structure loaded.
std::unique_ptr<ui_kit::NavigationStack> sectionsPageIn(int width, int height,
                                                        config::ConfigPageDeps deps)
{
    auto root = std::make_unique<ui_kit::NavigationStack>();
    auto* page = new config::ConfigPage(std::move(deps), {});
    // The stack gets its page before it is sized and shown, so the page is already in place at the
    // first layout.
    root->replaceAll(page);
    root->resize(width, height);
    root->setObjectName("GalleryRoot");
    // Lets a QWidget subclass paint the background its style sheet gives it.
    root->setAttribute(Qt::WA_StyledBackground);
    root->setStyleSheet("#GalleryRoot { background: #121212; }");
    root->show();
    component::DeviceComponentsBloc& components = sectionsGallery().components;
    // The bloc is shared by the scenarios, so a success state may be left over from an earlier
    // page. Asking also that nothing is in flight for the current device keeps such an old result
    // from ending the wait during a reload.
    GalleryBench::waitFor([&components] {
        return components.holds<component::DeviceComponentsSuccessState>() &&
               !components.isInFlight(components.currentDeviceId());
    });
    QApplication::processEvents();
    return root;
}

// Null when the top of the stack is not a ConfigPage. It fits stacks made by sectionsPageIn(),
// which puts one there.
config::ConfigPage* sectionsTopPage(ui_kit::NavigationStack& root)
{
    return qobject_cast<config::ConfigPage*>(root.top());
}

// A page may hold several widgets of this name, so the first visible one is taken. A widget counts
// as visible only when its ancestors are shown too, so call this after the root's show(). Null
// when none is visible.
QWidget* visibleSubDevicesSection(QWidget* page)
{
    for (QWidget* section : page->findChildren<QWidget*>("SubDevicesSection"))
        if (section->isVisible())
            return section;
    return nullptr;
}

// The gateway's page with its sub-devices open and the first one's dialog.
std::unique_ptr<QWidget> gatewaySubDevices(connection::ClientType type)
{
    // The client type is settled before the page is built. It is the one thing in which the
    // control and view-only scenarios differ.
    bench().connectTo(kGatewayDevice, type);
    auto root = sectionsPageIn(799, 760, sectionsGallery().deps());
    if (QWidget* section = visibleSubDevicesSection(sectionsTopPage(*root))) {
        // The search goes through the whole subtree, and its result is used unchecked: the section
        // has to contain a CollapsibleSection.
        section->findChild<ui_kit::CollapsibleSection*>()->setExpanded(true);
        QApplication::processEvents();
        // Looked up only after the expansion's events have run. Without such a button the scenario
        // still returns the page, with the section open and no dialog.
        if (auto* more = section->findChild<QPushButton*>("SubDeviceMoreButton"))
            more->click();
    }
    QApplication::processEvents();
    return root;
}

// A locked device's section: chevrons, no "Add sub-device".
std::unique_ptr<QWidget> lockedSubDevices()
{
    // The connection itself is an ordinary control one; the lock is set by hand in the context
    // below. The real page is loaded because a TopologyContext needs a ConfigPage to refer to.
    bench().connectTo(kGatewayDevice, connection::ClientType::control);
    auto root = sectionsPageIn(799, 400, sectionsGallery().deps());
    config::ConfigPage* page = sectionsTopPage(*root);
    config::TopologyContext context{*page, {}};
    // The rows are made up here rather than read from the bench: the key is the sub-device's path,
    // the value the name. Inserting the same path twice would replace the name and not add a row.
    context.structure.subDevices.insert_or_assign("/quorvanem/Dev/QV-GW01/Dev/QV-2001",
                                                  "Granvelt G1");
    context.structure.subDevices.insert_or_assign("/quorvanem/Dev/QV-GW01/Dev/QV-2002",
                                                  "Granvelt G2");
    context.structure.canAddDevices = true;
    context.resolvedId = "/gallery/locked";
    context.deviceName = "Gateway";
    context.locked = true;
    // The structure says that devices can be added, while this flag withholds the permission. The
    // missing "Add sub-device" thus comes from the lock and not from a device without that
    // ability.
    context.mayAddSubDevices = false;
    context.device = bench().devices.device();
    auto frame = galleryFrame(799, 400);
    auto* column = new QVBoxLayout(frame.get());
    auto* note = new QLabel("Locked: the rows open the sub-devices, nothing is added or removed");
    note->setWordWrap(true);
    column->addWidget(note);
    QWidget* section = config::SubDevicesSection::build(context, frame.get());
    column->addWidget(section);
    column->addStretch(1);
    section->findChild<ui_kit::CollapsibleSection*>()->setExpanded(true);
    // The page stays alive with the frame; the section's actions refer to it.
    root->setParent(frame.get());
    // Hidden explicitly, since showing a parent also shows the children that were not hidden this
    // way; the page would otherwise appear over the section.
    root->hide();
    // The frame owns the page since setParent(). Without the release the unique_ptr would delete
    // it on return, and the section's actions would refer to a destroyed page.
    root.release();
    return frame;
}

// A group of the Quenby and the Vantor, with one inactive signal of the Vantor.
std::unique_ptr<QWidget> groupChannelsWithWarning()
{
    // The steps depend on each other: make the group, connect to it, load the page, find the
    // signal, switch it off, move the clock, wait for the warning, switch the signal on again and
    // scroll to its row.
    GalleryBench& b = bench();
    GalleryBench::settle(b.connectBloc.add(connection::DisconnectEvent{}));
    GalleryBench::settle([](GalleryBench& b) -> QCoro::Task<> {
        try {
            auto createMultideviceTask =
                b.repository.createMultidevice(kGalleryGroup, {"QV-1001", "QV-1002"});
            co_await std::move(createMultideviceTask);
        } catch (...) {
            // Made by an earlier run of the scenario in this process.
        }
    }(b));
    connection::ConnectToDeviceEvent event;
    event.connectionString = kGalleryGroup;
    event.grouped = true;
    GalleryBench::settle(b.connectBloc.add(event));
    auto root = sectionsPageIn(799, 900, sectionsGallery().deps());
    config::ConfigPage* page = sectionsTopPage(*root);
    // The tree is awaited separately, as sectionsPageIn() waits for the components bloc and not
    // for the page's own tree.
    GalleryBench::waitFor([page] { return page->lastTree().has_value(); });
    QString signalId;
    QString channelId;
    // Checked again after the wait: without a tree both ids stay empty, and the steps for the
    // warning are skipped.
    if (page->lastTree())
        for (const auto& group : config::detail::collectChannelGroups(*page->lastTree(), {}, true))
            if (group.name == "Vantor V2")
                for (const bridge::TreeNode* channel : group.channels)
                    if (channel->name == "AI0" && !channel->outputSignals.empty()) {
                        // Both ids come from the same channel: the signal's is for the write, the
                        // channel's for finding the row later. The loops do not stop at a match,
                        // so a later matching channel would replace an earlier one.
                        signalId = channel->outputSignals.front().globalId;
                        channelId = channel->globalId;
                    }
    if (!signalId.isEmpty()) {
        const QString path = component::attributeWritePath(signalId);
        // The path is a parameter and not a capture, so the coroutine keeps its own copy in its
        // frame across the co_await.
        GalleryBench::settle([](GalleryBench& b, QString path) -> QCoro::Task<> {
            co_await b.repository.setAttribute(path, "active", "False");
        }(b, path));
        // The page measures the interval on this manual clock, so it is moved by the full minimum
        // at once instead of waiting in real time. It has to happen after the write and before the
        // wait below.
        sectionsGallery().clock.advance(signals_feature::InactiveAiSignalsCubit::kMinimumInterval);
        // The state pointer is null while the cubit is in another state, so it is tested before
        // the list. An empty list does not end the wait either.
        GalleryBench::waitFor(
            [page] {
                const auto* state = page->inactiveAiSignals()
                                        .stateAs<signals_feature::InactiveAiSignalsSuccessState>();
                return state && !state->inactiveSignals.empty();
            },
            std::chrono::seconds(10));
        // The warning stays drawn; the bench's signal is active again for later scenarios.
        GalleryBench::settle([](GalleryBench& b, QString path) -> QCoro::Task<> {
            co_await b.repository.setAttribute(path, "active", "True");
        }(b, path));
    }
    QApplication::processEvents();
    // The Vantor's rows, with the warning, in view.
    auto* card = qobject_cast<config::ChannelsCard*>(
        page->topologyList()->slotContent(config::TopologyList::kChannelsSlot));
    if (card && card->channelRow(channelId)) {
        // The content is brought to its full size and the events are run first, so that the scroll
        // range is up to date when the row is scrolled to.
        page->topologyList()->scrollArea()->widget()->adjustSize();
        QApplication::processEvents();
        // The 300 is a vertical margin around the row, which brings its neighbours into view as
        // well. Near an end of the content Qt scrolls as far as it can.
        page->topologyList()->scrollArea()->ensureWidgetVisible(card->channelRow(channelId), 0,
                                                                300);
    }
    return root;
}

// Builds a navigation with CONFIG as its single tab and opens the drawer. Bar and drawer section
// come from two factories that ignore the shared object they are offered; each gets its own header
// deps over the same bench.
std::unique_ptr<QWidget> drawerSectionScenario()
{
    bench().connectTo(GalleryBench::kQuenby, connection::ClientType::control);
    shell::NavigationTab tab;
    tab.page = shell::QvmNavigationPage::config;
    tab.label = "CONFIG";
    tab.icon = "tune";
    tab.makeBar = [](QWidget* parent, const shell::NavigationTab::Shared&) {
        return new config::ConfigHeader(headerDeps(),
                                        std::make_shared<config::ConfigStyleNotifier>(), parent);
    };
    tab.makeDrawerSection = [](QWidget* parent, const shell::NavigationTab::Shared&) {
        return new config::ConfigMenuItems(headerDeps(), parent);
    };
    auto root = std::make_unique<ui_kit::NavigationStack>();
    auto* navigation = new shell::BottomNavigationPage({tab}, shell::QvmNavigationPage::config);
    // Set before the page is shown and the drawer opened, so that both are drawn in the connected
    // state.
    navigation->setDeviceConnected(true);
    root->replaceAll(navigation);
    root->resize(800, 600);
    root->show();
    navigation->openDrawer();
    QApplication::processEvents();
    return root;
}

} // namespace

// Binds names to factories. The bench is touched inside the lambdas, so a scenario's connection is
// made when its lambda is called and not by writing it down here.
void registerConfigSectionScenarios(ScenarioRegistry& registry)
{
    // The pairs at 900 and 901 differ by one pixel, to show the header on both sides of its change
    // of arrangement, once with the grid and once without.
    registry.add("config_header_900", [] { return headerScenario(900, true); });
    registry.add("config_header_901", [] { return headerScenario(901, true); });
    registry.add("config_header_900_no_toggle", [] { return headerScenario(900, false); });
    registry.add("config_header_901_no_toggle", [] { return headerScenario(901, false); });
    registry.add("config_drawer_section", [] { return drawerSectionScenario(); });
    registry.add("config_channels_group_warning", [] { return groupChannelsWithWarning(); });
    registry.add("config_sub_devices_dialog",
                 [] { return gatewaySubDevices(connection::ClientType::control); });
    registry.add("config_sub_devices_view_only",
                 [] { return gatewaySubDevices(connection::ClientType::viewOnly); });
    registry.add("config_sub_devices_locked", [] { return lockedSubDevices(); });
}

} // namespace gallery
