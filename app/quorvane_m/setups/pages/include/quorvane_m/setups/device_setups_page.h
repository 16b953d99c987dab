#pragma once

// The setups of one connected device: its stored configurations merged with
// the setup archives on it over SFTP (the device source), or the archives of
// the local setups folder (the local source). It lists them as a grid or a
// list with their pictures, keeps the two device stores in step, and loads,
// saves, creates, renames, deletes, gives icons to and downloads setups.
//
// Everything runs on the UI thread; the waits are the only interleaving
// points. Every load and operation starts a new generation, and work of an
// older generation stops and drops its late results (stillCurrent).

#include "quorvane_m/setups/config_retarget_dialog.h"
#include "quorvane_m/setups/device_setups_state.h"
#include "quorvane_m/setups/group_setup_saver.h"
#include "quorvane_m/setups/qms_repository.h"
#include "quorvane_m/setups/setup_saver.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace common {
class Clock;
}
namespace connection {
class DebouncedRefresher;
class DeviceLockCubit;
class DiscoveryRepository;
class OpenDAQDeviceRepository;
class OpenDAQRepository;
} // namespace connection
namespace platform {
class FileDialogs;
}
namespace shell {
class LocalStorageRepository;
class SetupsFolderCubit;
class UserRepository;
} // namespace shell

namespace setups {

class SetupTile;

struct DeviceSetupsPageDeps
{
    connection::OpenDAQRepository& daq;
    connection::OpenDAQDeviceRepository& devices;
    connection::DeviceLockCubit& locks;
    connection::DiscoveryRepository& discovery;
    shell::LocalStorageRepository& storage;
    shell::SetupsFolderCubit& setupsFolder;
    shell::UserRepository& users;
    SftpRepository& sftp;
    QmsRepository& qms;
    SetupViewsSource& views;
    // Turns a view of an archive into a live view; throws on bad content.
    QmsViewRebuild viewRebuild;
    platform::FileDialogs& fileDialogs;
    // Has the configuration side read the device structure again.
    std::function<void()> reloadDeviceStructure;
    // The live views cleared after a new configuration, and their pictures.
    std::function<QCoro::Task<>()> clearAllViews;
    std::function<QCoro::Task<>()> clearThumbnails;
    // The connected device's modules for the retarget prompts; the device's
    // own listing when empty.
    SubdeviceLister subdevices;
    // The refreshers' clock; the system's when null.
    common::Clock* clock = nullptr;
};

class DeviceSetupsPage : public QWidget, private GroupSetupsPage
{
    Q_OBJECT

public:
    // `start` false: nothing is read; a screen without a device shows what
    // present() gives it (the gallery).
    DeviceSetupsPage(DeviceSetupsPageDeps deps, DeviceSetupsInputs inputs,
                     QWidget* parent = nullptr, bool start = true);
    ~DeviceSetupsPage() override;

    const DeviceSetupsState& state() const { return m_state; }
    const DeviceSetupsInputs& inputs() const { return m_inputs; }
    void present(DeviceSetupsState state);
    // A group's page follows the members the tab's poll finds.
    void updateGroupMembers(std::vector<GroupSetupMember> members);

    // Derived from the inputs and the connection, on each use.
    bool groupMode() const { return m_inputs.groupMembers.has_value(); }
    bool readOnlyDevice() const;
    bool deviceLocked() const;
    bool viewOnlyClient() const;
    std::optional<QString> sftpHost() const;
    // The component path the Configuration functions are called on.
    QString functionPath() const;
    std::optional<QString> loadBlockedReason() const;
    bool isCurrentSetup(const QString& name) const;
    std::vector<SetupEntry> entries() const;
    // The entry menu's items; none at all for a locked device or a grouped
    // connection (no menu button then).
    std::vector<SetupMenuItem> menuItems(const QString& name) const;

    // What the page's controls start; each ends when its work has ended.
    QCoro::Task<> reload();
    QCoro::Task<> loadAll(bool sftpEnabled);
    QCoro::Task<> loadAllAfterLogin();
    QCoro::Task<> login();
    QCoro::Task<> promptSftpLogin();
    QCoro::Task<> trustNewHostKey();
    QCoro::Task<> openSetup(QString name);
    QCoro::Task<> chooseMenuItem(QString name, QString value);
    QCoro::Task<> saveSetup(QString name, bool sftpEnabled);
    QCoro::Task<> showCreateSetupDialog();
    QCoro::Task<> createSetup(QString name, bool cleanConfig, bool sftpEnabled);
    QCoro::Task<> renameSetup(QString name, bool hasArchive, bool sftpEnabled);
    QCoro::Task<> deleteSetup(QString name, bool hasArchive, bool sftpEnabled);
    QCoro::Task<> setIcon(QString name);
    QCoro::Task<> removeIcon(QString name);
    QCoro::Task<> downloadQms(QString name);
    QCoro::Task<> loadSetup(QString name, bool hasArchive, bool sftpEnabled);
    QCoro::Task<> uploadQms(bool sftpEnabled);
    QCoro::Task<> loadViewsFromQms(QString name);

    // The local source: the source and the folder chosen, and the operations
    // on the archives of the setups folder (its "groups" folder in group mode).
    void onSourceChanged(shell::SetupsSource source);
    QCoro::Task<> selectFolderChoice(shell::SetupsFolderChoice choice);
    QCoro::Task<> changeFolder();
    QString localRoot() const;
    QString groupsRoot() const;
    QString setupsRoot() const;
    QCoro::Task<> loadLocalSetup(QString name, bool confirm = true);
    QCoro::Task<> loadLocalViews(QString name);
    QCoro::Task<> saveLocalSetup(QString name);
    QCoro::Task<> createLocalSetup(QString name);
    QCoro::Task<> renameLocalSetup(QString name);
    QCoro::Task<> deleteLocalSetup(QString name);
    QCoro::Task<> setLocalIcon(QString name);
    QCoro::Task<> removeLocalIcon(QString name);
    QCoro::Task<> exportLocalQms(QString name);
    QCoro::Task<> importLocalQms();
    QCoro::Task<> copyDeviceSetupToLocal(QString name, bool hasArchive);
    // The pull of a touch drag past the top of the list.
    void pullToRefresh();

    // Shows a picture that arrived for an entry: its own cell repaints, nothing else.
    void showPicture(const QString& name, const QByteArray& bytes, const QImage& image,
                     bool hasIcon);

    // The tile of an entry shown, or null.
    SetupTile* tileOf(const QString& name) const;

    // Object names of the page's parts.
    static constexpr const char* kSearchFieldName = "setupsSearch";
    static constexpr const char* kSftpBannerName = "setupsSftpBanner";
    static constexpr const char* kLoadingViewName = "setupsLoading";
    static constexpr const char* kEmptyTextName = "setupsEmptyText";
    static constexpr const char* kBackgroundBarName = "setupsBackgroundBar";
    static constexpr const char* kMenuSheetName = "setupMenuSheet";
    static constexpr const char* kSourceSelectorName = "setupsSourceSelector";
    static constexpr const char* kFolderSelectorName = "setupsFolderSelector";
    static constexpr const char* kFolderBannerName = "setupsFolderBanner";
    // The views id archives without view pictures are written under.
    static constexpr const char* kPlaceholderViewsKey = "sync_placeholder";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // After every rebuild of the page's widgets.
    void rebuilt();
    // A full load or a login's listing ended (also when a newer one overtook it).
    void loadEnded();
    // A refresh after names announced on the repository's saved-setups stream ran.
    void savedSetupsRefreshed();

private:
    // One run of the page's work, remembered with the generation it started in.
    struct Run
    {
        QPointer<DeviceSetupsPage> page;
        std::uint64_t generation = 0;
    };
    // The page still lives and no newer load or operation has started since
    // the run began; asked after every wait.
    static bool stillCurrent(const Run& run);
    // A new generation for a load or an operation.
    Run beginRun();
    Run currentRun();

    template <typename Change>
    void changeState(Change change)
    {
        change(m_state);
        scheduleRebuild();
    }
    void scheduleRebuild();
    void rebuild();

    // Start-up and subscriptions.
    QCoro::Task<> init();
    QCoro::Task<> readSubdevices();
    QCoro::Task<> applyPendingSetup(PendingApplyTarget pending);
    bool seedSftpCredentials(bool force = false, std::optional<QString> host = {});
    void showNoIpAddressSnackBar();
    void notice(const QString& text, ui_kit::NoticeColor color);
    QString viewsKey() const;
    QmsOrigin originOfDevice() const;
    bool canImportViewsFromQms() const;

    // The page's widgets.
    QWidget* buildLoadingPage(QWidget* parent);
    QWidget* buildSetupsPage(QWidget* parent);
    QWidget* buildSftpBanner(QWidget* parent);
    QWidget* buildToolRow(QWidget* parent);
    QWidget* buildBody(QWidget* parent);
    QWidget* buildEmptyBody(QWidget* parent);
    SetupTile* buildTile(const SetupEntry& entry, bool grid, QWidget* parent);
    void openMenu(const QString& name);
    void openMenuSheet(const QString& name, const std::vector<SetupMenuItem>& items);
    void refreshTilePictures();
    // The pictures have all arrived: those of entries no longer listed go.
    void keepPicturesOf(const QStringList& names);

    // The device source's listing and its two stores kept in step.
    QCoro::Task<> checkConfigurationSupported();
    QCoro::Task<> loadOpenDaqConfigurations();
    QCoro::Task<> loadDeviceSetups(bool sftpEnabled);
    QCoro::Task<> runBackgroundStage(std::uint64_t generation, bool sftpEnabled);
    QCoro::Task<> syncMissingSetups(bool sftpEnabled, std::uint64_t generation);
    QCoro::Task<> loadThumbnailsStreaming(bool sftpEnabled, std::uint64_t generation);
    QCoro::Task<> streamPictures(QStringList names, std::uint64_t generation);
    void maybeResumeThumbnails();
    QCoro::Task<> refreshConfigurations();
    QCoro::Task<> refreshSavedSetups();
    void setStatus(const QString& text);
    QmsRepository::PictureCallback pictureCallback(std::uint64_t generation);
    static QCoro::Task<> showDecoded(Run run, QString name, QByteArray bytes, bool hasIcon);

    // The operations' shared steps.
    // A new generation with the page busy, under `loadingText` when given.
    void beginBusyRun(std::optional<QString> loadingText = std::nullopt);
    // The picture the page shows for an entry while its next full load is to
    // come: the icon, or none.
    void showIconOnPage(const QString& name, const std::optional<QByteArray>& icon);
    QCoro::Task<std::pair<bool, bool>> retargetDeviceConfig(QString name);
    QCoro::Task<> storeRepointedQms(QString name, QByteArray bytes);
    QCoro::Task<std::optional<QmsRepointed>> retargetQms(QByteArray bytes, QString name);
    QCoro::Task<bool> applySetupToDevice(QString name, QmsRepointed result, QuorvaneMSetup setup);
    QCoro::Task<bool> promptLoadViews(ParsedQmsSetup setup);
    // Offers the views of the device's archive of that name; with `storeBack`
    // an archive adapted on the way is written back. An archive that cannot be
    // read shows as a red notice.
    QCoro::Task<> offerDeviceViews(QString name, QByteArray bytes, OfferViewsOptions options,
                                   bool storeBack);
    QCoro::Task<> changeIcon(QString name, std::optional<QByteArray> icon);
    QString qmsFailureText(const SftpFailure& failure, const QString& fallback) const;
    QString configFailureText(const SftpFailure& failure) const;
    QString failureCause(const SftpFailure& failure) const;
    std::optional<QString> parseFailureText(const SftpFailure& failure) const;
    GroupSetupDeps groupDeps() const;
    QCoro::Task<> syncGroupMember(QString name);

    // The local source's half (the selector, the local listing and menu, and
    // the local operations).
    bool offersLocalSource() const;
    bool offersCopyToLocal() const;
    QWidget* buildSourceSelector(QWidget* parent);
    QWidget* buildFolderSelector(QWidget* parent);
    QWidget* buildLocalFolderBanner(QWidget* parent);
    QCoro::Task<> loadLocalAll();
    QCoro::Task<> loadLocalThumbnailsStreaming(std::uint64_t generation);
    void openLocalMenu(const QString& name);
    QCoro::Task<> chooseLocalMenuItem(QString name, QString value);
    QCoro::Task<> writeLocalSetup(QString name, bool keepIcon, bool creating = false);
    QCoro::Task<bool> confirmOverwriteLocal(QString name);
    // A question of "CANCEL" and one red answer: 1 when that answer was pressed.
    QCoro::Task<std::optional<int>> askCancelOr(QString title, QString text, QString action,
                                                QString cardName);
    // Busy off, a red notice, and the pictures still missing read again.
    void failLocalOperation(const QString& text);
    // Busy off, and the pictures still missing read again.
    void endBusy();
    // After an operation that writes setups: a failure is logged as `what`
    // and, while the page lives, ends its busy state with `failedWith`'s red
    // notice. False when nothing failed (the listing is read again then).
    static bool failedWrite(const QPointer<DeviceSetupsPage>& page,
                            const std::exception_ptr& failure, const QString& what,
                            QString (*failedWith)(const QString&));
    // Gives a local archive the picture of `pickedPath`, or, without one,
    // removes its icon.
    void writeLocalIcon(const QString& name, const QString* pickedPath);

    // GroupSetupsPage, for the group routines.
    std::vector<GroupSetupMember> groupMembers() const override;
    std::optional<QString> ownHost() const override { return sftpHost(); }
    void setStatusLine(const QString& text) override { setStatus(text); }
    void showNotice(const QString& text, ui_kit::NoticeColor color) override;
    bool isStillShown() const override { return true; }
    void markCurrentSetup(const QString& name) override;
    void reloadDeviceStructure() override;
    std::optional<QString> memberSerialNumber() const override;
    std::optional<connection::OpenDAQDevice> pageDevice() const override;

    DeviceSetupsPageDeps m_deps;
    DeviceSetupsInputs m_inputs;
    DeviceSetupsState m_state;
    std::unique_ptr<connection::DebouncedRefresher> m_configRefresher;
    std::unique_ptr<connection::DebouncedRefresher> m_setupSavedRefresher;
    QList<QMetaObject::Connection> m_subscriptions;
    // The decoded pictures of the entries, made off the UI thread.
    QHash<QString, QImage> m_images;
    QHash<QString, QPointer<SetupTile>> m_tiles;
    bool m_rebuildPending = false;
    QVBoxLayout* m_column = nullptr;
    QPointer<QWidget> m_content;
    // Kept across rebuilds, so typing keeps the focus and the list its place.
    QLineEdit* m_search = nullptr;
    QScrollArea* m_scroll = nullptr;
    bool m_pulled = false;
};

// Why a setup of that name cannot go onto a device, or none: the name becomes
// the device's setup folder and the configuration it loads. "Upload .qms file"
// and "Apply to device" ask the same before anything is written.
std::optional<QString> deviceSetupNameRefusal(const QString& name);

} // namespace setups
