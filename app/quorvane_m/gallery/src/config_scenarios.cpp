// The configuration page over the gallery's connection to the simulated
// Quenby: the plain list, the pane from 800 px, a pushed page's bar at the
// picture's threshold, the loading and failure boxes and the walkthrough.
// The walkthrough's cards are stand-ins until their own screens exist.

#include "gallery_connection.h"
#include "quorvane/platform/scripted_file_dialogs.h"
#include "quorvane_m/component/device_components_bloc.h"
#include "quorvane_m/config/config_page.h"
#include "quorvane_m/config/configuration_transfer.h"
#include "quorvane_m/config/function_blocks_card.h"
#include "quorvane_m/connection/connect_bloc.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/gallery/scenario_registry.h"
#include "quorvane_m/shell/app_settings_repository.h"
#include "quorvane_m/shell/user_repository.h"
#include "quorvanem/bridge/detail/completion.h"
#include "quorvanem/tooltip_overlay/tooltip_controller.h"
#include "quorvanem/ui_kit/modal_overlay.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "quorvanem/ui_kit/theme.h"
#include "quorvanem/ui_kit/title_card.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>
#include <vector>

namespace gallery {

namespace {

// Passed to connectTo by the scenarios that find no connection open.
const QString kQuenbyDevice = QStringLiteral("daq.nd://127.0.0.1:7420");

using PendingStructure = bridge::detail::Completion<bridge::DeviceStructure>;

// Takes the shared pointer by value, so the coroutine frame keeps the completion alive for as long
// as it waits.
QCoro::Task<bridge::DeviceStructure> awaitStructure(std::shared_ptr<PendingStructure> pending)
{
    co_return co_await pending->wait();
}

// The scenarios' own holders over the gallery's connection.
struct ConfigGallery
{
    shell::UserRepository users;
    component::DeviceComponentsBloc components{galleryConnection().repository};
    // Structure reads that end only with the gallery, and one that always fails.
    std::vector<std::shared_ptr<PendingStructure>> pending;
    // Each read adds a completion that nothing completes before the destructor, so a load started
    // here stays in progress. The lambda holds this and pushes into pending, which is declared
    // earlier so that it exists first and is destroyed later; the object must therefore not be
    // moved or copied.
    component::DeviceComponentsBloc loading{[this](QString) {
                                                pending.push_back(
                                                    std::make_shared<PendingStructure>());
                                                return awaitStructure(pending.back());
                                            },
                                            galleryConnection().repository.facade()};
    component::DeviceComponentsBloc failing{
        [](QString) -> QCoro::Task<bridge::DeviceStructure> {
            // The throw happens inside a coroutine, so the error arrives through the task when it
            // is awaited. The co_return after it is not reached, but without it the lambda would
            // be a plain function and would throw at the call itself.
            throw std::runtime_error("Get device channels and function blocks failed!");
            co_return bridge::DeviceStructure{};
        },
        galleryConnection().repository.facade()};

    config::DeviceConfigurationBloc transfers{galleryConnection().repository};
    platform::ScriptedFileDialogs files;

    // The blocs are closed before the open reads are failed, so the errors reach a closed bloc.
    // Failing them lets the coroutines suspended in awaitStructure run to their end.
    ~ConfigGallery()
    {
        transfers.close();
        loading.close();
        for (const auto& read : pending)
            if (!read->isCompleted())
                read->fail(std::make_exception_ptr(std::runtime_error("gallery ended")));
    }
};

ConfigGallery* g_config = nullptr;

// Created on first use and deleted by a post routine, which Qt runs while the application object
// is being destroyed; a static object would go later, after the application. The pointer is reset,
// so a later call would make a new instance.
ConfigGallery& configGallery()
{
    if (!g_config) {
        g_config = new ConfigGallery();
        qAddPostRoutine([] {
            delete g_config;
            g_config = nullptr;
        });
    }
    return *g_config;
}

// Runs the event loop in slices of 20 ms until done() is true or the limit has passed, and returns
// in both cases without telling which. done() is tested first, so a condition already met costs no
// wait; a limit of 3000 ms allows about 150 slices.
void waitUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer watch;
    watch.start();
    while (!done() && watch.elapsed() < limitMs) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// The components bloc is a parameter, so a scenario can put the loading or the failing bloc behind
// the same page.
config::ConfigPageDeps pageDeps(component::DeviceComponentsBloc& components)
{
    GalleryConnection c = galleryConnection();
    return {c.repository, c.devices,  c.discovery,   c.connectBloc, c.status,
            c.locks,      components, c.appSettings, c.storage,     configGallery().users};
}

// A stand-in tile with an arrow, as the device configuration tile will be.
QWidget* standInTile(const QString& text)
{
    auto* tile = new QWidget();
    tile->setObjectName("GalleryStandInTile");
    tile->setAttribute(Qt::WA_StyledBackground);
    tile->setStyleSheet("#GalleryStandInTile { background: #333333; border-radius: 8px; }"
                        " QLabel { color: white; background: transparent; }");
    tile->setMinimumHeight(ui_kit::kTouchTarget);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 4, 8, 4);
    // The stretch of 1 gives the text the spare width and pushes the arrow to the right edge.
    row->addWidget(new QLabel(text, tile), 1);
    // The text is the name of a glyph: the icon font set on the label draws it as an arrow, while
    // an ordinary font would show the words.
    auto* arrow = new QLabel("chevron_right", tile);
    arrow->setFont(ui_kit::iconFont(22));
    row->addWidget(arrow);
    return tile;
}

// The root stack in a window of the given size, holding `page`.
std::unique_ptr<QWidget> window(int width, int height, QWidget* page)
{
    auto root = std::make_unique<ui_kit::NavigationStack>();
    root->replaceAll(page);
    root->resize(width, height);
    root->setObjectName("GalleryRoot");
    root->setAttribute(Qt::WA_StyledBackground);
    root->setStyleSheet("#GalleryRoot { background: #121212; }");
    return root;
}

// Connects if needed, shows the page and waits until its components have been read or have failed.
// The components argument must be the same bloc that deps holds, as the wait looks at this
// reference and deps is moved into the page.
std::unique_ptr<QWidget> mainPage(int width, config::ConfigPageDeps deps,
                                  component::DeviceComponentsBloc& components,
                                  config::ConfigPageInputs inputs = {})
{
    GalleryConnection c = galleryConnection();
    if (!c.connectBloc.isConnected())
        c.connectTo(kQuenbyDevice);
    auto* page = new config::ConfigPage(std::move(deps), std::move(inputs));
    auto root = window(width, 760, page);
    root->show();
    // Failure ends the wait too, since it is neither of the two states named here. The loading
    // scenario does not come through this function: its bloc would use up the full 15 seconds.
    waitUntil(
        [&components] {
            return !components.holds<component::DeviceComponentsLoadingState>() &&
                   !components.holds<component::DeviceComponentsInitialState>();
        },
        15000);
    QCoreApplication::processEvents();
    return root;
}

std::unique_ptr<QWidget> topology(int width)
{
    // The settings outlive the scenario, so each one sets the walkthrough for itself rather than
    // rely on what an earlier one left.
    galleryConnection().appSettings.walkthrough.enabled = false;
    ConfigGallery& g = configGallery();
    return mainPage(width, pageDeps(g.components), g.components);
}

std::unique_ptr<QWidget> pushedBar(int width)
{
    galleryConnection().appSettings.walkthrough.enabled = false;
    ConfigGallery& g = configGallery();
    GalleryConnection c = galleryConnection();
    // mainPage would connect as well, but the device id is needed for the inputs before that.
    if (!c.connectBloc.isConnected())
        c.connectTo(kQuenbyDevice);
    config::ConfigPageInputs inputs;
    const auto device = c.devices.device();
    inputs.deviceId = device ? device->id.value_or(QString()) : QString();
    return mainPage(width, pageDeps(g.components), g.components, inputs);
}

std::unique_ptr<QWidget> walkthrough(int step)
{
    GalleryConnection c = galleryConnection();
    // A fresh Walkthrough replaces the settings left by scenarios that turned it off.
    c.appSettings.walkthrough = shell::Walkthrough{};
    ConfigGallery& g = configGallery();
    config::ConfigPageDeps deps = pageDeps(g.components);
    deps.cards.deviceConfiguration = [](const config::TopologyContext&, QWidget*) {
        return standInTile("Device Configuration");
    };
    deps.cards.functionBlocks = [](const config::TopologyContext&, QWidget*) -> QWidget* {
        auto* title = new QLabel("FUNCTION BLOCKS");
        title->setStyleSheet("color: white; font-size: 18pt; font-weight: bold; padding: 12px; "
                             "background: transparent");
        auto* body = new QWidget();
        auto* column = new QVBoxLayout(body);
        column->addWidget(standInTile("Statistics 1"));
        return new ui_kit::TitleCard(title, body);
    };
    // Answers with one fixed type whatever id is asked for, so this call needs nothing from the
    // connection.
    deps.calls.heldFunctionBlockTypes =
        [](const QString&) -> std::optional<bridge::DaqFunctionBlockTypeList> {
        return bridge::DaqFunctionBlockTypeList{
            std::make_shared<const bridge::DaqFunctionBlockType>("QNStatistics", "Statistics", "")};
    };
    auto root = mainPage(800, std::move(deps), g.components);
    // The static_cast relies on mainPage returning the NavigationStack made in window().
    auto* page =
        qobject_cast<config::ConfigPage*>(static_cast<ui_kit::NavigationStack*>(root.get())->top());
    // The walkthrough starts 500 ms after the page is drawn.
    waitUntil([page] { return page->walkthroughController()->isPlaying(); }, 3000);
    // If the walkthrough has not started within the 3 seconds, next() is left out and the page is
    // returned as it is. Step 0 stays where the walkthrough begins.
    if (step == 1 && page->walkthroughController()->isPlaying())
        page->walkthroughController()->next();
    return root;
}

// The page with the device card's tile and dialog and the function blocks
// card as the running app has them.
std::unique_ptr<QWidget> withCards(int width, config::TopologySection section)
{
    galleryConnection().appSettings.walkthrough.enabled = false;
    ConfigGallery& g = configGallery();
    GalleryConnection c = galleryConnection();
    config::ConfigPageDeps deps = pageDeps(g.components);
    deps.cards.deviceConfiguration = config::deviceConfigurationCardBuilder();
    deps.cards.configurationActions =
        config::configurationActionsOpener({g.transfers, c.repository, g.files});
    // c is captured by value, because the page can call the builder after this function has
    // returned.
    deps.cards.functionBlocks = config::functionBlocksCardBuilder([c] {
        return config::FunctionBlocksCardDeps{c.repository, c.devices, c.locks};
    });
    auto root = mainPage(width, std::move(deps), g.components);
    auto* page =
        qobject_cast<config::ConfigPage*>(static_cast<ui_kit::NavigationStack*>(root.get())->top());
    // The section is chosen after mainPage has waited for the components; the events handled next
    // let the page settle on it.
    page->setSection(section);
    QCoreApplication::processEvents();
    return root;
}

// Expects a root made by window(), as the static_cast is unchecked. The result is null if the top
// page is not a ConfigPage.
config::ConfigPage* pageIn(QWidget* root)
{
    return qobject_cast<config::ConfigPage*>(static_cast<ui_kit::NavigationStack*>(root)->top());
}

// The id of the first function block in the structure's own order. Without the card, a successful
// load or a block it gives an empty string.
QString firstBlock(config::ConfigPage* page)
{
    auto* card = page->findChild<config::FunctionBlocksCard*>();
    const auto* loaded = page->deps().components.stateAs<component::DeviceComponentsSuccessState>();
    if (!card || !loaded || loaded->structure.functionBlocks.empty())
        return {};
    return loaded->structure.functionBlocks.begin()->first;
}

} // namespace

void registerConfigCardScenarios(ScenarioRegistry& registry)
{
    registry.add("config_function_blocks_card",
                 [] { return withCards(799, config::TopologySection::functionBlocks); });
    registry.add("config_function_block_options", [] {
        auto root = withCards(799, config::TopologySection::functionBlocks);
        config::ConfigPage* page = pageIn(root.get());
        if (auto* card = page->findChild<config::FunctionBlocksCard*>())
            card->openOptions(firstBlock(page));
        return root;
    });
    registry.add("config_function_block_delete", [] {
        auto root = withCards(799, config::TopologySection::functionBlocks);
        config::ConfigPage* page = pageIn(root.get());
        if (auto* card = page->findChild<config::FunctionBlocksCard*>())
            card->openDeleteQuestion(firstBlock(page));
        return root;
    });
    registry.add("config_tile_selected",
                 [] { return withCards(1280, config::TopologySection::channels); });
    // Registers the dialog twice, first unlocked and then locked. The flag is captured by value
    // because the loop variable is gone when the scenario runs later.
    for (const bool locked : {false, true}) {
        registry.add(locked ? "config_actions_dialog_disabled" : "config_actions_dialog", [locked] {
            auto root = withCards(799, config::TopologySection::channels);
            ConfigGallery& g = configGallery();
            GalleryConnection c = galleryConnection();
            config::ConfigurationActionsInputs inputs;
            // With no device connected a default one is used, and its missing id becomes an empty
            // string.
            inputs.device = c.devices.device().value_or(connection::OpenDAQDevice{});
            inputs.deviceId = inputs.device.id.value_or(QString());
            // The flag comes from the scenario, not from the device, so the device's own lock is
            // left alone.
            inputs.locked = locked;
            config::openConfigurationActionsDialog(root.get(), {g.transfers, c.repository, g.files},
                                                   inputs);
            return root;
        });
    }
}

void registerConfigSectionScenarios(ScenarioRegistry& registry);

void registerConfigScenarios(ScenarioRegistry& registry)
{
    registerConfigCardScenarios(registry);
    registerConfigSectionScenarios(registry);
    registry.add("config_page_799", [] { return topology(799); });
    registry.add("config_page_800", [] { return topology(800); });
    registry.add("config_page_1600", [] { return topology(1600); });
    registry.add("config_pushed_bar_480", [] { return pushedBar(480); });
    registry.add("config_pushed_bar_481", [] { return pushedBar(481); });
    registry.add("config_loading", [] {
        galleryConnection().appSettings.walkthrough.enabled = false;
        ConfigGallery& g = configGallery();
        g.loading.add(component::DeviceComponentsClearEvent{});
        auto* page = new config::ConfigPage(pageDeps(g.loading), {});
        if (!galleryConnection().connectBloc.isConnected())
            galleryConnection().connectTo(kQuenbyDevice);
        auto root = window(799, 600, page);
        root->show();
        return root;
    });
    registry.add("config_failure", [] {
        galleryConnection().appSettings.walkthrough.enabled = false;
        ConfigGallery& g = configGallery();
        if (!galleryConnection().connectBloc.isConnected())
            galleryConnection().connectTo(kQuenbyDevice);
        // The failing bloc leaves the loading state once its read throws, so mainPage does not
        // wait out its limit.
        return mainPage(799, pageDeps(g.failing), g.failing);
    });
    registry.add("config_walkthrough_step0", [] { return walkthrough(0); });
    registry.add("config_walkthrough_step1", [] { return walkthrough(1); });
}

} // namespace gallery
