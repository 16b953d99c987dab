/*
 * Registers the gallery's file browser screens and the login, save and clear questions that belong
 * to setups. A browser scene builds a real page over its own repository and holder, lets the first
 * connection attempt end, and then runs the scenario's arrange function, which publishes a state
 * or plays user input on the rows. The question scenes start a dialog's coroutine over a plain
 * backdrop and return without an answer, so the dialog is still open when the picture is taken.
 */
#include "gallery_bench.h"
#include "quorvane/platform/preferences_store.h"
#include "quorvane/platform/scripted_file_dialogs.h"
#include "quorvane_m/gallery/scenario_registry.h"
#include "quorvane_m/setups/setup_saver.h"
#include "quorvane_m/setups/sftp_login_dialog.h"
#include "quorvane_m/setups/sftp_page.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/local_storage_repository.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

namespace gallery {

namespace {

using namespace setups;

// Publishes the states a scenario shows, as the file browser's holder would.
class ScenarioSftpBloc : public SftpBloc
{
public:
    using SftpBloc::SftpBloc;
    void show(SftpState state) { emitState(std::move(state)); }
};

// The entries cover the cases a row has to format: a parent folder, a dot file, a missing date,
// and sizes around the unit steps. 5 * 1048576 + 262144 bytes are 5.25 MiB, 1536 are 1.5 KiB, and
// 1023 is one byte short of 1 KiB.
std::vector<SftpItem> sftpSampleListing()
{
    const QDateTime march(QDate(2024, 3, 5), QTime(9, 30));
    return {SftpFolder{"..", march, false},
            SftpFolder{"configurations", march, false},
            SftpFolder{"logs", QDateTime(QDate(2024, 6, 12), QTime(8, 0)), false},
            SftpFFile{".profile", march, 220, false},
            SftpFFile{"firmware.bin", march, 5 * 1048576 + 262144, true},
            SftpFFile{"readme.txt", std::nullopt, 1536, false},
            SftpFFile{"setup.json", QDateTime(QDate(2025, 1, 20), QTime(14, 5)), 1023, false}};
}

// The browser over its own repository and holder. The page connects on its
// first frame (to a closed port, so it ends at once); the scenario's state
// comes after that.
class SftpScene : public QWidget
{
public:
    explicit SftpScene(std::function<void(SftpScene&)> arrange)
    {
        setObjectName("GallerySftpScene");
        setStyleSheet("#GallerySftpScene { background: #121212; }");
        SftpRepositorySettings settings;
        // The host keys go to a temporary folder, so the scene neither reads nor changes the
        // user's own file.
        settings.knownHostsFile = m_keys.filePath("known_hosts");
        settings.port = 1;
        settings.timeout = std::chrono::milliseconds(500);
        m_repository =
            std::make_unique<SftpRepository>(settings, SftpDefaultLogin{"service", "service"});
        m_bloc = std::make_unique<ScenarioSftpBloc>(*m_repository);
        connection::OpenDAQDevice device;
        device.deviceIpv4 = QStringLiteral("127.0.0.1");
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        m_page = new SftpPage(device, *m_bloc, m_dialogs, this);
        column->addWidget(m_page);
        resize(800, 600);
        // The wait gives the page's own connection attempt time to end, so that its result does
        // not replace the state arranged here. With this as context the call is dropped if the
        // scene is destroyed earlier.
        QTimer::singleShot(250, this, [this, arrange = std::move(arrange)] { arrange(*this); });
    }
    // The page is deleted first because the holder and the repository it uses are members, and
    // those go before QWidget deletes its children.
    ~SftpScene() override { delete m_page; }

    void list(const QString& path)
    {
        m_repository->connectTo(QStringLiteral("127.0.0.1"));
        // The success state is created empty and the rows go into the repository, so the listing
        // has to be there before the state is published.
        m_repository->presentListing(path, sftpSampleListing());
        m_bloc->show(SftpBrowseSuccessState{});
    }
    QWidget* row(const QString& name) const
    {
        // Visibility is asked relative to the page, so rows count even when the window itself is
        // not shown, while hidden rows are passed over. The result is null when no row has the
        // name.
        for (auto* candidate : m_page->findChildren<QWidget*>(SftpPage::kRowName))
            if (candidate->property("entryName") == name && candidate->isVisibleTo(m_page))
                return candidate;
        return nullptr;
    }
    void longPress(const QString& name)
    {
        if (auto* target = row(name)) {
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(100, 10),
                                    target->mapToGlobal(QPoint(100, 10)));
            // sendEvent delivers the event before it returns, so the event can live on the stack
            // and the next step of a scenario sees the result.
            QCoreApplication::sendEvent(target, &event);
        }
    }
    void tap(const QString& name)
    {
        if (auto* target = row(name)) {
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 10),
                              target->mapToGlobal(QPointF(100, 10)), Qt::LeftButton, Qt::LeftButton,
                              {});
            // The release names the left button as its cause but lists no button as still down, as
            // a real click would.
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(100, 10),
                                target->mapToGlobal(QPointF(100, 10)), Qt::LeftButton, {}, {});
            QCoreApplication::sendEvent(target, &press);
            QCoreApplication::sendEvent(target, &release);
        }
    }
    void press(const QString& buttonName, QWidget* within = nullptr)
    {
        // Without `within` the whole page is searched. The loop stops after one click, so a name
        // shared by several rows triggers a single button, and the list is not used again after a
        // click that may change the page.
        for (auto* button : (within ? within : m_page)->findChildren<QPushButton*>(buttonName))
            if (button->isVisibleTo(window())) {
                button->click();
                return;
            }
    }

    ScenarioSftpBloc& bloc() { return *m_bloc; }

private:
    QTemporaryDir m_keys;
    std::unique_ptr<SftpRepository> m_repository;
    std::unique_ptr<ScenarioSftpBloc> m_bloc;
    platform::ScriptedFileDialogs m_dialogs;
    SftpPage* m_page = nullptr;
};

void addSftpScene(ScenarioRegistry& registry, const QString& name,
                  std::function<void(SftpScene&)> arrange)
{
    // Each scene gets its own copy of the function, so the scenario can be built more than once.
    registry.add(name, [arrange] { return std::make_unique<SftpScene>(arrange); });
}

std::unique_ptr<QWidget> setupsBackdrop(const QString& text)
{
    return galleryBackdrop(QStringLiteral("GallerySetupsBackdrop"), text);
}

// QCoro starts a task when it is called, and the coroutine goes on after its Task object is
// dropped. So the dialog is already open here and waits for an answer by itself.
template <typename T>
void leaveSetupsDialogOpen(QCoro::Task<T> task)
{
    (void)task;
}

// Views with one instrument, and preferences that ask.
class ClearViewsScene : public QWidget
{
public:
    ClearViewsScene()
    {
        setObjectName("GallerySetupsBackdrop");
        setStyleSheet("#GallerySetupsBackdrop { background: #121212; }");
        resize(800, 600);
        // One view has to be present before the question is asked, because the coroutine starts
        // running inside this constructor.
        m_views.m_views.push_back(common::Json::parse(R"({"areas":[{"flex":1,"data":{}}]})"));
        leaveSetupsDialogOpen(resolveClearViewsOnNewConfig(this, m_views, m_storage));
    }

private:
    struct Views : SetupViewsSource
    {
        QString viewsKey() const override { return QStringLiteral("control_layouts_gallery"); }
        // The loaded config is ignored, so the one view stays as it is whatever the question leads
        // to.
        void loadConfig(std::vector<common::Json>) override {}
        std::vector<common::Json> currentViews() const override { return m_views; }
        QCoro::Task<> captureCurrentThumbnail() override { co_return; }
        std::vector<common::Json> m_views;
    };
    // A new folder for each scene means no preferences from an earlier run are found.
    QTemporaryDir m_folder;
    platform::PreferencesStore m_preferences{m_folder.filePath("preferences.json")};
    shell::LocalStorageRepository m_storage{m_preferences};
    Views m_views;
};

} // namespace

void registerSetupsScenarios(ScenarioRegistry& registry)
{
    addSftpScene(registry, "sftp_login_not_connected",
                 [](SftpScene& scene) { scene.bloc().show(SftpCheckCredentialsFailureState{}); });
    addSftpScene(registry, "sftp_loading",
                 [](SftpScene& scene) { scene.bloc().show(SftpBrowseLoadingState{"/"}); });
    addSftpScene(registry, "sftp_list", [](SftpScene& scene) { scene.list("/data/device/"); });
    addSftpScene(registry, "sftp_selection", [](SftpScene& scene) {
        scene.list("/data/device/");
        // The long press comes first and starts the selection with the folder; the tap that
        // follows is then made on a second row, a file.
        scene.longPress("logs");
        scene.tap("readme.txt");
    });
    addSftpScene(registry, "sftp_folder_dialog", [](SftpScene& scene) {
        scene.list("/data/device/");
        // A missing row must not be passed on: press() takes null to mean the whole page and would
        // click the first such button it finds.
        if (auto* row = scene.row("logs"))
            scene.press("sftpRowMore", row);
    });
    addSftpScene(registry, "sftp_delete_question", [](SftpScene& scene) {
        scene.list("/data/device/");
        scene.longPress("logs");
        scene.press("sftpDeleteSelected");
    });
    addSftpScene(registry, "sftp_host_key_changed", [](SftpScene& scene) {
        scene.bloc().show(SftpBrowseFailureState{SftpHostKeyChangedException{
            "127.0.0.1", "SHA256:Xq2Vb0c7mJ2i0ZQy8dEw4mJt0a9rP3yqzZkq1B7cU5E"}});
    });
    registry.add("sftp_login_dialog", [] {
        auto page = setupsBackdrop("Device Files");
        leaveSetupsDialogOpen(showSftpLoginDialog(page.get(), "service"));
        return page;
    });
    registry.add("sftp_login_dialog_checks", [] {
        auto page = setupsBackdrop("Device Files");
        leaveSetupsDialogOpen(showSftpLoginDialog(page.get(), QString()));
        // The dialog is already a child of the backdrop, so its button can be found by object name
        // and clicked with the user name left empty, which brings up the checks.
        if (auto* login = page->findChild<QPushButton*>(shell::AppLocalizations::loginCaps))
            login->click();
        return page;
    });
    registry.add("setup_save_views", [] {
        auto page = setupsBackdrop("Configuration");
        leaveSetupsDialogOpen(askIncludeViews(page.get()));
        return page;
    });
    registry.add("setup_clear_live_views", [] { return std::make_unique<ClearViewsScene>(); });
}

} // namespace gallery
