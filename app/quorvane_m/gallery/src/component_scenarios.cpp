// The component page over the gallery's connection to the simulated QV-1001
// (its details at the 480 px threshold, a signal's descriptors, the title of
// a locked device), the attribute dialog, and the component status tile,
// card and page over a fixed status tree.

#include "gallery_bench.h"
#include "quorvane_m/component/attribute_list.h"
#include "quorvane_m/component/component_page.h"
#include "quorvane_m/component/component_status.h"
#include "quorvane_m/gallery/scenario_registry.h"
#include "quorvanem/bridge/opendaq_flutter.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/collapsible_section.h"
#include "quorvanem/ui_kit/navigation_stack.h"

#include <QLabel>
#include <QVBoxLayout>

namespace gallery {

namespace {

component::ComponentPageDeps componentDeps()
{
    GalleryBench& b = bench();
    return {b.repository, b.devices, b.connectBloc, b.discoveryBloc, b.status, b.locks};
}

// Connected to QV-1001 with control, connecting only when needed.
void ensureQuenby()
{
    GalleryBench& b = bench();
    const auto device = b.devices.device();
    // All four must hold for the connection to be reused. A missing serial number becomes an empty
    // string, which differs from QV-1001, so an unidentified device, another device or a client
    // type other than control leads to connectQuenby.
    if (b.connectBloc.isConnected() && device &&
        device->deviceSerialNumber.value_or(QString()) == QLatin1String("QV-1001") &&
        device->clientType == connection::ClientType::control)
        return;
    b.connectQuenby();
}

// Finds a channel's id by its name in the structure read from the device. The loop runs to the
// end, so of several channels with the same name the last one wins; an unknown name gives an empty
// string.
QString channelOf(const QString& name)
{
    GalleryBench& b = bench();
    QString found;
    // The lambda captures nothing and takes its data as parameters, because parameters live in the
    // coroutine frame while captures live in the lambda object, which may be gone when the
    // coroutine resumes. The result goes through a reference to a local, so settle has to run the
    // coroutine to its end before returning.
    GalleryBench::settle([](GalleryBench& b, QString name, QString& found) -> QCoro::Task<> {
        auto getDeviceChannelsAndFunctionBlocksTask =
            b.repository.getDeviceChannelsAndFunctionBlocks({});
        const auto structure = co_await std::move(getDeviceChannelsAndFunctionBlocksTask);
        for (const auto& [id, channel] : structure.channels)
            if (channel == name)
                found = id;
    }(b, name, found));
    return found;
}

// A root stack of the given size holding a component page; the page is returned too.
std::unique_ptr<QWidget> componentWindow(int width, int height, const QString& id,
                                         component::ComponentPage** made = nullptr)
{
    auto root = std::make_unique<ui_kit::NavigationStack>();
    root->setObjectName("GalleryRoot");
    root->setAttribute(Qt::WA_StyledBackground);
    root->setStyleSheet("#GalleryRoot { background: #121212; }");
    auto* page = new component::ComponentPage(componentDeps(), {id, false, {}, {}});
    // The page is made without a parent and handed to the stack here, so the pointer given out
    // through made is good for as long as the root lives.
    root->replaceAll(page);
    root->resize(width, height);
    root->show();
    // The page loads its component asynchronously; callers that read the cubit or look up sections
    // need it in place.
    GalleryBench::waitFor([page] { return page->cubit().component().has_value(); });
    if (made)
        *made = page;
    return root;
}

std::unique_ptr<QWidget> detailsOpen(int width)
{
    ensureQuenby();
    component::ComponentPage* page = nullptr;
    auto root = componentWindow(width, 800, channelOf("AI0"), &page);
    // The section is looked up by object name; if the page has none, it is shown as it stands.
    if (auto* details = page->findChild<ui_kit::CollapsibleSection*>("ComponentDetailsSection"))
        details->setExpanded(true);
    return root;
}

// Opens the channel page for AI0 to learn the id of its first output signal, then opens that
// signal in a second window, which is the one returned. The first window is destroyed on return.
std::unique_ptr<QWidget> descriptors()
{
    ensureQuenby();
    component::ComponentPage* channel = nullptr;
    auto first = componentWindow(800, 900, channelOf("AI0"), &channel);
    // The trailing underscore keeps the name apart from Qt's signals macro.
    const auto& signals_ = channel->cubit().component()->outputSignals;
    const QString id = signals_.empty() ? QString() : signals_.front().globalId;
    return componentWindow(800, 900, id);
}

// Locks the device, waits for the lock to be visible in b.devices, and then builds the page, so
// the page starts out with the device locked.
std::unique_ptr<QWidget> lockedTitle()
{
    GalleryBench& b = bench();
    ensureQuenby();
    const QString deviceId = b.devices.device() ? b.devices.device()->id.value_or(QString()) : "";
    GalleryBench::settle([](GalleryBench& b, QString id) -> QCoro::Task<> {
        co_await b.repository.setDeviceLock(id, true);
    }(b, deviceId));
    GalleryBench::waitFor([&b, deviceId] { return b.devices.isDeviceLocked(deviceId); });
    auto root = componentWindow(640, 480, deviceId);
    // The later scenarios find the device unlocked.
    QObject::connect(root.get(), &QObject::destroyed, [deviceId] {
        // The handler runs inside a destructor and cannot await, so the unlock is detached. The id
        // is copied into the coroutine, as this function's locals are gone by then, and an error
        // from the unlock is dropped.
        common::runDetached(
            [](QString id) -> QCoro::Task<> {
                co_await bench().repository.setDeviceLock(id, false);
            }(deviceId),
            [](const std::exception_ptr&) {});
    });
    return root;
}

std::unique_ptr<QWidget> attributeDialog()
{
    auto frame = galleryFrame(640, 480);
    frame->show();
    bridge::TreeNode node("/quorvanem/Dev/QV-1001/IO/AI/AI0");
    node.name = "AI0";
    // The dialog is not waited for: the frame has to be returned while the dialog is still open
    // over it, so the coroutine runs detached and its answer is unused.
    common::runDetached(
        [](QWidget* context, bridge::TreeNode node) -> QCoro::Task<> {
            co_await component::AttributeList::stringDialog(context, bench().repository, "name",
                                                            node.name, node, true);
        }(frame.get(), node),
        [](const std::exception_ptr&) {});
    return frame;
}

// --- A fixed status tree ---

bridge::TreeNode statusNode(const QString& id, const QString& name, const QString& status,
                            const QString& message = {},
                            const QString& interfaceType = QStringLiteral("IChannel"))
{
    bridge::TreeNode made(id);
    made.name = name;
    made.interfaceType = interfaceType;
    // An empty status leaves both dictionaries unset, as for the device /d and the folder /d/IO
    // below.
    if (!status.isEmpty()) {
        // A dictionary with one entry. For the status Warning its key is ComponentStatus and its
        // value an Enumeration of type ComponentStatusType with the value Warning.
        made.statuses = bridge::DaqDictionary::fromMap({{"__type", "Dict"},
                                                        {"values",
                                                         {{{"key", "ComponentStatus"},
                                                           {"value",
                                                            {{"__type", "Enumeration"},
                                                             {"typeName", "ComponentStatusType"},
                                                             {"value", status.toStdString()}}}}}}});
        // The message is filed under the same key as the status, also when it is empty, as for
        // AI1.
        made.statusMessages = bridge::DaqDictionary::fromMap(
            {{"__type", "Dict"},
             {"values", {{{"key", "ComponentStatus"}, {"value", message.toStdString()}}}}});
    }
    return made;
}

// With clean set, the five nodes that carry a status all say Ok. Otherwise there is one Ok (AI1),
// two warnings (AI0 and Trigger) and two errors (Statistics 1 and 2), with Trigger nested inside
// Statistics 1.
bridge::TreeNode statusTree(bool clean)
{
    bridge::TreeNode root = statusNode("/d", "Quenby Q8", {}, {}, "IDevice");
    bridge::TreeNode io = statusNode("/d/IO", "IO", {}, {}, "IFolder");
    io.children.push_back(statusNode("/d/IO/AI0", "AI0", clean ? "Ok" : "Warning",
                                     clean ? "" : "Input near its range"));
    io.children.push_back(statusNode("/d/IO/AI1", "AI1", "Ok"));
    // push_back copies the node, so the folder's children have to be in place before it; the same
    // holds for stats and its nested Trigger.
    root.children.push_back(io);
    bridge::TreeNode stats = statusNode("/d/FB/S0", "Statistics 1", clean ? "Ok" : "Error",
                                        clean ? "" : "No input signal", "IFunctionBlock");
    stats.functionBlocks.push_back(statusNode("/d/FB/S0/FB/T", "Trigger", clean ? "Ok" : "Warning",
                                              clean ? "" : "No trigger signal connected",
                                              "IFunctionBlock"));
    root.functionBlocks.push_back(stats);
    root.functionBlocks.push_back(
        statusNode("/d/FB/S1", "Statistics 2", clean ? "Ok" : "Error", {}, "IFunctionBlock"));
    return root;
}

// The loader ignores the id it is asked for and returns the tree rooted at /d, which is why the
// widgets below are given /d.
component::ComponentStatusDeps statusDeps(bool clean)
{
    return {[clean](QString) -> QCoro::Task<bridge::TreeNode> { co_return statusTree(clean); },
            bench().repository.facade()};
}

std::unique_ptr<QWidget> statusTile(bool clean, bool highlighted)
{
    auto frame = galleryFrame(480, 120);
    auto* column = new QVBoxLayout(frame.get());
    column->addWidget(new component::ComponentStatusTile(statusDeps(clean), "/d", {}, highlighted));
    column->addStretch(1);
    frame->show();
    return frame;
}

std::unique_ptr<QWidget> statusCard(bool ok, bool warning, bool error)
{
    auto frame = galleryFrame(640, 420);
    auto* column = new QVBoxLayout(frame.get());
    auto* made = new component::ComponentStatusTreeCard(statusDeps(false), "/d");
    column->addWidget(made);
    column->addStretch(1);
    frame->show();
    // The filters are touched after loading ends, and setFilter is called just where the card's
    // current value differs, so a request that matches the card's own starting set leaves it
    // unchanged.
    GalleryBench::waitFor([made] { return !made->isLoading(); });
    if (made->okFilter() != ok)
        made->setFilter("Ok", ok);
    if (made->warningFilter() != warning)
        made->setFilter("Warning", warning);
    if (made->errorFilter() != error)
        made->setFilter("Error", error);
    return frame;
}

std::unique_ptr<QWidget> statusPage(bool embedded)
{
    auto root = std::make_unique<ui_kit::NavigationStack>();
    root->setObjectName("GalleryRoot");
    root->setAttribute(Qt::WA_StyledBackground);
    root->setStyleSheet("#GalleryRoot { background: #121212; }");
    root->replaceAll(new component::ComponentStatusPage(statusDeps(false), "/d", embedded));
    root->resize(800, 600);
    root->show();
    return root;
}

} // namespace

void registerComponentScenarios(ScenarioRegistry& registry)
{
    // One pixel apart, so the two pictures show both sides of the threshold.
    registry.add("component_details_480", [] { return detailsOpen(480); });
    registry.add("component_details_481", [] { return detailsOpen(481); });
    registry.add("component_descriptors", [] { return descriptors(); });
    registry.add("component_title_locked", [] { return lockedTitle(); });
    registry.add("component_attribute_dialog", [] { return attributeDialog(); });
    registry.add("component_status_tile_pills", [] { return statusTile(false, false); });
    registry.add("component_status_tile_check", [] { return statusTile(true, true); });
    registry.add("component_status_card_default", [] { return statusCard(false, true, true); });
    registry.add("component_status_card_ok", [] { return statusCard(true, false, false); });
    registry.add("component_status_card_all", [] { return statusCard(true, true, true); });
    registry.add("component_status_card_none", [] { return statusCard(false, false, false); });
    registry.add("component_status_page_embedded", [] { return statusPage(true); });
    registry.add("component_status_page_pushed", [] { return statusPage(false); });
}

} // namespace gallery
