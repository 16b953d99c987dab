// The SETUPS tab's screens over services that are never started: the device
// setups page in the states it is given, its questions, and the tab's strip
// of group members.

#include "quorvane/platform/preferences_store.h"
#include "quorvane/platform/scripted_file_dialogs.h"
#include "quorvane_m/connection/device_lock_cubit.h"
#include "quorvane_m/connection/discovery_repository.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/gallery/scenario_registry.h"
#include "quorvane_m/setups/device_setups_page.h"
#include "quorvane_m/setups/setup_page.h"
#include "quorvane_m/setups/setup_tile.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/shell/local_storage_repository.h"
#include "quorvane_m/shell/setups_folder_cubit.h"
#include "quorvane_m/shell/user_repository.h"
#include "quorvane_m/signals/signals_repository.h"
#include "quorvanem/common/clock.h"

#include <QAbstractItemView>
#include <QBuffer>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace gallery {

namespace {

using namespace setups;

// Stands in for the live views with an empty set: a config given to it is dropped, and the
// thumbnail task is already finished when it is returned, so a caller awaiting it is not held up.
class GalleryNoViews final : public SetupViewsSource
{
public:
    QString viewsKey() const override { return {}; }
    void loadConfig(std::vector<common::Json>) override {}
    std::vector<common::Json> currentViews() const override { return {}; }
    QCoro::Task<> captureCurrentThumbnail() override { co_return; }
};

// A view picture for a tile: a dark panel with a few coloured traces.
QByteArray samplePicture(int seed)
{
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(QColor(0xFF20262E));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int trace = 0; trace < 3; ++trace) {
        // Seed and trace both shift the hue, so the traces differ within a picture and the
        // pictures among themselves: seed 3 gives hues 141, 231 and 321.
        painter.setPen(QPen(QColor::fromHsv((seed * 47 + trace * 90) % 360, 160, 230), 3));
        QPainterPath path;
        for (int x = 0; x <= 320; x += 8) {
            const double y = 100 + 40 * std::sin((x + seed * 30 + trace * 50) / 30.0) - trace * 20;
            if (x == 0)
                path.moveTo(x, y);
            else
                path.lineTo(x, y);
        }
        painter.drawPath(path);
    }
    // Painting has to be finished before the image is encoded. The buffer writes straight into the
    // byte array that is returned.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray sampleIcon()
{
    // The alpha channel keeps the corners around the disc clear, where the view pictures are
    // opaque up to their edges.
    QImage image(128, 128, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0xFFFF9800));
    // Without this the disc would be drawn with the painter's default thin black outline.
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRect(8, 8, 112, 112));
    painter.setPen(QPen(Qt::white, 10));
    // Two 48 px strokes crossing at (64, 64), the centre of the disc, make a white plus sign.
    painter.drawLine(40, 64, 88, 64);
    painter.drawLine(64, 40, 64, 88);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The page's services, none of them started: the page only draws its state.
class SetupsPageScene : public QWidget
{
public:
    SetupsPageScene(int width, int height)
    {
        setObjectName("GallerySetupsPageScene");
        // The id selector limits the background to this widget; a rule without a selector would be
        // inherited by the page inside it.
        setStyleSheet("#GallerySetupsPageScene { background: #121212; }");
        resize(width, height);
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(0, 0, 0, 0);
    }
    ~SetupsPageScene() override
    {
        // C++ destroys the members before the QWidget base deletes its children, so the pages are
        // deleted here, while the services they were built from still exist. A pointer that was
        // never set is null, and deleting null does nothing.
        delete m_tab;
        delete m_page;
    }

    // Both variants set an id, which page() dereferences without a check. The grouped one is the
    // gateway at the root path, the single one sits below it under Dev.
    connection::OpenDAQDevice device(bool grouped = false) const
    {
        connection::OpenDAQDevice device;
        device.id =
            grouped ? QStringLiteral("/quorvanem") : QStringLiteral("/quorvanem/Dev/QV-1001");
        device.deviceName = grouped ? QStringLiteral("Gateway") : QStringLiteral("Quenby Q8");
        device.deviceSerialNumber = grouped ? QStringLiteral("QV-GW01") : QStringLiteral("QV-1001");
        device.deviceIpv4 = QStringLiteral("127.0.0.1");
        device.isGroupedDevice = grouped;
        return device;
    }

    // Used by page() and by the tab's page factory, so the pages of one scene share the same
    // services. The values are matched to the fields by position, so their order has to follow the
    // struct.
    DeviceSetupsPageDeps deps()
    {
        return {m_repository,
                m_devices,
                m_locks,
                m_discovery,
                m_storage,
                m_folder,
                m_users,
                m_sftp,
                m_qms,
                m_views,
                [](const common::Json& view) { return view; },
                m_dialogs,
                {},
                {},
                {},
                {},
                nullptr};
    }

    // `members` given: the page of a group as a whole (group mode).
    DeviceSetupsPage& page(DeviceSetupsState state, bool grouped = false,
                           std::optional<std::vector<GroupSetupMember>> members = std::nullopt)
    {
        // Call this once per scene: m_page remembers a single page, and only that one is deleted
        // before the services go.
        const auto shown = device(grouped);
        m_page = new DeviceSetupsPage(deps(), {shown, *shown.id, std::move(members), std::nullopt},
                                      this, false);
        // The state is presented before the page joins the layout, so the page has its content by
        // the time it is first drawn.
        m_page->present(std::move(state));
        m_column->addWidget(m_page);
        return *m_page;
    }

    // Builds the whole tab instead of a single page, so m_page stays null here. The pages made by
    // the factory belong to the parent handed to it, not to m_column.
    SetupPage& tab(std::vector<GroupSetupMember> members, std::optional<QString> selected,
                   bool groupSelected)
    {
        // The repository gets the gateway before the tab is built on it, so the tab finds a
        // grouped device from the start.
        m_devices.setDevice(device(true));
        SetupPageDeps tabDeps{m_devices,
                              m_qms,
                              {},
                              nullptr,
                              [this](DeviceSetupsInputs inputs, QWidget* parent) {
                                  auto* page = new DeviceSetupsPage(deps(), std::move(inputs),
                                                                    parent, false);
                                  // The same six setups are shown whatever inputs the tab asks
                                  // for, so switching the member changes the strip but not the
                                  // page's entries.
                                  page->present(sampleState(6));
                                  return page;
                              },
                              &m_clock};
        m_tab = new SetupPage(tabDeps, this);
        m_tab->presentMembers(std::move(members), std::move(selected), groupSelected);
        m_column->addWidget(m_tab);
        return *m_tab;
    }

    // Builds the first `count` entries of a fixed list, mixed so that one grid shows the different
    // kinds of tile. The count has to be at least 1, because the read-only index below is taken
    // from count - 1; anything above 9 gives the nine names there are.
    static DeviceSetupsState sampleState(int count)
    {
        static const QStringList names{"Lab_1",      "Vibration_test", "Thermal_soak",
                                       "Production", "Night_run",      "Calibration",
                                       "Road_trip",  "Bench_check",    "Long_term_monitoring"};
        DeviceSetupsState state;
        state.sftpConnected = true;
        for (int i = 0; i < count && i < names.size(); ++i) {
            // Every third entry exists as a configuration only. With nine entries these are
            // Thermal_soak, Calibration and Long_term_monitoring.
            if (i % 3 != 2)
                state.deviceSetups << names[i];
            state.configurations << names[i];
            // Among the nine names only index 1, Vibration_test, gets here: it has neither a
            // picture nor a loading mark. Index 5 also satisfies i % 4 == 1 and is let through for
            // the loading case below.
            if (i % 4 == 1 && i != 5)
                continue;
            if (i == 3) {
                state.thumbnails.insert(names[i], sampleIcon());
                // The picture alone does not tell an icon from a view thumbnail, so the name is
                // entered in withIcon too.
                state.withIcon.insert(names[i]);
            } else if (i == 5) {
                state.thumbnailsLoading.insert(names[i]);
            } else {
                state.thumbnails.insert(names[i], samplePicture(i));
            }
        }
        state.activeConfiguration = names[0];
        // Index 4, Night_run, is read-only when it is part of the state; in a shorter one the last
        // entry takes its place. A count of 3 gives index 2, Thermal_soak.
        state.readOnlySetups.insert(names[min(4, count - 1)]);
        return state;
    }

    // Before the first frame: the setups folder reads these when it loads.
    shell::LocalStorageRepository& storage() { return m_storage; }
    // Only joins the path and creates nothing on disk, so a scenario can use it to name a folder
    // that does not exist.
    QString folderPath(const QString& name) const { return m_folderDir.filePath(name); }

    // The local counterpart of sampleState. The names are listed in order without regard to case,
    // with calibration between Bench_check and Lab_1, and they include lower-case initials and one
    // name with a space.
    static DeviceSetupsState localState(int count)
    {
        static const QStringList names{
            "Bench_check", "calibration", "Lab_1",        "Long_term_monitoring", "Night run",
            "Production",  "road_trip",   "Thermal_soak", "Vibration_test"};
        DeviceSetupsState state;
        state.source = shell::SetupsSource::local;
        for (int i = 0; i < count && i < names.size(); ++i) {
            state.localSetups << names[i];
            // Lab_1 carries the icon. Of the rest, indexes 1, 4 and 7 stay without a picture:
            // calibration, Night run and Thermal_soak.
            if (i == 2) {
                state.thumbnails.insert(names[i], sampleIcon());
                state.withIcon.insert(names[i]);
            } else if (i % 3 != 1) {
                // The seed is moved by 2, so an entry looks different from the device entry at the
                // same index.
                state.thumbnails.insert(names[i], samplePicture(i + 2));
            }
        }
        return state;
    }

private:
    static int min(int a, int b) { return a < b ? a : b; }

    // The members are built in this order and destroyed in reverse, and later ones take earlier
    // ones by reference in their initialisers. The folder comes first because the preferences file
    // lies in it, and it is removed last.
    QTemporaryDir m_folderDir;
    platform::PreferencesStore m_preferences{m_folderDir.filePath("preferences.json")};
    shell::LocalStorageRepository m_storage{m_preferences};
    common::ManualClock m_clock;
    signals_feature::SignalsRepository m_signalStore;
    connection::OpenDAQRepository m_repository{connection::OpenDAQRepository::makeFacade(),
                                               &m_signalStore};
    connection::OpenDAQDeviceRepository m_devices{m_repository, m_clock};
    connection::DeviceLockCubit m_locks{m_devices};
    connection::DiscoveryRepository m_discovery{m_storage};
    // The path is looked up each time the function is called. It captures this, which is sound
    // because the folder member outlives the cubit.
    shell::SetupsFolderCubit m_folder{m_storage, [this] {
                                          return m_folderDir.path();
                                      }};
    shell::UserRepository m_users;
    SftpRepository m_sftp{SftpRepositorySettings{}};
    QmsRepository m_qms{m_sftp};
    GalleryNoViews m_views;
    platform::ScriptedFileDialogs m_dialogs;
    QVBoxLayout* m_column = nullptr;
    DeviceSetupsPage* m_page = nullptr;
    SetupPage* m_tab = nullptr;
};

void addGrid(ScenarioRegistry& registry, const QString& name, int width)
{
    // The width is captured by value, since the parameter is gone by the time the registered
    // function is run.
    registry.add(name, [width] {
        auto scene = std::make_unique<SetupsPageScene>(width, 720);
        scene->page(SetupsPageScene::sampleState(9));
        return scene;
    });
}

// Opens the menu of the entry shortly after the page is first drawn.
void openEntryMenuSoon(DeviceSetupsPage& page, const QString& name)
{
    // The page is the timer's context object, so the call is dropped if the page is destroyed
    // first, and the captured reference is never used after that. The name is copied because the
    // caller's string is a temporary.
    QTimer::singleShot(50, &page, [&page, name] {
        if (auto* tile = page.tileOf(name))
            if (tile->menuButton())
                tile->menuButton()->click();
    });
}

} // namespace

void registerSetupsPageScenarios(ScenarioRegistry& registry)
{
    // The widths come in pairs one pixel apart, 599 and 600, then 899 and 900, so a layout that
    // switches at 600 or 900 shows both of its sides.
    addGrid(registry, "setups_page_grid_599", 599);
    addGrid(registry, "setups_page_grid_600", 600);
    addGrid(registry, "setups_page_grid_899", 899);
    addGrid(registry, "setups_page_grid_900", 900);
    registry.add("setups_page_list", [] {
        auto scene = std::make_unique<SetupsPageScene>(700, 640);
        auto state = SetupsPageScene::sampleState(7);
        state.gridView = false;
        scene->page(std::move(state));
        return scene;
    });
    registry.add("setups_page_sftp_banner", [] {
        auto scene = std::make_unique<SetupsPageScene>(800, 520);
        auto state = SetupsPageScene::sampleState(3);
        state.sftpConnected = false;
        // The three names stay in configurations, so the page still has entries to list while the
        // device setups and pictures are absent. With three entries no icon was set, so withIcon
        // needs no clearing.
        state.deviceSetups.clear();
        state.thumbnails.clear();
        state.backgroundBusy = true;
        scene->page(std::move(state));
        return scene;
    });
    registry.add("setups_page_host_key_banner", [] {
        auto scene = std::make_unique<SetupsPageScene>(800, 520);
        auto state = SetupsPageScene::sampleState(2);
        state.sftpConnected = false;
        // Unlike in the banner scenario before, the device setups and pictures are kept, and the
        // refusal comes on top of the lost connection.
        state.hostKeyRefusal = SftpHostKeyChangedException{
            "127.0.0.1", "SHA256:Xq2Vb0c7mJ2i0ZQy8dEw4mJt0a9rP3yqzZkq1B7cU5E"};
        scene->page(std::move(state));
        return scene;
    });
    registry.add("setups_page_empty", [] {
        auto scene = std::make_unique<SetupsPageScene>(700, 480);
        DeviceSetupsState state;
        state.sftpConnected = true;
        scene->page(std::move(state));
        return scene;
    });
    registry.add("setups_page_no_match", [] {
        auto scene = std::make_unique<SetupsPageScene>(700, 480);
        auto state = SetupsPageScene::sampleState(4);
        // None of the first four names contains this text, so the entries exist but the filter
        // leaves none, which is a different case from the empty page.
        state.searchQuery = QStringLiteral("xyz");
        scene->page(std::move(state));
        return scene;
    });
    registry.add("setups_page_not_supported", [] {
        auto scene = std::make_unique<SetupsPageScene>(700, 480);
        DeviceSetupsState state;
        state.configurationSupported = false;
        state.sftpEnabled = false;
        scene->page(std::move(state));
        return scene;
    });
    registry.add("setups_page_loading", [] {
        auto scene = std::make_unique<SetupsPageScene>(700, 480);
        DeviceSetupsState state;
        state.loading = true;
        state.loadingText = QStringLiteral("Loading setup files from device ...");
        scene->page(std::move(state));
        return scene;
    });
    registry.add("setups_page_grouped_connection", [] {
        auto scene = std::make_unique<SetupsPageScene>(900, 560);
        auto state = SetupsPageScene::sampleState(5);
        state.sftpEnabled = false;
        state.sftpConnected = false;
        // sampleState marks Lab_1 as active; the grouped connection is shown with no active entry.
        state.activeConfiguration.reset();
        // The device is grouped but no members are passed, so this is the gateway's own page and
        // not group mode.
        scene->page(std::move(state), true);
        return scene;
    });
    registry.add("setups_page_entry_menu", [] {
        auto scene = std::make_unique<SetupsPageScene>(700, 640);
        auto& page = scene->page(SetupsPageScene::sampleState(6));
        // Production is index 3, so the state needs at least four entries for its tile to exist.
        openEntryMenuSoon(page, QStringLiteral("Production"));
        return scene;
    });
    registry.add("setups_delete_two_buttons", [] {
        auto scene = std::make_unique<SetupsPageScene>(700, 560);
        auto& page = scene->page(SetupsPageScene::sampleState(6));
        // The flags agree with sampleState: Thermal_soak is index 2 and is missing from
        // deviceSetups, but it is in configurations. The call runs until it first waits, and the
        // scene is returned with the question still unanswered.
        shell::fireAndForget(page.deleteSetup(QStringLiteral("Thermal_soak"), false, true));
        return scene;
    });
    registry.add("setups_delete_three_buttons", [] {
        auto scene = std::make_unique<SetupsPageScene>(700, 560);
        auto& page = scene->page(SetupsPageScene::sampleState(6));
        // Production is in both lists, hence true for both flags, where the scenario before had
        // only the second one set.
        shell::fireAndForget(page.deleteSetup(QStringLiteral("Production"), true, true));
        return scene;
    });
    registry.add("setups_load_setup", [] {
        auto scene = std::make_unique<SetupsPageScene>(700, 560);
        auto& page = scene->page(SetupsPageScene::sampleState(6));
        // The entry is a device setup other than the active Lab_1.
        shell::fireAndForget(page.openSetup(QStringLiteral("Vibration_test")));
        return scene;
    });
    registry.add("setups_tab_member_strip", [] {
        auto scene = std::make_unique<SetupsPageScene>(900, 600);
        // The members are copies of the gateway with new names and serial numbers, so they keep
        // its id and address. Clearing isGroupedDevice is what makes them single devices, and the
        // second copy takes that over from the first.
        const auto gateway = scene->device(true);
        connection::OpenDAQDevice first = gateway;
        first.deviceName = QStringLiteral("Granvelt G1");
        first.deviceSerialNumber = QStringLiteral("QV-2001");
        first.isGroupedDevice = false;
        connection::OpenDAQDevice second = first;
        second.deviceName = QStringLiteral("Granvelt G2");
        second.deviceSerialNumber = QStringLiteral("QV-2002");
        // The serial numbers here repeat those in the devices, and the selected value has to be
        // one of them. Only the first member has the third value, a path; the second goes without.
        scene->tab({{QStringLiteral("QV-2001"), first, QStringLiteral("/quorvanem/Dev/QV-2001")},
                    {QStringLiteral("QV-2002"), second, std::nullopt}},
                   QStringLiteral("QV-2001"), false);
        return scene;
    });
    registry.add("setups_tab_member_not_connected", [] {
        auto scene = std::make_unique<SetupsPageScene>(900, 400);
        connection::OpenDAQDevice second = scene->device(false);
        second.deviceName = QStringLiteral("Granvelt G2");
        second.deviceSerialNumber = QStringLiteral("QV-2002");
        // The first member has a serial number but no device, while the connected second one is
        // selected, so the strip shows both kinds side by side.
        scene->tab({{QStringLiteral("QV-2001"), std::nullopt, std::nullopt},
                    {QStringLiteral("QV-2002"), second, std::nullopt}},
                   QStringLiteral("QV-2002"), false);
        return scene;
    });
}

// The local source: the selector and its folder drop-down, the folder
// banner, the local grid and menu, and the local questions and dialogs.
void registerLocalSetupsScenarios(ScenarioRegistry& registry)
{
    registry.add("setups_local_selector_open", [] {
        auto scene = std::make_unique<SetupsPageScene>(700, 560);
        // Set before page() is called, so the custom folder is already stored when the page is
        // built and its selector is filled.
        scene->storage().setSetupsFolderCustomPath(scene->folderPath("Plant floor setups"));
        auto& page = scene->page(SetupsPageScene::localState(5));
        // The open list is a window of its own: its picture is laid over the scene.
        QTimer::singleShot(50, &page, [&page, scene = scene.get()] {
            auto* combo = page.findChild<QComboBox*>(DeviceSetupsPage::kFolderSelectorName);
            if (!combo)
                return;
            combo->showPopup();
            // Opening the list takes a further turn of the event loop before it can be grabbed,
            // about 100 ms after the start in all. The combo box is held by a QPointer because it
            // could be gone by then; the raw scene pointer stays valid when the unique_ptr is
            // moved out, and the timer is dropped with the scene.
            QTimer::singleShot(50, scene, [combo = QPointer<QComboBox>(combo), scene] {
                if (!combo)
                    return;
                QWidget* popup = combo->view()->window();
                // The label belongs to the scene but to no layout, so it has to be placed and
                // sized by hand. Its top left corner goes to the lower left corner of the combo
                // box, in scene coordinates.
                auto* shown = new QLabel(scene);
                shown->setPixmap(popup->grab());
                shown->move(combo->mapTo(scene, QPoint(0, combo->height())));
                shown->adjustSize();
                // A child added to a parent that is already visible stays hidden until it is
                // shown, and raising it puts it above the page.
                shown->show();
                shown->raise();
                // The popup is closed only after its picture was taken, so no separate window is
                // left open.
                combo->hidePopup();
            });
        });
        return scene;
    });
    registry.add("setups_local_folder_banner", [] {
        auto scene = std::make_unique<SetupsPageScene>(700, 420);
        // Nothing creates this folder inside the temporary directory, so the stored choice really
        // points to a missing one.
        const QString gone = scene->folderPath("removed/Setups of the night shift");
        scene->storage().setSetupsFolderCustomPath(gone);
        scene->storage().setSetupsFolderChoice(shell::SetupsFolderChoice::custom);
        DeviceSetupsState state;
        state.source = shell::SetupsSource::local;
        // The page draws the state it is given, so the missing folder is stated here as well as in
        // the storage.
        state.localFolderMissing = true;
        scene->page(std::move(state));
        return scene;
    });
    registry.add("setups_local_grid_599", [] {
        auto scene = std::make_unique<SetupsPageScene>(599, 720);
        scene->page(SetupsPageScene::localState(9));
        return scene;
    });
    registry.add("setups_local_grid_900", [] {
        auto scene = std::make_unique<SetupsPageScene>(900, 720);
        scene->page(SetupsPageScene::localState(9));
        return scene;
    });
    registry.add("setups_local_list", [] {
        auto scene = std::make_unique<SetupsPageScene>(700, 560);
        auto state = SetupsPageScene::localState(6);
        state.gridView = false;
        scene->page(std::move(state));
        return scene;
    });
    registry.add("setups_local_group", [] {
        auto scene = std::make_unique<SetupsPageScene>(900, 560);
        auto state = SetupsPageScene::localState(6);
        // Production is index 5, the last of the six entries, so a smaller count would name a
        // loaded setup that is not listed.
        state.loadedGroupSetup = QStringLiteral("Production");
        // Passing a member list, even one whose only member has no device, is what turns on group
        // mode; the grouped flag alone does not.
        scene->page(
            std::move(state), true,
            std::vector<GroupSetupMember>{{QStringLiteral("QV-2001"), std::nullopt, std::nullopt}});
        return scene;
    });
    registry.add("setups_local_menu", [] {
        auto scene = std::make_unique<SetupsPageScene>(700, 720);
        auto& page = scene->page(SetupsPageScene::localState(6));
        // The local Lab_1 is the entry with an icon, so the menu opens from that kind of tile.
        openEntryMenuSoon(page, QStringLiteral("Lab_1"));
        return scene;
    });
    registry.add("setups_new_setup_device", [] {
        auto scene = std::make_unique<SetupsPageScene>(700, 560);
        auto& page = scene->page(SetupsPageScene::sampleState(4));
        shell::fireAndForget(page.showCreateSetupDialog());
        return scene;
    });
    registry.add("setups_new_setup_local", [] {
        auto scene = std::make_unique<SetupsPageScene>(700, 560);
        auto& page = scene->page(SetupsPageScene::localState(4));
        // The same call as in the device scenario; what differs is the source in the state, local
        // here.
        shell::fireAndForget(page.showCreateSetupDialog());
        return scene;
    });
    registry.add("setups_rename_setup_error", [] {
        auto scene = std::make_unique<SetupsPageScene>(700, 560);
        auto state = SetupsPageScene::localState(6);
        auto& page = scene->page(
            std::move(state), true,
            std::vector<GroupSetupMember>{{QStringLiteral("QV-2001"), std::nullopt, std::nullopt}});
        // Night run is index 4 and the only local name with a space. The page is in group mode,
        // with a member that has no device.
        shell::fireAndForget(page.renameLocalSetup(QStringLiteral("Night run")));
        return scene;
    });
    registry.add("setups_overwrite_setup", [] {
        auto scene = std::make_unique<SetupsPageScene>(700, 560);
        auto& page = scene->page(SetupsPageScene::localState(4));
        // Lab_1 is already index 2 of the four entries, so the new setup's name is taken and the
        // page has something to ask.
        shell::fireAndForget(page.createLocalSetup(QStringLiteral("Lab_1")));
        return scene;
    });
    registry.add("setups_load_local_setup", [] {
        auto scene = std::make_unique<SetupsPageScene>(700, 560);
        auto& page = scene->page(SetupsPageScene::localState(4));
        // calibration is listed without a picture, at index 1.
        shell::fireAndForget(page.openSetup(QStringLiteral("calibration")));
        return scene;
    });
    registry.add("setups_save_local_setup", [] {
        auto scene = std::make_unique<SetupsPageScene>(700, 560);
        auto& page = scene->page(SetupsPageScene::localState(4));
        // Saves to an entry that exists, by its own call, where the overwrite scenario reaches the
        // same name by creating a setup.
        shell::fireAndForget(page.saveLocalSetup(QStringLiteral("Lab_1")));
        return scene;
    });
}

} // namespace gallery
