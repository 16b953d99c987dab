#include "quorvane_m/setups/device_setups_page.h"

#include "quorvane_m/connection/debounced_refresher.h"
#include "quorvane_m/connection/device_lock_cubit.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/setups/device_subdevices.h"
#include "quorvane_m/setups/setup_tile.h"
#include "quorvane_m/setups/sftp_login_dialog.h"
#include "quorvane_m/setups/sftp_page.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/shell/local_storage_repository.h"
#include "quorvane_m/shell/setups_folder_cubit.h"
#include "quorvane_m/shell/user_repository.h"
#include "quorvanem/bridge/opendaq_flutter.h"
#include "quorvanem/pictures/picture_reader.h"
#include "quorvanem/ui_kit/busy_overlay.h"
#include "quorvanem/ui_kit/modal_overlay.h"
#include "quorvanem/ui_kit/theme.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScrollEvent>
#include <QScroller>
#include <QScrollerProperties>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace setups {

namespace {

using shell::AppLocalizations;

constexpr int kGridSpacing = 10;
constexpr double kCellAspect = 0.85;
// How far a touch drag must pull past the top of the list to refresh it.
constexpr qreal kPullDistance = 64;

QPushButton* toolButton(const QString& glyph, const QString& tooltip, QWidget* parent,
                        const QColor& color = ui_kit::colors::white)
{
    auto* button = new QPushButton(glyph, parent);
    button->setObjectName(tooltip);
    button->setFont(ui_kit::iconFont(24));
    button->setFlat(true);
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(ui_kit::kTouchTarget, ui_kit::kTouchTarget);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none; }")
            .arg(color.name()));
    return button;
}

QPushButton* bannerButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(ui_kit::kTouchTarget);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; "
                                         "border: none; font-weight: 600; padding: 0 10px; }")
                              .arg(ui_kit::colors::primary.name()));
    return button;
}

// The grid of tiles: 2, 3 or 4 columns by the width the body has, cells 0.85
// as wide as they are high, 10 pixels apart and from the edges.
class SetupGridBody : public QWidget
{
public:
    SetupGridBody(std::function<int()> availableWidth, QWidget* parent)
        : QWidget(parent), m_availableWidth(std::move(availableWidth))
    {
        setObjectName(QStringLiteral("setupsGrid"));
    }

    void addTile(SetupTile* tile) { m_tiles.push_back(tile); }
    int columns() const { return setupGridColumns(m_availableWidth()); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        relayout();
    }
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        relayout();
    }

private:
    void relayout()
    {
        const int count = static_cast<int>(m_tiles.size());
        const int columnCount = columns();
        const double inner = std::max(0, width() - 2 * kGridSpacing);
        const double cellWidth =
            std::max(1.0, (inner - (columnCount - 1) * kGridSpacing) / columnCount);
        const double cellHeight = cellWidth / kCellAspect;
        for (int i = 0; i < count; ++i) {
            const int row = i / columnCount;
            const int column = i % columnCount;
            const int left = int(std::lround(kGridSpacing + column * (cellWidth + kGridSpacing)));
            const int top = int(std::lround(kGridSpacing + row * (cellHeight + kGridSpacing)));
            const int right =
                int(std::lround(kGridSpacing + column * (cellWidth + kGridSpacing) + cellWidth));
            const int bottom =
                int(std::lround(kGridSpacing + row * (cellHeight + kGridSpacing) + cellHeight));
            m_tiles[std::size_t(i)]->setGeometry(left, top, right - left, bottom - top);
        }
        const int rows = (count + columnCount - 1) / columnCount;
        const int height = int(
            std::ceil(2 * kGridSpacing + rows * cellHeight + std::max(0, rows - 1) * kGridSpacing));
        if (minimumHeight() != height)
            setMinimumHeight(height);
    }

    std::function<int()> m_availableWidth;
    std::vector<SetupTile*> m_tiles;
};

} // namespace

DeviceSetupsPage::DeviceSetupsPage(DeviceSetupsPageDeps deps, DeviceSetupsInputs inputs,
                                   QWidget* parent, bool start)
    : QWidget(parent), m_deps(std::move(deps)), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("DeviceSetupsPage"));
    if (!m_deps.subdevices)
        m_deps.subdevices = subdeviceListing(m_deps.daq);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_search = new QLineEdit(this);
    m_search->setObjectName(kSearchFieldName);
    m_search->setPlaceholderText(shell::AppLocalizations::searchSetupsHint);
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumHeight(40);
    m_search->setMinimumWidth(0);
    m_search->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_search->hide();
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        changeState([&](auto& state) { state.searchQuery = text; });
    });

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("setupsScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->hide();
    // A touch drag scrolls, and pulling past the top refreshes.
    QScroller::grabGesture(m_scroll->viewport(), QScroller::TouchGesture);
    auto* scroller = QScroller::scroller(m_scroll->viewport());
    auto properties = scroller->scrollerProperties();
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                               QScrollerProperties::OvershootAlwaysOn);
    scroller->setScrollerProperties(properties);
    m_scroll->viewport()->installEventFilter(this);

    m_deps.locks.listen(this, [this](const connection::DeviceLockState&) { scheduleRebuild(); });
    // The folder drop-down follows every change of the setups folder.
    connect(&m_deps.setupsFolder, &common::StateHolderBase::stateChanged, this,
            [this] { scheduleRebuild(); });

    if (start) {
        // The list shows once the configurations and the archive names are known.
        m_state.loading = true;
        m_state.loadingText = shell::AppLocalizations::loadingConfigurations;
        auto* clock = m_deps.clock ? m_deps.clock : &common::SystemClock::instance();
        m_configRefresher = std::make_unique<connection::DebouncedRefresher>(
            [this]() -> QCoro::Task<> { co_await refreshConfigurations(); },
            connection::DebouncedRefresher::kDefaultDelay, *clock);
        m_setupSavedRefresher = std::make_unique<connection::DebouncedRefresher>(
            [this]() -> QCoro::Task<> { co_await refreshSavedSetups(); },
            connection::DebouncedRefresher::kDefaultDelay, *clock);
        m_subscriptions << connect(&m_deps.daq,
                                   &connection::OpenDAQRepository::configurationsChanged, this,
                                   [this] { m_configRefresher->trigger(); });
        m_subscriptions << connect(&m_deps.daq.facade(), &bridge::OpenDAQFlutter::onTreeChanged,
                                   this, [this] { m_configRefresher->trigger(); });
        m_subscriptions << connect(&m_deps.qms, &QmsRepository::setupSaved, this,
                                   [this](const QString& name) {
                                       m_state.savedSinceRefresh.insert(name);
                                       m_setupSavedRefresher->trigger();
                                   });
        shell::fireAndForget(init());
        shell::fireAndForget(readSubdevices());
    }
    rebuild();
}

DeviceSetupsPage::~DeviceSetupsPage()
{
    // The touch recognizer is registered for the viewport; it goes with it.
    QScroller::ungrabGesture(m_scroll->viewport());
    for (const auto& subscription : m_subscriptions)
        disconnect(subscription);
    if (m_configRefresher)
        m_configRefresher->dispose();
    if (m_setupSavedRefresher)
        m_setupSavedRefresher->dispose();
}

void DeviceSetupsPage::present(DeviceSetupsState state)
{
    m_state = std::move(state);
    m_search->setText(m_state.searchQuery);
    m_images.clear();
    for (auto it = m_state.thumbnails.cbegin(); it != m_state.thumbnails.cend(); ++it)
        m_images.insert(it.key(), pictures::pictureOrNull(it.value()));
    rebuild();
}

void DeviceSetupsPage::updateGroupMembers(std::vector<GroupSetupMember> members)
{
    if (groupMode())
        m_inputs.groupMembers = std::move(members);
}

bool DeviceSetupsPage::stillCurrent(const Run& run)
{
    return run.page && run.page->m_state.loadGeneration == run.generation;
}

DeviceSetupsPage::Run DeviceSetupsPage::beginRun()
{
    ++m_state.loadGeneration;
    return currentRun();
}

DeviceSetupsPage::Run DeviceSetupsPage::currentRun()
{
    return {QPointer<DeviceSetupsPage>(this), m_state.loadGeneration};
}

bool DeviceSetupsPage::readOnlyDevice() const
{
    return m_inputs.device.isGroupedDevice && !groupMode();
}

bool DeviceSetupsPage::deviceLocked() const
{
    return m_deps.devices.isDeviceLocked(m_inputs.device.id.value_or(QString()));
}

bool DeviceSetupsPage::viewOnlyClient() const
{
    return m_deps.devices.isViewOnlySession() ||
           m_inputs.device.clientType == connection::ClientType::viewOnly;
}

std::optional<QString> DeviceSetupsPage::sftpHost() const
{
    return m_inputs.device.sftpHost();
}

QString DeviceSetupsPage::functionPath() const
{
    return componentPath(m_inputs.componentGlobalId);
}

std::optional<QString> DeviceSetupsPage::loadBlockedReason() const
{
    return setups::loadBlockedReason({deviceLocked(), viewOnlyClient(), readOnlyDevice()});
}

bool DeviceSetupsPage::isCurrentSetup(const QString& name) const
{
    if (groupMode())
        return m_state.loadedGroupSetup == name;
    return m_state.source == shell::SetupsSource::device && m_state.activeConfiguration == name;
}

std::vector<SetupEntry> DeviceSetupsPage::entries() const
{
    return shownSetupEntries(m_state, groupMode(), readOnlyDevice());
}

std::vector<SetupMenuItem> DeviceSetupsPage::menuItems(const QString& name) const
{
    if (deviceLocked() || readOnlyDevice())
        return {};
    if (m_state.source == shell::SetupsSource::local) {
        if (!offersLocalSource())
            return {};
        return localSetupMenuItems(
            {m_state.withIcon.contains(name), viewOnlyClient(), canImportViewsFromQms()});
    }
    DeviceMenuContext context;
    context.current = isCurrentSetup(name);
    context.hasArchive = m_state.deviceSetups.contains(name);
    context.withIcon = m_state.withIcon.contains(name);
    context.viewOnlyClient = viewOnlyClient();
    context.sftpConnected = m_state.sftpConnected;
    context.canImportViews = canImportViewsFromQms();
    context.offersCopyToLocal = offersCopyToLocal();
    return deviceSetupMenuItems(context);
}

bool DeviceSetupsPage::canImportViewsFromQms() const
{
    return m_deps.users.hasPermission(shell::AppPermission::canImportLiveViewsFromQMS);
}

QString DeviceSetupsPage::viewsKey() const
{
    return m_deps.views.viewsKey();
}

QmsOrigin DeviceSetupsPage::originOfDevice() const
{
    return QmsOrigin::fromDevice(m_inputs.device, {}, m_state.subdevices);
}

void DeviceSetupsPage::notice(const QString& text, ui_kit::NoticeColor color)
{
    ui_kit::NoticeHost::of(this)->show(text, color);
}

void DeviceSetupsPage::showNoIpAddressSnackBar()
{
    notice(AppLocalizations::deviceHasNoIpAddress, ui_kit::NoticeColor::red);
}

bool DeviceSetupsPage::seedSftpCredentials(bool force, std::optional<QString> host)
{
    const auto target = host ? host : sftpHost();
    if (!target)
        return false;
    m_deps.sftp.connectTo(*target, force);
    return true;
}

void DeviceSetupsPage::setStatus(const QString& text)
{
    changeState([&](auto& state) { state.loadingText = text; });
}

// Start-up.

QCoro::Task<> DeviceSetupsPage::init()
{
    QPointer<DeviceSetupsPage> self(this);
    const auto stored = m_deps.storage.getSetupsSource();
    const auto pending = m_deps.qms.takePendingApply(groupMode());
    if (pending || groupMode())
        m_state.source = shell::SetupsSource::local;
    else if (readOnlyDevice() || !offersLocalSource())
        m_state.source = shell::SetupsSource::device;
    else
        m_state.source = stored;
    co_await reload();
    if (!self || !pending)
        co_return;
    co_await applyPendingSetup(*pending);
}

QCoro::Task<> DeviceSetupsPage::applyPendingSetup(PendingApplyTarget pending)
{
    if (!m_state.localSetups.contains(pending.name)) {
        qDebug().noquote() << QStringLiteral(
                                  "DeviceSetupsPage: pending setup \"%1\" is not among the local "
                                  "setups of %2")
                                  .arg(pending.name, pending.root);
        co_return;
    }
    co_await loadLocalSetup(pending.name, false);
}

QCoro::Task<> DeviceSetupsPage::readSubdevices()
{
    QPointer<DeviceSetupsPage> self(this);
    auto listed = co_await readDeviceSubdevices(m_deps.daq, m_inputs.componentGlobalId);
    if (self && listed)
        m_state.subdevices = std::move(listed);
}

QCoro::Task<> DeviceSetupsPage::reload()
{
    if (m_state.source == shell::SetupsSource::local)
        co_await loadLocalAll();
    else
        co_await loadAll(m_state.sftpEnabled);
}

// The SFTP banner and login.

QCoro::Task<> DeviceSetupsPage::login()
{
    if (!seedSftpCredentials(true)) {
        showNoIpAddressSnackBar();
        co_return;
    }
    changeState([](auto& state) {
        state.sftpEnabled = true;
        state.hostKeyRefusal.reset();
    });
    co_await loadAllAfterLogin();
}

QCoro::Task<> DeviceSetupsPage::promptSftpLogin()
{
    QPointer<DeviceSetupsPage> self(this);
    const auto host = sftpHost();
    if (!host) {
        showNoIpAddressSnackBar();
        co_return;
    }
    const auto answer = co_await showSftpLoginDialog(this, m_deps.sftp.username());
    if (!self || !answer)
        co_return;
    if (answer->useDefault) {
        m_deps.sftp.clearCredentials();
        m_deps.sftp.connectTo(*host, true);
    } else {
        m_deps.sftp.signIn(*host, answer->password, answer->username);
    }
    changeState([](auto& state) {
        state.sftpEnabled = true;
        state.hostKeyRefusal.reset();
    });
    co_await loadAllAfterLogin();
}

QCoro::Task<> DeviceSetupsPage::trustNewHostKey()
{
    QPointer<DeviceSetupsPage> self(this);
    const auto host = sftpHost();
    if (!host) {
        showNoIpAddressSnackBar();
        co_return;
    }
    const bool trusted = co_await askTrustNewHostKey(this, m_deps.sftp, *host);
    if (!self || !trusted)
        co_return;
    co_await login();
}

// Opening an entry.

QCoro::Task<> DeviceSetupsPage::openSetup(QString name)
{
    if (const auto reason = loadBlockedReason()) {
        notice(*reason, ui_kit::NoticeColor::orange);
        co_return;
    }
    if (m_state.source == shell::SetupsSource::local) {
        co_await loadLocalSetup(name, true);
        co_return;
    }
    co_await loadSetup(name, m_state.deviceSetups.contains(name), m_state.sftpEnabled);
}

QCoro::Task<> DeviceSetupsPage::chooseMenuItem(QString name, QString value)
{
    if (m_state.source == shell::SetupsSource::local) {
        co_await chooseLocalMenuItem(std::move(name), std::move(value));
        co_return;
    }
    const bool hasArchive = m_state.deviceSetups.contains(name);
    const bool sftpEnabled = m_state.sftpEnabled;
    if (value == QLatin1String("save"))
        co_await saveSetup(name, sftpEnabled);
    else if (value == QLatin1String("load_views"))
        co_await loadViewsFromQms(name);
    else if (value == QLatin1String("download"))
        co_await downloadQms(name);
    else if (value == QLatin1String("copy_local"))
        co_await copyDeviceSetupToLocal(name, hasArchive);
    else if (value == QLatin1String("set_icon"))
        co_await setIcon(name);
    else if (value == QLatin1String("remove_icon"))
        co_await removeIcon(name);
    else if (value == QLatin1String("rename"))
        co_await renameSetup(name, hasArchive, sftpEnabled);
    else if (value == QLatin1String("delete"))
        co_await deleteSetup(name, hasArchive, sftpEnabled);
}

void DeviceSetupsPage::openMenu(const QString& name)
{
    if (m_state.source == shell::SetupsSource::local) {
        openLocalMenu(name);
        return;
    }
    // The items are built when the menu opens, from the state of that moment.
    openMenuSheet(name, menuItems(name));
}

void DeviceSetupsPage::openMenuSheet(const QString& name, const std::vector<SetupMenuItem>& items)
{
    if (items.empty())
        return;
    auto* sheet = new QWidget;
    sheet->setObjectName(kMenuSheetName);
    sheet->setAttribute(Qt::WA_StyledBackground);
    sheet->setStyleSheet(QStringLiteral("#%1 { background: %2; border-top-left-radius: 12px; "
                                        "border-top-right-radius: 12px; }")
                             .arg(kMenuSheetName, ui_kit::colors::card.name()));
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(0);
    auto* title = new QLabel(name, sheet);
    title->setStyleSheet(QStringLiteral("color: %1; background: transparent; font-size: 14px; "
                                        "padding: 4px 24px 8px 24px;")
                             .arg(ui_kit::colors::hint.name(QColor::HexArgb)));
    column->addWidget(title);
    std::vector<std::pair<QPushButton*, QString>> rows;
    for (const auto& item : items) {
        auto* row = new QPushButton(item.text, sheet);
        row->setObjectName(QStringLiteral("setupMenu_") + item.value);
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        row->setMinimumHeight(ui_kit::kTouchTarget);
        row->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; background: transparent; "
                           "border: none; text-align: left; padding: 0 24px; "
                           "font-size: 16px; }")
                .arg((item.destructive ? ui_kit::colors::red : ui_kit::colors::white).name()));
        column->addWidget(row);
        rows.emplace_back(row, item.value);
    }
    auto* overlay = ui_kit::BottomSheet::open(window(), sheet);
    for (const auto& [row, value] : rows)
        connect(row, &QPushButton::clicked, overlay,
                [overlay, value = value] { overlay->finish(value); });
    shell::fireAndForget([](QPointer<DeviceSetupsPage> page, QPointer<ui_kit::ModalOverlay> sheet,
                            QString name) -> QCoro::Task<> {
        if (!sheet)
            co_return;
        const auto chosen = co_await sheet->result();
        if (!page || !chosen.isValid())
            co_return;
        co_await page->chooseMenuItem(name, chosen.toString());
    }(this, overlay, name));
}

void DeviceSetupsPage::pullToRefresh()
{
    if (m_state.loading)
        return;
    shell::fireAndForget(reload());
}

// The page's widgets.

void DeviceSetupsPage::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_rebuildPending)
            rebuild();
    });
}

void DeviceSetupsPage::rebuild()
{
    m_rebuildPending = false;
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // The search field and the scroll area outlive the content they sit in.
    // Hiding the field hands its focus on, so the operator's typing would go
    // elsewhere after the first letter: the focus and the cursor come back.
    const bool typing = m_search->hasFocus();
    const int cursor = m_search->cursorPosition();
    const int selectionStart = m_search->selectionStart();
    const int selectionLength = m_search->selectionLength();
    m_search->hide();
    m_search->setParent(this);
    m_scroll->hide();
    m_scroll->setParent(this);
    m_tiles.clear();
    QWidget* old = m_content;
    m_content = m_state.loading ? buildLoadingPage(this) : buildSetupsPage(this);
    m_column->addWidget(m_content);
    if (old) {
        old->hide();
        old->deleteLater();
    }
    if (typing && !m_state.loading && isVisible()) {
        m_content->show();
        m_search->setFocus(Qt::OtherFocusReason);
        if (selectionStart >= 0)
            m_search->setSelection(selectionStart, selectionLength);
        else
            m_search->setCursorPosition(cursor);
    }
    m_scroll->verticalScrollBar()->setValue(scrolled);
    emit rebuilt();
}

QWidget* DeviceSetupsPage::buildLoadingPage(QWidget* parent)
{
    auto* page = new QWidget(parent);
    page->setObjectName(kLoadingViewName);
    auto* column = new QVBoxLayout(page);
    column->addStretch(1);
    auto* mark = new QWidget(page);
    mark->setFixedSize(48, 48);
    (new ui_kit::BusyOverlay(mark))->setBusy(true);
    column->addWidget(mark, 0, Qt::AlignHCenter);
    auto* text = new QLabel(m_state.loadingText, page);
    text->setObjectName(QStringLiteral("setupsLoadingText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: %1; background: transparent; font-size: 15px;")
                            .arg(ui_kit::colors::hint.name(QColor::HexArgb)));
    column->addWidget(text);
    column->addStretch(1);
    return page;
}

QWidget* DeviceSetupsPage::buildSetupsPage(QWidget* parent)
{
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("setupsPageContent"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const bool device = m_state.source == shell::SetupsSource::device;
    if (!readOnlyDevice() && m_state.configurationSupported && offersLocalSource())
        column->addWidget(buildSourceSelector(page));
    if (device && !m_state.sftpConnected && !readOnlyDevice() && m_state.configurationSupported)
        column->addWidget(buildSftpBanner(page));
    if (!device && m_state.localFolderMissing)
        column->addWidget(buildLocalFolderBanner(page));
    column->addWidget(buildToolRow(page));
    if (m_state.backgroundBusy) {
        auto* bar = new QProgressBar(page);
        bar->setObjectName(kBackgroundBarName);
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(2);
        bar->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: %1; } "
                                          "QProgressBar::chunk { background: %2; }")
                               .arg(ui_kit::colors::divider.name(QColor::HexArgb),
                                    ui_kit::colors::primary.name()));
        column->addWidget(bar);
    }
    column->addWidget(buildBody(page), 1);
    return page;
}

QWidget* DeviceSetupsPage::buildSftpBanner(QWidget* parent)
{
    auto* banner = new QWidget(parent);
    banner->setObjectName(kSftpBannerName);
    banner->setAttribute(Qt::WA_StyledBackground);
    banner->setStyleSheet(
        QStringLiteral("#%1 { background: rgba(255, 152, 0, 38); }").arg(kSftpBannerName));
    auto* column = new QVBoxLayout(banner);
    column->setContentsMargins(12, 6, 4, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* lock = new QLabel(QStringLiteral("lock"), banner);
    lock->setFont(ui_kit::iconFont(22));
    lock->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(ui_kit::colors::orange.name()));
    row->addWidget(lock, 0, Qt::AlignTop);
    const auto& refusal = m_state.hostKeyRefusal;
    QString message = shell::AppLocalizations::sftpNotConnectedBanner;
    if (refusal) {
        // A fingerprint is one long word: it may break every 8 characters.
        QString breakable;
        for (int i = 0; i < refusal->fingerprint.size(); ++i)
            breakable +=
                refusal->fingerprint[i] + (i % 8 == 7 ? QString(QChar(0x200B)) : QString());
        message = AppLocalizations::hostKeyChanged(refusal->host, breakable);
    }
    auto* text = new QLabel(message, banner);
    text->setObjectName(QStringLiteral("setupsSftpBannerText"));
    text->setWordWrap(true);
    text->setMinimumWidth(0);
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    text->setStyleSheet(QStringLiteral("color: %1; background: transparent; font-size: 14px;")
                            .arg(ui_kit::colors::orange.name()));
    row->addWidget(text, 1);
    column->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->addStretch(1);
    if (refusal) {
        auto* trust = bannerButton(AppLocalizations::trustNewKeyCaps, banner);
        connect(trust, &QPushButton::clicked, this,
                [this] { shell::fireAndForget(trustNewHostKey()); });
        buttons->addWidget(trust);
    }
    auto* retry = bannerButton(AppLocalizations::retryCaps, banner);
    connect(retry, &QPushButton::clicked, this, [this] { shell::fireAndForget(login()); });
    auto* loginAs = bannerButton(AppLocalizations::loginAs, banner);
    connect(loginAs, &QPushButton::clicked, this,
            [this] { shell::fireAndForget(promptSftpLogin()); });
    buttons->addWidget(retry);
    buttons->addWidget(loginAs);
    column->addLayout(buttons);
    return banner;
}

QWidget* DeviceSetupsPage::buildToolRow(QWidget* parent)
{
    auto* tools = new QWidget(parent);
    tools->setObjectName(QStringLiteral("setupsToolRow"));
    auto* row = new QHBoxLayout(tools);
    row->setContentsMargins(10, 6, 6, 6);
    row->setSpacing(2);
    const bool device = m_state.source == shell::SetupsSource::device;

    auto* searchBox = new QWidget(tools);
    searchBox->setObjectName(QStringLiteral("setupsSearchBox"));
    searchBox->setAttribute(Qt::WA_StyledBackground);
    searchBox->setStyleSheet(
        QStringLiteral("#setupsSearchBox { background: %1; border-radius: 8px; } "
                       "QLineEdit { background: transparent; border: none; color: white; "
                       "font-size: 15px; }")
            .arg(ui_kit::colors::surface.name()));
    auto* searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(8, 0, 4, 0);
    searchRow->setSpacing(4);
    auto* glass = new QLabel(QStringLiteral("search"), searchBox);
    glass->setFont(ui_kit::iconFont(20));
    glass->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                             .arg(ui_kit::colors::hint.name(QColor::HexArgb)));
    searchRow->addWidget(glass);
    searchRow->addWidget(m_search, 1);
    m_search->show();
    row->addWidget(searchBox, 1);

    if (device && m_state.sftpConnected) {
        auto* user = new QToolButton(tools);
        user->setObjectName(QStringLiteral("setupsSftpUser"));
        user->setToolTip(shell::AppLocalizations::changeSftpUser);
        user->setCursor(Qt::PointingHandCursor);
        user->setAutoRaise(true);
        user->setMinimumHeight(ui_kit::kTouchTarget);
        user->setMaximumWidth(120);
        user->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        auto* content = new QVBoxLayout(user);
        content->setContentsMargins(4, 2, 4, 2);
        content->setSpacing(0);
        auto* person = new QLabel(QStringLiteral("person"), user);
        person->setFont(ui_kit::iconFont(20));
        person->setAlignment(Qt::AlignCenter);
        person->setAttribute(Qt::WA_TransparentForMouseEvents);
        person->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        auto* name = new QLabel(m_deps.sftp.username(), user);
        name->setObjectName(QStringLiteral("setupsSftpUserName"));
        name->setAlignment(Qt::AlignCenter);
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        const bool explicitLogin = m_deps.sftp.credentials().has_value();
        name->setStyleSheet(
            QStringLiteral("color: white; background: transparent; font-size: 10px; %1")
                .arg(explicitLogin ? QStringLiteral("font-weight: bold;") : QString()));
        content->addWidget(person);
        content->addWidget(name);
        user->setMinimumWidth(std::max(ui_kit::kTouchTarget,
                                       name->fontMetrics().horizontalAdvance(name->text()) + 12));
        connect(user, &QToolButton::clicked, this,
                [this] { shell::fireAndForget(promptSftpLogin()); });
        row->addWidget(user);
    }
    auto* refresh =
        toolButton(QStringLiteral("refresh"), shell::AppLocalizations::refreshSetups, tools);
    connect(refresh, &QPushButton::clicked, this, [this] { shell::fireAndForget(reload()); });
    row->addWidget(refresh);
    auto* view =
        toolButton(m_state.gridView ? QStringLiteral("view_list") : QStringLiteral("grid_view"),
                   m_state.gridView ? shell::AppLocalizations::switchToListView
                                    : shell::AppLocalizations::switchToGridView,
                   tools);
    connect(view, &QPushButton::clicked, this,
            [this] { changeState([](auto& state) { state.gridView = !state.gridView; }); });
    row->addWidget(view);
    // An upload loads the archive onto the device: offered where a tap may load.
    if (device && !loadBlockedReason() && m_state.sftpConnected) {
        auto* upload = toolButton(QStringLiteral("upload_file"),
                                  shell::AppLocalizations::uploadQmsFile, tools);
        connect(upload, &QPushButton::clicked, this,
                [this] { shell::fireAndForget(uploadQms(m_state.sftpEnabled)); });
        row->addWidget(upload);
    }
    if (!device && !deviceLocked() && offersLocalSource()) {
        auto* import = toolButton(QStringLiteral("file_download"),
                                  shell::AppLocalizations::importQmsFile, tools);
        connect(import, &QPushButton::clicked, this,
                [this] { shell::fireAndForget(importLocalQms()); });
        row->addWidget(import);
    }
    if (!deviceLocked() && !readOnlyDevice() && !viewOnlyClient() &&
        m_state.configurationSupported && (device || offersLocalSource())) {
        auto* create = toolButton(QStringLiteral("add"), shell::AppLocalizations::createANewSetup,
                                  tools, ui_kit::colors::orange);
        connect(create, &QPushButton::clicked, this,
                [this] { shell::fireAndForget(showCreateSetupDialog()); });
        row->addWidget(create);
    }
    return tools;
}

QWidget* DeviceSetupsPage::buildEmptyBody(QWidget* parent)
{
    auto* body = new QWidget(parent);
    auto* column = new QVBoxLayout(body);
    column->addStretch(1);
    auto* folder = new QLabel(QStringLiteral("folder_open"), body);
    folder->setFont(ui_kit::iconFont(72));
    folder->setAlignment(Qt::AlignCenter);
    folder->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                              .arg(ui_kit::colors::hint.name(QColor::HexArgb)));
    column->addWidget(folder);
    QString text;
    if (!m_state.searchQuery.isEmpty())
        text = shell::AppLocalizations::noMatchingSetups;
    else if (!m_state.configurationSupported)
        text = shell::AppLocalizations::setupsNotSupported;
    else if (m_state.source == shell::SetupsSource::local)
        text = shell::AppLocalizations::noLocalSetups;
    else
        text = shell::AppLocalizations::noConfigurationsFound;
    auto* label = new QLabel(text, body);
    label->setObjectName(kEmptyTextName);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; font-size: 16px;")
                             .arg(ui_kit::colors::hint.name(QColor::HexArgb)));
    column->addWidget(label);
    column->addStretch(2);
    return body;
}

SetupTile* DeviceSetupsPage::buildTile(const SetupEntry& entry, bool grid, QWidget* parent)
{
    SetupTile::Actions actions;
    const QString name = entry.name;
    actions.open = [this, name] {
        shell::fireAndForget(openSetup(name));
    };
    // No menu at all for a locked device or a grouped connection.
    if (!deviceLocked() && !readOnlyDevice() &&
        (m_state.source == shell::SetupsSource::device || offersLocalSource()))
        actions.menu = [this, name] {
            openMenu(name);
        };
    auto* tile = new SetupTile(entry, grid, std::move(actions), parent);
    tile->setPicture(m_images.value(name), m_state.thumbnailsLoading.contains(name));
    m_tiles.insert(name, tile);
    return tile;
}

QWidget* DeviceSetupsPage::buildBody(QWidget* parent)
{
    const auto shown = entries();
    if (shown.empty())
        return buildEmptyBody(parent);
    QWidget* body = nullptr;
    if (m_state.gridView) {
        auto* grid = new SetupGridBody([this] { return m_scroll->width(); }, m_scroll);
        for (const auto& entry : shown)
            grid->addTile(buildTile(entry, true, grid));
        body = grid;
    } else {
        auto* list = new QWidget(m_scroll);
        list->setObjectName(QStringLiteral("setupsList"));
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(0);
        bool first = true;
        for (const auto& entry : shown) {
            if (!first) {
                auto* divider = new QWidget(list);
                divider->setFixedHeight(1);
                divider->setAttribute(Qt::WA_StyledBackground);
                divider->setStyleSheet(QStringLiteral("background: %1;")
                                           .arg(ui_kit::colors::divider.name(QColor::HexArgb)));
                column->addWidget(divider);
            }
            first = false;
            column->addWidget(buildTile(entry, false, list));
        }
        column->addStretch(1);
        body = list;
    }
    body->setAttribute(Qt::WA_StyledBackground);
    body->setStyleSheet(QStringLiteral("background: transparent;"));
    delete m_scroll->takeWidget();
    m_scroll->setWidget(body);
    m_scroll->setParent(parent);
    m_scroll->show();
    return m_scroll;
}

SetupTile* DeviceSetupsPage::tileOf(const QString& name) const
{
    return m_tiles.value(name).data();
}

void DeviceSetupsPage::refreshTilePictures()
{
    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it) {
        if (it.value())
            it.value()->setPicture(m_images.value(it.key()),
                                   m_state.thumbnailsLoading.contains(it.key()));
    }
}

void DeviceSetupsPage::showPicture(const QString& name, const QByteArray& bytes,
                                   const QImage& image, bool hasIcon)
{
    m_state.thumbnailsLoading.remove(name);
    if (image.isNull()) {
        m_state.thumbnails.remove(name);
        m_state.withIcon.remove(name);
        m_images.remove(name);
    } else {
        m_state.thumbnails.insert(name, bytes);
        m_images.insert(name, image);
        if (hasIcon)
            m_state.withIcon.insert(name);
        else
            m_state.withIcon.remove(name);
    }
    if (auto* tile = tileOf(name))
        tile->setPicture(m_images.value(name), false);
}

bool DeviceSetupsPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->viewport()) {
        if (event->type() == QEvent::Scroll) {
            const auto* scroll = static_cast<QScrollEvent*>(event);
            if (scroll->overshootDistance().y() <= -kPullDistance)
                m_pulled = true;
            if (scroll->scrollState() == QScrollEvent::ScrollFinished) {
                const bool pulled = m_pulled;
                m_pulled = false;
                if (pulled)
                    pullToRefresh();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The group routines' view of the page.

std::vector<GroupSetupMember> DeviceSetupsPage::groupMembers() const
{
    return m_inputs.groupMembers.value_or(std::vector<GroupSetupMember>{});
}

void DeviceSetupsPage::showNotice(const QString& text, ui_kit::NoticeColor color)
{
    notice(text, color);
}

void DeviceSetupsPage::markCurrentSetup(const QString& name)
{
    changeState([&](auto& state) { state.loadedGroupSetup = name; });
}

void DeviceSetupsPage::reloadDeviceStructure()
{
    if (m_deps.reloadDeviceStructure)
        m_deps.reloadDeviceStructure();
}

std::optional<QString> DeviceSetupsPage::memberSerialNumber() const
{
    return m_inputs.groupMemberSerial;
}

std::optional<connection::OpenDAQDevice> DeviceSetupsPage::pageDevice() const
{
    return m_inputs.device;
}

GroupSetupDeps DeviceSetupsPage::groupDeps() const
{
    return {m_deps.daq,       m_deps.devices,
            m_deps.discovery, m_deps.qms,
            m_deps.storage,   groupSetupsRootOf(m_deps.setupsFolder.state().effectiveRoot())};
}

QCoro::Task<> DeviceSetupsPage::syncGroupMember(QString name)
{
    co_await syncGroupSetupMember(this, *this, groupDeps(), std::move(name));
}

} // namespace setups
