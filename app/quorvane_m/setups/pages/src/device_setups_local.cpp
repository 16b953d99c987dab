// The local source's half of the page: the selector between the device and
// the local setups folder, the folder choice and its banner, the archives of
// the setups folder (its "groups" folder in group mode) with their pictures,
// the local entry menu, and loading an archive or its views onto the device
// or the group. The operations that write archives are in
// local_setup_operations.cpp.

#include "quorvane/platform/file_dialogs.h"
#include "quorvane_m/setups/device_setups_page.h"
#include "quorvane_m/setups/qms_parse_exception.h"
#include "quorvane_m/setups/qms_views_loader.h"
#include "quorvane_m/setups/setup_question.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/shell/local_storage_repository.h"
#include "quorvane_m/shell/setups_folder_cubit.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/pill_toggle.h"
#include "quorvanem/ui_kit/theme.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDebug>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace setups {

namespace {

using shell::AppLocalizations;

QString localErrorText(const std::exception_ptr& error)
{
    return QString::fromStdString(common::describeException(error));
}

// The setups folder cannot be listed: it is not there (a custom folder
// removed outside the app), or it is there but cannot be read.
bool folderInaccessible(const shell::SetupsFolderState& folder)
{
    if (folder.choice != shell::SetupsFolderChoice::custom)
        return false;
    const QFileInfo info(folder.effectiveRoot());
    return !info.isDir();
}

} // namespace

bool DeviceSetupsPage::offersLocalSource() const
{
    return true;
}

bool DeviceSetupsPage::offersCopyToLocal() const
{
    return true;
}

QString DeviceSetupsPage::localRoot() const
{
    return m_deps.setupsFolder.state().effectiveRoot();
}

QString DeviceSetupsPage::groupsRoot() const
{
    return groupSetupsRootOf(localRoot());
}

QString DeviceSetupsPage::setupsRoot() const
{
    return groupMode() ? groupsRoot() : localRoot();
}

// The selector row.

QWidget* DeviceSetupsPage::buildSourceSelector(QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(kSourceSelectorName);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 8, 10, 0);
    layout->setSpacing(10);
    if (groupMode()) {
        // A group always shows its local group setups: only the folder is chosen.
        auto* folder = new QLabel(QStringLiteral("folder"), row);
        folder->setFont(ui_kit::iconFont(24));
        folder->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                  .arg(ui_kit::colors::hint.name(QColor::HexArgb)));
        layout->addWidget(folder);
        layout->addWidget(buildFolderSelector(row), 1);
        return row;
    }
    ui_kit::PillToggle<shell::SetupsSource>::Options options;
    options.values = {shell::SetupsSource::device, shell::SetupsSource::local};
    options.label = [](const shell::SetupsSource& source) {
        return source == shell::SetupsSource::device ? AppLocalizations::device
                                                     : AppLocalizations::localSource;
    };
    options.selected = m_state.source;
    options.onChanged = [this](const shell::SetupsSource& source) {
        onSourceChanged(source);
    };
    auto* toggle = new ui_kit::PillToggle<shell::SetupsSource>(std::move(options), row);
    toggle->setObjectName(QStringLiteral("setupsSourceToggle"));
    toggle->setFixedWidth(200);
    layout->addWidget(toggle);
    if (m_state.source == shell::SetupsSource::local)
        layout->addWidget(buildFolderSelector(row), 1);
    else
        layout->addStretch(1);
    return row;
}

QWidget* DeviceSetupsPage::buildFolderSelector(QWidget* parent)
{
    const auto selector = folderSelectorOf(m_deps.setupsFolder.state());
    auto* combo = new QComboBox(parent);
    combo->setObjectName(kFolderSelectorName);
    combo->setMinimumHeight(ui_kit::kTouchTarget);
    // Long folder names shrink with an ellipsis instead of widening the row.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(6);
    combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    combo->view()->setTextElideMode(Qt::ElideRight);
    combo->setToolTip(selector.tooltip);
    combo->setStyleSheet(
        QStringLiteral("QComboBox { background: %1; color: white; border: 1px solid %2; "
                       "border-radius: 8px; padding: 0 10px; font-size: 15px; } "
                       "QComboBox QAbstractItemView { background: %1; color: white; "
                       "selection-background-color: %3; }")
            .arg(ui_kit::colors::surface.name(), ui_kit::colors::divider.name(QColor::HexArgb),
                 ui_kit::colors::primary.name()));
    int current = 0;
    for (const auto& item : selector.items) {
        combo->addItem(item.text, item.value);
        if (item.italic) {
            QFont font = combo->font();
            font.setItalic(true);
            combo->setItemData(combo->count() - 1, font, Qt::FontRole);
        }
        combo->setItemData(combo->count() - 1, item.text, Qt::ToolTipRole);
        if (item.value == selector.value)
            current = combo->count() - 1;
    }
    combo->setCurrentIndex(current);
    connect(combo, &QComboBox::activated, this, [this, combo, current](int index) {
        const QString value = combo->itemData(index).toString();
        if (value == QLatin1String(kChangeFolderValue)) {
            // Shows the folder in use until a new one is chosen.
            combo->setCurrentIndex(current);
            shell::fireAndForget(changeFolder());
        } else if (value == QLatin1String(kCustomFolderValue)) {
            shell::fireAndForget(selectFolderChoice(shell::SetupsFolderChoice::custom));
        } else {
            shell::fireAndForget(selectFolderChoice(shell::SetupsFolderChoice::appDocuments));
        }
    });
    return combo;
}

QWidget* DeviceSetupsPage::buildLocalFolderBanner(QWidget* parent)
{
    auto* banner = new QWidget(parent);
    banner->setObjectName(kFolderBannerName);
    banner->setAttribute(Qt::WA_StyledBackground);
    banner->setStyleSheet(
        QStringLiteral("#%1 { background: rgba(255, 152, 0, 38); }").arg(kFolderBannerName));
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(12, 4, 4, 4);
    row->setSpacing(8);
    const QString orange = ui_kit::colors::orange.name();
    auto* symbol = new QLabel(QStringLiteral("folder_off"), banner);
    symbol->setFont(ui_kit::iconFont(22));
    symbol->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(orange));
    row->addWidget(symbol);
    auto* text = new QLabel(AppLocalizations::setupsFolderMissing(localRoot()), banner);
    text->setObjectName(QStringLiteral("setupsFolderBannerText"));
    text->setWordWrap(true);
    text->setMinimumWidth(0);
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    text->setStyleSheet(
        QStringLiteral("color: %1; background: transparent; font-size: 14px;").arg(orange));
    row->addWidget(text, 1);
    auto* change = new QPushButton(AppLocalizations::changeCaps, banner);
    change->setObjectName(AppLocalizations::changeCaps);
    change->setFlat(true);
    change->setCursor(Qt::PointingHandCursor);
    change->setMinimumHeight(ui_kit::kTouchTarget);
    change->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; "
                                         "border: none; font-weight: 600; padding: 0 10px; }")
                              .arg(ui_kit::colors::primary.name()));
    connect(change, &QPushButton::clicked, this, [this] { shell::fireAndForget(changeFolder()); });
    row->addWidget(change);
    return banner;
}

// The source and the folder.

void DeviceSetupsPage::onSourceChanged(shell::SetupsSource source)
{
    if (source == m_state.source)
        return;
    try {
        m_deps.storage.setSetupsSource(source);
    } catch (...) {
        qDebug().noquote() << "DeviceSetupsPage: storing the setups source failed: " +
                                  localErrorText(std::current_exception());
    }
    changeState([source](auto& state) {
        state.source = source;
        state.thumbnails.clear();
        state.withIcon.clear();
        state.thumbnailsLoading.clear();
    });
    m_images.clear();
    shell::fireAndForget(reload());
}

QCoro::Task<> DeviceSetupsPage::selectFolderChoice(shell::SetupsFolderChoice choice)
{
    QPointer<DeviceSetupsPage> self(this);
    auto& folder = m_deps.setupsFolder;
    if (choice == folder.state().choice)
        co_return;
    try {
        if (choice == shell::SetupsFolderChoice::appDocuments) {
            folder.selectAppDocuments();
        } else {
            const auto custom = folder.state().customPath;
            if (!custom)
                co_return;
            folder.selectCustomFolder(*custom);
        }
    } catch (...) {
        qDebug().noquote() << "DeviceSetupsPage: choosing the setups folder failed: " +
                                  localErrorText(std::current_exception());
        co_return;
    }
    if (self)
        co_await loadLocalAll();
}

QCoro::Task<> DeviceSetupsPage::changeFolder()
{
    QPointer<DeviceSetupsPage> self(this);
    std::optional<QString> chosen;
    try {
        const QString untitled;
        chosen = co_await m_deps.fileDialogs.pickFolder(this, untitled);
    } catch (...) {
        qDebug().noquote() << "DeviceSetupsPage: getDirectoryPath failed: " +
                                  localErrorText(std::current_exception());
        if (self)
            notice(AppLocalizations::choosingAFolderNotSupported, ui_kit::NoticeColor::red);
        co_return;
    }
    if (!self || !chosen || chosen->isEmpty())
        co_return;
    try {
        m_deps.setupsFolder.selectCustomFolder(*chosen);
    } catch (...) {
        qDebug().noquote() << "DeviceSetupsPage: choosing the setups folder failed: " +
                                  localErrorText(std::current_exception());
        co_return;
    }
    co_await loadLocalAll();
}

// The listing.

QCoro::Task<> DeviceSetupsPage::loadLocalAll()
{
    const Run run = beginRun();
    changeState([](auto& state) {
        state.loading = true;
        state.loadingText = AppLocalizations::loadingLocalSetups;
        state.backgroundBusy = false;
        state.thumbnailsLoading.clear();
    });
    co_await checkConfigurationSupported();
    if (!stillCurrent(run))
        co_return;
    co_await m_deps.setupsFolder.ready();
    if (!stillCurrent(run))
        co_return;
    bool inaccessible = folderInaccessible(m_deps.setupsFolder.state());
    QStringList names;
    try {
        names = QmsRepository::listLocalSetups(setupsRoot());
    } catch (...) {
        // A folder that is there but cannot be read shows the banner too.
        inaccessible = true;
        qDebug().noquote() << "DeviceSetupsPage: listing local setups failed: " +
                                  localErrorText(std::current_exception());
    }
    names = sortedLocalSetupNames(std::move(names));
    std::optional<QString> loaded;
    if (groupMode()) {
        loaded = co_await loadedGroupSetup(groupDeps(), groupMembers());
        if (!stillCurrent(run))
            co_return;
    }
    changeState([&](auto& state) {
        state.localFolderMissing = inaccessible;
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
    std::function<bool()> shouldContinue = [run] {
        return stillCurrent(run);
    };
    co_await QmsRepository::getLocalFirstThumbnailsStreaming(
        names, pictureCallback(generation), setupsRoot(), std::move(shouldContinue));
    if (!stillCurrent(run))
        co_return;
    keepPicturesOf(names);
}

// The local entry menu.

void DeviceSetupsPage::openLocalMenu(const QString& name)
{
    // The items are built when the menu opens, from the state of that moment.
    openMenuSheet(name, menuItems(name));
}

QCoro::Task<> DeviceSetupsPage::chooseLocalMenuItem(QString name, QString value)
{
    // "Apply to device" loads at once: the menu already leaves out what a tap refuses.
    if (value == QLatin1String("apply"))
        co_await loadLocalSetup(name, true);
    else if (value == QLatin1String("save"))
        co_await saveLocalSetup(name);
    else if (value == QLatin1String("load_views"))
        co_await loadLocalViews(name);
    else if (value == QLatin1String("export"))
        co_await exportLocalQms(name);
    else if (value == QLatin1String("set_icon"))
        co_await setLocalIcon(name);
    else if (value == QLatin1String("remove_icon"))
        co_await removeLocalIcon(name);
    else if (value == QLatin1String("rename"))
        co_await renameLocalSetup(name);
    else if (value == QLatin1String("delete"))
        co_await deleteLocalSetup(name);
}

// Loading an archive, and its views.

QCoro::Task<> DeviceSetupsPage::loadLocalSetup(QString name, bool confirm)
{
    QPointer<DeviceSetupsPage> self(this);
    // The name becomes the device's setup folder and configuration: one it
    // cannot load is refused before anything is asked or written.
    if (!groupMode()) {
        if (const auto refusal = deviceSetupNameRefusal(name)) {
            notice(AppLocalizations::cannotApplySetup(name, *refusal), ui_kit::NoticeColor::red);
            co_return;
        }
    }
    if (confirm) {
        const bool load = co_await askSetupQuestion(
            this, AppLocalizations::loadSetup, AppLocalizations::loadLocalSetupMessage(name),
            AppLocalizations::cancelCaps, AppLocalizations::loadCaps);
        if (!self || !load)
            co_return;
    }
    beginBusyRun();
    std::exception_ptr failure;
    std::optional<QString> parseText;
    try {
        const QByteArray bytes = QmsRepository::readLocalQmsBytes(name, setupsRoot());
        if (groupMode()) {
            // The members are matched by serial number: nothing to retarget.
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
                endBusy();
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
        const QString error = localErrorText(failure);
        qDebug().noquote() << "DeviceSetupsPage: Load local setup failed: " + error;
        if (self) {
            // The load stopped the picture stream: the pictures still missing are read again.
            endBusy();
            notice(parseText ? *parseText : AppLocalizations::failedToLoadSetupWith(error),
                   ui_kit::NoticeColor::red);
        }
        co_return;
    }
    co_await loadLocalAll();
}

QCoro::Task<> DeviceSetupsPage::loadLocalViews(QString name)
{
    QPointer<DeviceSetupsPage> self(this);
    beginBusyRun(AppLocalizations::loadingViewsFrom(name));
    std::exception_ptr failure;
    std::optional<QString> parseText;
    try {
        auto bytes = QmsRepository::readLocalQmsBytes(name, setupsRoot());
        // No store step: the retargeted views live in memory, the file stays as it is.
        co_await offerViewsFromQms(
            this, std::move(bytes), name, m_deps.views, m_deps.viewRebuild,
            retargetQmsWithPrompts(this, m_inputs.device, m_deps.subdevices));
    } catch (const QmsParseException& parse) {
        failure = std::current_exception();
        parseText = qmsParseMessage(parse);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        const QString error = localErrorText(failure);
        qDebug().noquote() << "DeviceSetupsPage: Load local views failed: " + error;
        notice(parseText ? *parseText : AppLocalizations::failedToLoadViewsWith(error),
               ui_kit::NoticeColor::red);
    }
    endBusy();
}

} // namespace setups
