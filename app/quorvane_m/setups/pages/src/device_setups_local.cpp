// The local source's half of the page: the archives of the local setups
// folder (its "groups" folder in group mode), their pictures, and loading one
// onto the device or the group.
//
// The source selector, the folder choice and its banner, the local entry
// menu and the local operations (save, create, rename, delete, icons,
// export, import, copying a device setup) plug in here: offersLocalSource()
// and offersCopyToLocal() turn on the controls that reach them.

#include "quorvane_m/setups/device_setups_page.h"
#include "quorvane_m/setups/qms_parse_exception.h"
#include "quorvane_m/setups/setup_question.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/shell/setups_folder_cubit.h"
#include "quorvanem/common/async.h"

#include <QDebug>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <qcoro/qcorofuture.h>

namespace setups {

namespace {

QString setupsRootOf(const shell::SetupsFolderCubit& folder, bool groupMode)
{
    const QString root = folder.state().effectiveRoot();
    return groupMode ? groupSetupsRootOf(root) : root;
}

} // namespace

bool DeviceSetupsPage::offersLocalSource() const
{
    return false;
}

bool DeviceSetupsPage::offersCopyToLocal() const
{
    return false;
}

QWidget* DeviceSetupsPage::buildSourceSelector(QWidget* parent)
{
    return new QWidget(parent);
}

QWidget* DeviceSetupsPage::buildLocalFolderBanner(QWidget* parent)
{
    return new QWidget(parent);
}

QCoro::Task<> DeviceSetupsPage::loadLocalAll()
{
    QPointer<DeviceSetupsPage> self(this);
    const Run run = beginRun();
    changeState([](auto& state) {
        state.loading = true;
        state.loadingText = shell::AppLocalizations::loadingLocalSetups;
        state.backgroundBusy = false;
        state.thumbnailsLoading.clear();
    });
    co_await checkConfigurationSupported();
    if (!stillCurrent(run))
        co_return;
    co_await m_deps.setupsFolder.ready();
    if (!stillCurrent(run))
        co_return;
    QStringList names;
    try {
        names = QmsRepository::listLocalSetups(setupsRootOf(m_deps.setupsFolder, groupMode()));
    } catch (...) {
        qDebug().noquote() << "DeviceSetupsPage: listing local setups failed: " +
                                  QString::fromStdString(
                                      common::describeException(std::current_exception()));
    }
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    std::optional<QString> loaded;
    if (groupMode()) {
        loaded = co_await loadedGroupSetup(groupDeps(), groupMembers());
        if (!stillCurrent(run))
            co_return;
    }
    changeState([&](auto& state) {
        state.localSetups = names;
        if (groupMode())
            state.loadedGroupSetup = loaded;
        state.loading = false;
    });
    shell::fireAndForget(loadLocalThumbnailsStreaming(run.generation));
}

QCoro::Task<> DeviceSetupsPage::loadLocalThumbnailsStreaming(std::uint64_t generation)
{
    const Run run{QPointer<DeviceSetupsPage>(this), generation};
    if (!run.page)
        co_return;
    const QStringList names = m_state.localSetups;
    for (const auto& name : names)
        m_state.thumbnailsLoading.insert(name);
    refreshTilePictures();
    co_await QmsRepository::getLocalFirstThumbnailsStreaming(
        names, pictureCallback(generation), setupsRootOf(m_deps.setupsFolder, groupMode()),
        [run] { return stillCurrent(run); });
    if (!stillCurrent(run))
        co_return;
    m_state.thumbnailsLoading.clear();
    for (const auto& name : m_state.thumbnails.keys()) {
        if (!names.contains(name)) {
            m_state.thumbnails.remove(name);
            m_state.withIcon.remove(name);
            m_images.remove(name);
        }
    }
    refreshTilePictures();
}

QCoro::Task<> DeviceSetupsPage::openLocalMenu(QString)
{
    co_return;
}

QCoro::Task<> DeviceSetupsPage::loadLocalSetup(QString name, bool confirm)
{
    QPointer<DeviceSetupsPage> self(this);
    if (confirm) {
        const bool load = co_await askSetupQuestion(
            this, shell::AppLocalizations::loadSetup,
            shell::AppLocalizations::loadLocalSetupMessage(name),
            shell::AppLocalizations::cancelCaps, shell::AppLocalizations::loadCaps);
        if (!self || !load)
            co_return;
    }
    beginRun();
    changeState([](auto& state) { state.loading = true; });
    std::exception_ptr failure;
    std::optional<QString> parseText;
    try {
        const QString root = setupsRootOf(m_deps.setupsFolder, groupMode());
        const QByteArray bytes = QmsRepository::readLocalQmsBytes(name, root);
        if (groupMode()) {
            auto parsed = parseQmsBytes(bytes, name, m_deps.viewRebuild);
            co_await applyGroupSetup(this, *this, groupDeps(), m_deps.sftp, name, parsed.setup);
            if (!self)
                co_return;
            co_await promptLoadViews(std::move(parsed));
        } else {
            const auto repointed = co_await retargetQms(bytes, name);
            if (!self)
                co_return;
            if (!repointed) {
                changeState([](auto& state) { state.loading = false; });
                maybeResumeThumbnails();
                co_return;
            }
            auto parsed = parseQmsBytes(repointed->bytes, name, m_deps.viewRebuild);
            const bool carryOn = co_await applySetupToDevice(name, *repointed, parsed.setup);
            if (!self || !carryOn)
                co_return;
            co_await promptLoadViews(std::move(parsed));
        }
        if (!self)
            co_return;
    } catch (const QmsParseException& parse) {
        failure = std::current_exception();
        parseText = qmsParseMessage(parse);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString error = QString::fromStdString(common::describeException(failure));
        qDebug().noquote() << "DeviceSetupsPage: Load local setup failed: " + error;
        if (self) {
            changeState([](auto& state) { state.loading = false; });
            notice(parseText ? *parseText : shell::AppLocalizations::failedToLoadSetupWith(error),
                   ui_kit::NoticeColor::red);
        }
        co_return;
    }
    co_await loadLocalAll();
}

QCoro::Task<> DeviceSetupsPage::showCreateLocalSetup(QString)
{
    co_return;
}

QCoro::Task<> DeviceSetupsPage::importLocalQms()
{
    co_return;
}

QCoro::Task<> DeviceSetupsPage::copyDeviceSetupToLocal(QString, bool)
{
    co_return;
}

} // namespace setups
