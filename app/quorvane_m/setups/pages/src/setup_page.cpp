#include "quorvane_m/setups/setup_page.h"

#include "quorvane_m/connection/device_lock_cubit.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/setups/sftp_bloc.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvanem/common/async.h"
#include "quorvanem/common/clock.h"
#include "quorvanem/ui_kit/busy_overlay.h"
#include "quorvanem/ui_kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace setups {

namespace {

constexpr int kStripHeight = 48;

QLabel* centredText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(SetupPage::kBodyTextName);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; font-size: 16px;")
                             .arg(ui_kit::colors::hint.name(QColor::HexArgb)));
    return label;
}

// Whether two polls found different members: length, or at some position the
// serial, the component id or whether a device is known.
bool membersDiffer(const std::optional<std::vector<GroupSetupMember>>& before,
                   const std::vector<GroupSetupMember>& after)
{
    if (!before || before->size() != after.size())
        return true;
    for (std::size_t i = 0; i < after.size(); ++i) {
        const auto& a = (*before)[i];
        const auto& b = after[i];
        if (a.serialNumber != b.serialNumber || a.componentGlobalId != b.componentGlobalId ||
            a.device.has_value() != b.device.has_value())
            return true;
    }
    return false;
}

QPushButton* pill(const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(36);
    return button;
}

QString pillStyle(bool highlighted, bool dimmed)
{
    const QColor text = dimmed ? QColor::fromRgba(0x61FFFFFF) : ui_kit::colors::white;
    const QColor fill = highlighted ? ui_kit::colors::primary : ui_kit::colors::card;
    return QStringLiteral("QPushButton { background: %1; border: none; border-radius: 18px; "
                          "padding: 0 14px; } QLabel { color: %2; background: transparent; }")
        .arg(fill.name(), text.name(QColor::HexArgb));
}

} // namespace

SetupPage::SetupPage(SetupPageDeps deps, QWidget* parent) : QWidget(parent), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("SetupPage"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    connect(&m_deps.devices, &connection::OpenDAQDeviceRepository::deviceChanged, this,
            [this] { rebuild(); });
    rebuild();
}

SetupPage::~SetupPage() = default;

void SetupPage::setCurrentPage(bool current)
{
    if (m_current == current)
        return;
    m_current = current;
    rebuild();
}

void SetupPage::presentMembers(std::vector<GroupSetupMember> members,
                               std::optional<QString> selected, bool groupSelected)
{
    m_pollingStarted = true;
    m_members = std::move(members);
    m_selectedSerial = std::move(selected);
    m_groupSelected = groupSelected;
    m_activated = true;
    m_current = true;
    rebuild();
}

void SetupPage::rebuild()
{
    if (m_current && !m_activated) {
        m_activated = true;
        // A group setup file handed over at start opens the group's page first;
        // the connect road leaves it pending before the tab is first shown.
        m_openGroupFirst = m_deps.qms.pendingApply && m_deps.qms.pendingApply->group;
    }
    const auto device = m_deps.devices.device();
    const QString id = device ? device->id.value_or(QString()) : QString();
    if (!m_activated || !device || id.isEmpty()) {
        dropStrip();
        showBody(QString(), [](QWidget* parent) { return new QWidget(parent); });
        emit rebuilt();
        return;
    }
    const auto ownPage = [&] {
        const QString serial = device->deviceSerialNumber.value_or(QString());
        const QString key = QStringLiteral("setup-") + (serial.isEmpty() ? id : serial);
        showBody(QStringLiteral("own:") + key, [this, device, id](QWidget* parent) -> QWidget* {
            return m_deps.makeSetupsPage({*device, id, std::nullopt, std::nullopt}, parent);
        });
    };
    if (!device->isGroupedDevice) {
        dropStrip();
        ownPage();
        emit rebuilt();
        return;
    }
    startPolling();
    if (!m_members) {
        dropStrip();
        showBody(QStringLiteral("progress"), [](QWidget* parent) {
            auto* waiting = new QWidget(parent);
            auto* column = new QVBoxLayout(waiting);
            auto* mark = new QWidget(waiting);
            mark->setFixedSize(48, 48);
            (new ui_kit::BusyOverlay(mark))->setBusy(true);
            column->addWidget(mark, 0, Qt::AlignCenter);
            return waiting;
        });
        emit rebuilt();
        return;
    }
    if (m_members->empty()) {
        dropStrip();
        ownPage();
        emit rebuilt();
        return;
    }
    dropStrip();
    m_strip = buildStrip(this);
    m_column->insertWidget(0, m_strip);
    if (m_groupSelected) {
        showBody(QStringLiteral("group:setup-group"),
                 [this, device, id](QWidget* parent) -> QWidget* {
                     return m_deps.makeSetupsPage({*device, id, *m_members, std::nullopt}, parent);
                 });
        if (m_setupsPage)
            m_setupsPage->updateGroupMembers(*m_members);
    } else {
        const auto found = m_selectedSerial
                               ? std::find_if(m_members->begin(), m_members->end(),
                                              [&](const auto& member) {
                                                  return member.serialNumber == *m_selectedSerial;
                                              })
                               : m_members->end();
        if (found == m_members->end()) {
            showBody(QStringLiteral("none"), [](QWidget* parent) {
                return centredText(shell::AppLocalizations::noGroupMembersAreConnected, parent);
            });
        } else if (found->isConnected()) {
            const GroupSetupMember member = *found;
            showBody(QStringLiteral("member:setup-") + member.serialNumber,
                     [this, member](QWidget* parent) -> QWidget* {
                         return m_deps.makeSetupsPage({*member.device, *member.componentGlobalId,
                                                       std::nullopt, member.serialNumber},
                                                      parent);
                     });
        } else {
            const QString label = found->label();
            showBody(QStringLiteral("offline-") + found->serialNumber, [label](QWidget* parent) {
                return centredText(shell::AppLocalizations::memberNotConnected(label), parent);
            });
        }
    }
    emit rebuilt();
}

void SetupPage::dropStrip()
{
    if (!m_strip)
        return;
    m_strip->hide();
    m_strip->deleteLater();
    m_strip = nullptr;
}

void SetupPage::showBody(const QString& key, std::function<QWidget*(QWidget*)> make)
{
    if (m_body && key == m_bodyKey && !key.isEmpty())
        return;
    QWidget* old = m_body;
    m_bodyKey = key;
    m_pageKey = key.mid(key.indexOf(QLatin1Char(':')) + 1);
    m_body = make(this);
    m_setupsPage = qobject_cast<DeviceSetupsPage*>(m_body.data());
    m_column->addWidget(m_body, 1);
    if (old) {
        old->hide();
        old->deleteLater();
    }
}

QString SetupPage::bodyText() const
{
    if (auto* label = qobject_cast<QLabel*>(m_body.data()))
        return label->text();
    return {};
}

QWidget* SetupPage::buildStrip(QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(kStripName);
    scroll->setFixedHeight(kStripHeight);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto* row = new QWidget(scroll);
    row->setAttribute(Qt::WA_StyledBackground);
    row->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(8);

    auto* group = pill(kGroupPillName, row);
    group->setStyleSheet(pillStyle(m_groupSelected, false));
    auto* groupRow = new QHBoxLayout(group);
    groupRow->setContentsMargins(12, 0, 12, 0);
    groupRow->setSpacing(6);
    auto* glyph = new QLabel(QStringLiteral("workspaces"), group);
    glyph->setFont(ui_kit::iconFont(18));
    auto* groupText = new QLabel(shell::AppLocalizations::groupPill, group);
    for (auto* part : {glyph, groupText}) {
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        groupRow->addWidget(part);
    }
    group->setMinimumWidth(groupText->fontMetrics().horizontalAdvance(groupText->text()) + 56);
    connect(group, &QPushButton::clicked, this, [this] { selectGroup(); });
    layout->addWidget(group);

    for (const auto& member : *m_members) {
        const bool selected = !m_groupSelected && m_selectedSerial == member.serialNumber;
        auto* button = pill(QString::fromLatin1(kMemberPillPrefix) + member.serialNumber, row);
        button->setStyleSheet(pillStyle(selected, !member.isConnected()));
        auto* content = new QHBoxLayout(button);
        content->setContentsMargins(14, 0, 14, 0);
        content->setSpacing(6);
        auto* label = new QLabel(member.label(), button);
        QFont large = label->font();
        large.setPixelSize(15);
        label->setFont(large);
        auto* serial = new QLabel(member.serialNumber, button);
        QFont small = serial->font();
        small.setPixelSize(11);
        serial->setFont(small);
        for (auto* part : {label, serial}) {
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
            content->addWidget(part, 0, Qt::AlignVCenter);
        }
        button->setMinimumWidth(label->fontMetrics().horizontalAdvance(label->text()) +
                                serial->fontMetrics().horizontalAdvance(serial->text()) + 40);
        const QString serialNumber = member.serialNumber;
        connect(button, &QPushButton::clicked, this,
                [this, serialNumber] { selectMember(serialNumber); });
        layout->addWidget(button);
    }
    layout->addStretch(1);
    scroll->setWidget(row);
    return scroll;
}

void SetupPage::selectGroup()
{
    if (m_groupSelected)
        return;
    if (m_deps.sftpBloc)
        m_deps.sftpBloc->add(SftpResetEvent{});
    m_groupSelected = true;
    rebuild();
}

void SetupPage::selectMember(const QString& serial)
{
    if (!m_groupSelected && m_selectedSerial == serial)
        return;
    if (m_deps.sftpBloc)
        m_deps.sftpBloc->add(SftpResetEvent{});
    m_groupSelected = false;
    m_selectedSerial = serial;
    rebuild();
}

void SetupPage::startPolling()
{
    if (m_pollingStarted)
        return;
    m_pollingStarted = true;
    shell::fireAndForget(pollMembers());
    armTimer();
}

void SetupPage::armTimer()
{
    auto& clock = m_deps.clock ? *m_deps.clock : common::SystemClock::instance();
    QPointer<SetupPage> self(this);
    m_timer = clock.startTimer(kMemberPollInterval, [self] {
        if (!self)
            return;
        self->armTimer();
        if (self->m_current)
            shell::fireAndForget(self->pollMembers());
    });
}

QCoro::Task<> SetupPage::pollMembers()
{
    if (m_polling || !m_deps.groupDeps)
        co_return;
    QPointer<SetupPage> self(this);
    m_polling = true;
    ++m_pollCount;
    std::optional<std::vector<GroupSetupMember>> found;
    try {
        found = co_await resolveGroupMembers(m_deps.groupDeps());
    } catch (...) {
        shell::logError(std::current_exception());
    }
    if (!self)
        co_return;
    m_polling = false;
    if (!found) {
        // The group's own page stands in until a poll succeeds.
        if (!m_members) {
            m_members = std::vector<GroupSetupMember>{};
            rebuild();
        }
        co_return;
    }
    shell::fireAndForget(
        [](GroupSetupDeps deps, std::vector<GroupSetupMember> members) -> QCoro::Task<> {
            co_await reconcileLoadedGroupSetup(deps, std::move(members));
        }(m_deps.groupDeps(), *found));
    if (!membersDiffer(m_members, *found))
        co_return;
    m_members = std::move(*found);
    if (!m_selectedSerial) {
        const auto connected =
            std::find_if(m_members->begin(), m_members->end(),
                         [](const auto& member) { return member.isConnected(); });
        if (connected != m_members->end())
            m_selectedSerial = connected->serialNumber;
    }
    if (m_openGroupFirst) {
        m_openGroupFirst = false;
        m_groupSelected = true;
    }
    rebuild();
}

SetupHeader::SetupHeader(connection::OpenDAQDeviceRepository& devices,
                         connection::DeviceLockCubit& locks, QWidget* parent)
    : QWidget(parent), m_devices(devices)
{
    setObjectName(QStringLiteral("SetupHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addStretch(1);
    auto* title = new QLabel(shell::AppLocalizations::deviceSetupsTitle, this);
    title->setObjectName(QStringLiteral("setupHeaderTitle"));
    title->setStyleSheet(QStringLiteral(
        "color: white; background: transparent; font-size: 18px; font-weight: 600;"));
    row->addWidget(title);
    auto* lock = new QLabel(QStringLiteral("lock"), this);
    lock->setObjectName(QStringLiteral("setupHeaderLock"));
    lock->setFont(ui_kit::iconFont(20));
    lock->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_lock = lock;
    row->addWidget(lock);
    row->addStretch(1);
    locks.listen(this, [this](const connection::DeviceLockState&) { refresh(); });
    connect(&m_devices, &connection::OpenDAQDeviceRepository::deviceChanged, this,
            [this] { refresh(); });
    refresh();
}

bool SetupHeader::showsLock() const
{
    return !m_lock->isHidden();
}

void SetupHeader::refresh()
{
    const auto device = m_devices.device();
    m_lock->setVisible(device && m_devices.isDeviceLocked(device->id.value_or(QString())));
}

} // namespace setups
