// The device source's listing: the configurations and the archives read and
// merged, the two stores made to agree, the pictures fetched in the
// background, and the refreshes after changes announced elsewhere.

#include "quorvane_m/connection/debounced_refresher.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/setups/config_device_retarget.h"
#include "quorvane_m/setups/device_setups_page.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvanem/common/async.h"
#include "quorvanem/pictures/picture_reader.h"

#include <QDebug>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace setups {

namespace {

// The picture a list tile shows, decoded off the UI thread at no more than
// the size a tile draws it.
QImage decodeSetupPicture(const QByteArray& bytes)
{
    pictures::PictureLimits limits;
    limits.fitInto = QSize(480, 480);
    return pictures::pictureOrNull(bytes, limits);
}

// Every way out of a load tells the tests and the tab that this load is over.
struct LoadEndedNotice
{
    QPointer<DeviceSetupsPage> page;
    ~LoadEndedNotice()
    {
        if (page)
            emit page->loadEnded();
    }
};

// A load begins under `text`, with nothing running in the background.
auto loadingStarted(const QString& text)
{
    return [text](auto& state) {
        state.loading = true;
        state.loadingText = text;
        state.backgroundBusy = false;
        state.thumbnailsLoading.clear();
    };
}

} // namespace

QCoro::Task<> DeviceSetupsPage::loadAll(bool sftpEnabled)
{
    const Run run = beginRun();
    const LoadEndedNotice ended{run.page};
    changeState(loadingStarted(shell::AppLocalizations::loadingConfigurations));
    co_await checkConfigurationSupported();
    if (!stillCurrent(run))
        co_return;
    if (m_state.configurationSupported) {
        co_await loadOpenDaqConfigurations();
        if (!stillCurrent(run))
            co_return;
    }
    const bool tried =
        !readOnlyDevice() && m_state.configurationSupported && seedSftpCredentials(false);
    if (tried) {
        setStatus(shell::AppLocalizations::loadingSetupFilesFromDevice);
        co_await loadDeviceSetups(sftpEnabled);
        if (!stillCurrent(run))
            co_return;
    } else {
        changeState([](auto& state) { state.sftpEnabled = false; });
    }
    changeState([](auto& state) { state.loading = false; });
    if (tried && m_state.sftpConnected && sftpEnabled)
        shell::fireAndForget(runBackgroundStage(run.generation, sftpEnabled));
}

void DeviceSetupsPage::keepPicturesOf(const QStringList& names)
{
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

QCoro::Task<> DeviceSetupsPage::loadAllAfterLogin()
{
    const Run run = beginRun();
    const LoadEndedNotice ended{run.page};
    changeState(loadingStarted(shell::AppLocalizations::loadingSetupFilesFromDevice));
    co_await loadDeviceSetups(m_state.sftpEnabled);
    if (!stillCurrent(run))
        co_return;
    changeState([](auto& state) { state.loading = false; });
    if (m_state.sftpConnected)
        shell::fireAndForget(runBackgroundStage(run.generation, m_state.sftpEnabled));
}

QCoro::Task<> DeviceSetupsPage::checkConfigurationSupported()
{
    if (groupMode()) {
        m_state.configurationSupported = true;
        co_return;
    }
    QPointer<DeviceSetupsPage> self(this);
    bool supported = true;
    try {
        const auto node = co_await m_deps.daq.getComponent(m_inputs.componentGlobalId);
        supported = std::any_of(node.properties.begin(), node.properties.end(),
                                [](const bridge::NodeProperty& property) {
                                    return property.name == QLatin1String("Configuration") &&
                                           property.valueType == QLatin1String("object");
                                });
    } catch (...) {
        // A component that cannot be read is asked all the same.
        supported = true;
    }
    if (self)
        m_state.configurationSupported = supported;
}

QCoro::Task<> DeviceSetupsPage::loadOpenDaqConfigurations()
{
    QPointer<DeviceSetupsPage> self(this);
    const QString path = functionPath();
    try {
        const QString noArguments;
        const auto listed = co_await m_deps.daq.runFunction(
            path, QStringLiteral("Configuration.GetConfigurations"), noArguments);
        if (!self)
            co_return;
        if (const auto* ok = std::get_if<connection::PropertyWriteOk>(&listed))
            m_state.configurations = configurationNamesOf(ok->value);
        const auto current = co_await m_deps.daq.runFunction(
            path, QStringLiteral("Configuration.GetCurrentConfiguration"), noArguments);
        if (!self)
            co_return;
        if (const auto* ok = std::get_if<connection::PropertyWriteOk>(&current)) {
            const QString name = configurationName(ok->value.toString());
            m_state.activeConfiguration =
                name.isEmpty() ? std::nullopt : std::optional<QString>(name);
        }
    } catch (...) {
        qDebug().noquote() << QStringLiteral("DeviceSetupsPage: GetConfigurations failed: ") +
                                  QString::fromStdString(
                                      common::describeException(std::current_exception()));
    }
}

QCoro::Task<> DeviceSetupsPage::loadDeviceSetups(bool sftpEnabled)
{
    if (!sftpEnabled)
        co_return;
    QPointer<DeviceSetupsPage> self(this);
    const auto listed = co_await m_deps.qms.listDeviceSetups();
    if (!self)
        co_return;
    if (const auto* success = std::get_if<SftpSuccess<DeviceSetupListing>>(&listed)) {
        m_state.sftpConnected = true;
        m_state.deviceSetups = success->value.names;
        m_state.readOnlySetups = success->value.readOnly;
        m_state.hostKeyRefusal.reset();
        co_return;
    }
    const auto& exception = std::get<SftpFailure>(listed).exception;
    m_state.hostKeyRefusal.reset();
    if (std::holds_alternative<SftpNoSuchFileException>(exception)) {
        // No setup folder yet: connected, without archives.
        m_state.sftpConnected = true;
        m_state.deviceSetups.clear();
        m_state.readOnlySetups.clear();
        co_return;
    }
    if (const auto* changed = std::get_if<SftpHostKeyChangedException>(&exception))
        m_state.hostKeyRefusal = *changed;
    m_state.sftpConnected = false;
}

QCoro::Task<> DeviceSetupsPage::runBackgroundStage(std::uint64_t generation, bool sftpEnabled)
{
    const Run run{QPointer<DeviceSetupsPage>(this), generation};
    if (!stillCurrent(run))
        co_return;
    struct Busy
    {
        Run run;
        ~Busy()
        {
            if (stillCurrent(run))
                run.page->changeState([](auto& state) { state.backgroundBusy = false; });
        }
    } busy{run};
    changeState([](auto& state) { state.backgroundBusy = true; });
    co_await syncMissingSetups(sftpEnabled, generation);
    if (!stillCurrent(run))
        co_return;
    co_await loadThumbnailsStreaming(sftpEnabled, generation);
}

QCoro::Task<> DeviceSetupsPage::syncMissingSetups(bool sftpEnabled, std::uint64_t generation)
{
    if (!sftpEnabled)
        co_return;
    const Run run{QPointer<DeviceSetupsPage>(this), generation};
    // A view client or a locked device may not be written to; the pictures still come.
    if (viewOnlyClient() || deviceLocked())
        co_return;
    QmsRepository& qms = m_deps.qms;
    const QString key = QString::fromLatin1(kPlaceholderViewsKey);

    // Configurations without an archive get one holding the configuration file.
    QStringList withoutArchive;
    for (const auto& name : m_state.configurations)
        if (!m_state.deviceSetups.contains(name))
            withoutArchive << name;
    for (const auto& name : withoutArchive) {
        const auto downloaded = co_await qms.downloadConfigJson(name);
        if (!stillCurrent(run))
            co_return;
        const auto* text = std::get_if<SftpSuccess<QString>>(&downloaded);
        if (!text) {
            // An archive without its configuration would only be an empty setup.
            qDebug().noquote() << "DeviceSetupsPage: no configuration file to make an archive of"
                               << name;
            continue;
        }
        QuorvaneMSetup setup;
        setup.name = name;
        setup.configJson = text->value;
        setup.origin = originOfDevice();
        const auto saved = co_await qms.saveToDevice(std::move(setup), key);
        if (!stillCurrent(run))
            co_return;
        if (isSuccess(saved))
            changeState([&](auto& state) {
                if (!state.deviceSetups.contains(name))
                    state.deviceSetups << name;
            });
    }

    // Archives without a configuration give the device their config.json.
    QStringList withoutConfiguration;
    for (const auto& name : m_state.deviceSetups)
        if (!m_state.configurations.contains(name))
            withoutConfiguration << name;
    for (const auto& name : withoutConfiguration) {
        if (qms.isConfigurationDeleted(name))
            continue;
        const auto extracted = co_await qms.getConfigFromDevice(name);
        if (!stillCurrent(run))
            co_return;
        const auto* config = std::get_if<SftpSuccess<QString>>(&extracted);
        if (!config) {
            qDebug().noquote() << "DeviceSetupsPage: Could not extract config from .qms for " +
                                      name;
            continue;
        }
        const QString unwrapped = unwrapConfigJsonText(config->value);
        if (unwrapped.trimmed().isEmpty()) {
            qDebug().noquote() << "DeviceSetupsPage: Empty config.json in .qms for " + name;
            continue;
        }
        const auto uploaded = co_await qms.uploadConfigJson(name, unwrapped);
        if (!stillCurrent(run))
            co_return;
        if (isSuccess(uploaded)) {
            qDebug().noquote() << "DeviceSetupsPage: Uploaded config for " + name;
        } else {
            qDebug().noquote() << "DeviceSetupsPage: Failed to upload config for " + name << ":"
                               << failureCause(std::get<SftpFailure>(uploaded))
                               << m_deps.sftp.currentPath();
        }
    }
}

QmsRepository::PictureCallback DeviceSetupsPage::pictureCallback(std::uint64_t generation)
{
    const Run run{QPointer<DeviceSetupsPage>(this), generation};
    return [run](const QString& name, std::optional<QByteArray> image, bool hasIcon) {
        if (!stillCurrent(run))
            return;
        if (!image) {
            run.page->showPicture(name, {}, {}, false);
            return;
        }
        // Decoded beside the UI thread; shown only while still current.
        shell::fireAndForget(showDecoded(run, name, std::move(*image), hasIcon));
    };
}

QCoro::Task<> DeviceSetupsPage::showDecoded(Run run, QString name, QByteArray bytes, bool hasIcon)
{
    auto decoding = QtConcurrent::run([bytes] { return decodeSetupPicture(bytes); });
    const QImage decoded = co_await decoding;
    if (stillCurrent(run))
        run.page->showPicture(name, bytes, decoded, hasIcon && !decoded.isNull());
}

QCoro::Task<> DeviceSetupsPage::streamPictures(QStringList names, std::uint64_t generation)
{
    const Run run{QPointer<DeviceSetupsPage>(this), generation};
    std::function<bool()> shouldContinue = [run] {
        return stillCurrent(run);
    };
    co_await m_deps.qms.getFirstThumbnailsStreaming(names, pictureCallback(generation),
                                                    std::move(shouldContinue));
}

QCoro::Task<> DeviceSetupsPage::loadThumbnailsStreaming(bool sftpEnabled, std::uint64_t generation)
{
    if (!sftpEnabled)
        co_return;
    const Run run{QPointer<DeviceSetupsPage>(this), generation};
    const QStringList names = m_state.deviceSetups;
    for (const auto& name : names)
        m_state.thumbnailsLoading.insert(name);
    refreshTilePictures();
    co_await streamPictures(names, generation);
    if (!stillCurrent(run))
        co_return;
    keepPicturesOf(names);
}

void DeviceSetupsPage::maybeResumeThumbnails()
{
    if (m_state.loading)
        return;
    if (m_state.source == shell::SetupsSource::local) {
        const bool missing =
            std::any_of(m_state.localSetups.begin(), m_state.localSetups.end(),
                        [&](const QString& name) { return !m_state.thumbnails.contains(name); });
        if (missing) {
            const Run run = beginRun();
            shell::fireAndForget(loadLocalThumbnailsStreaming(run.generation));
        }
        return;
    }
    if (!m_state.sftpConnected || !m_state.sftpEnabled)
        return;
    const bool missing =
        std::any_of(m_state.deviceSetups.begin(), m_state.deviceSetups.end(),
                    [&](const QString& name) { return !m_state.thumbnails.contains(name); });
    if (!missing)
        return;
    const Run run = beginRun();
    shell::fireAndForget(loadThumbnailsStreaming(m_state.sftpEnabled, run.generation));
}

QCoro::Task<> DeviceSetupsPage::refreshConfigurations()
{
    if (!m_state.configurationSupported || groupMode())
        co_return;
    QPointer<DeviceSetupsPage> self(this);
    co_await loadOpenDaqConfigurations();
    if (self)
        scheduleRebuild();
}

QCoro::Task<> DeviceSetupsPage::refreshSavedSetups()
{
    if (m_state.source != shell::SetupsSource::device || m_state.loading || !m_state.sftpEnabled ||
        !m_state.sftpConnected)
        co_return;
    const QSet<QString> taken = std::exchange(m_state.savedSinceRefresh, {});
    const Run run = beginRun();
    struct Busy
    {
        Run run;
        ~Busy()
        {
            if (stillCurrent(run))
                run.page->changeState([](auto& state) { state.backgroundBusy = false; });
            if (run.page)
                emit run.page->savedSetupsRefreshed();
        }
    } busy{run};
    changeState([](auto& state) { state.backgroundBusy = true; });
    co_await loadDeviceSetups(m_state.sftpEnabled);
    if (!stillCurrent(run))
        co_return;
    QStringList names;
    for (const auto& name : m_state.deviceSetups)
        if (taken.contains(name))
            names << name;
    changeState([&](auto& state) {
        for (const auto& name : names)
            state.thumbnailsLoading.insert(name);
    });
    if (names.isEmpty())
        co_return;
    co_await streamPictures(names, run.generation);
    if (!stillCurrent(run))
        co_return;
    changeState([](auto& state) {
        state.thumbnailsLoading.clear();
        state.backgroundBusy = false;
    });
    // The other entries' pictures come back once this refresh is over.
    maybeResumeThumbnails();
}

} // namespace setups
