// The connection screens over the real bridge and the simulated bench (the
// gallery's one bench), each scenario first bringing the connection into the
// state it shows.

#include "gallery_bench.h"
#include "gallery_connection.h"
#include "quorvane_m/connection/add_subdevice_page.h"
#include "quorvane_m/connection/connect_bloc.h"
#include "quorvane_m/connection/connect_page.h"
#include "quorvane_m/connection/connection_alert.h"
#include "quorvane_m/connection/connection_badges.h"
#include "quorvane_m/connection/device_connection_status_change_cubit.h"
#include "quorvane_m/connection/device_lock_cubit.h"
#include "quorvane_m/connection/device_status_card.h"
#include "quorvane_m/connection/discovery_bloc.h"
#include "quorvane_m/connection/discovery_repository.h"
#include "quorvane_m/connection/grouped_device_config_card.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/connection/subdevice_discovery_bloc.h"
#include "quorvane_m/gallery/scenario_registry.h"
#include "quorvane_m/shell/app_settings_repository.h"
#include "quorvane_m/shell/local_storage_repository.h"
#include "quorvane_m/shell/settings_cubit.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdlib>
#include <qcoro/qcorosignal.h>

namespace gallery {

namespace {

using namespace connection;

// Converted to QString once here, so that the scenarios can pass the bench's names on as they are.
const QString kQuenby = GalleryBench::kQuenby;
const QString kAxelor = GalleryBench::kAxelor;
const QString kGateway = GalleryBench::kGateway;

// Fills a frame with the bench's page, without margins. It does not touch the connection: the
// caller brings that into the wanted state before or, for the refusal, after the call.
std::unique_ptr<QWidget> pageScenario(int width = 900, int height = 760)
{
    auto holder = galleryFrame(width, height);
    auto* column = new QVBoxLayout(holder.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(bench().page(holder.get()));
    return holder;
}

// Brings about both conditions the badges stand for: a view-only connection and a sync error. The
// error is written into the shared device repository, so the badges read it as they would a real
// one.
std::unique_ptr<QWidget> titleBar(int width)
{
    GalleryBench& b = bench();
    b.connectTo(kAxelor, ClientType::viewOnly);
    // This is a copy, so changing the field alone would reach nobody; setDevice() puts the changed
    // device back. Without a device the step is skipped.
    if (auto device = b.devices.device()) {
        device->syncError = bridge::SyncError::ERROR;
        b.devices.setDevice(*device);
    }
    auto holder = galleryFrame(width, 64);
    auto* row = new QHBoxLayout(holder.get());
    auto* title = new QLabel("Axelor AX-30", holder.get());
    title->setStyleSheet("color: white; font-size: 18px; font-weight: bold");
    // The stretch gives the title the spare width and pushes the two badges to the right edge.
    row->addWidget(title, 1);
    row->addWidget(new SyncErrorBadge(b.devices, holder.get()));
    row->addWidget(new ViewClientBadge(b.devices, holder.get()));
    return holder;
}

} // namespace

// The scenarios share one connection and may run in any order, so those that depend on its state
// set it themselves and do not count on what the previous one left.
void registerConnectionScenarios(ScenarioRegistry& registry)
{
    registry.add("connection_connect_page", [] {
        // An earlier scenario may have left a device connected, so the disconnect is settled
        // before the page is made.
        bench().settle(bench().connectBloc.add(DisconnectEvent{}));
        return pageScenario();
    });
    registry.add("connection_connect_refused", [] {
        bench().settle(bench().connectBloc.add(DisconnectEvent{}));
        // The page shows the refusal it sees.
        auto holder = pageScenario();
        // Asks for control of the Axelor, which the other scenarios here open as view-only. It
        // comes after the page is built, so that the page is there to receive the refusal.
        bench().connectTo(kAxelor, ClientType::control);
        return holder;
    });
    registry.add("connection_connected_page", [] {
        bench().connectTo(kQuenby, ClientType::control);
        return pageScenario();
    });
    // The same state as the scenario before, in a narrow and taller frame.
    registry.add("connection_connected_page_480", [] {
        bench().connectTo(kQuenby, ClientType::control);
        return pageScenario(480, 900);
    });
    registry.add("connection_connected_page_view_only", [] {
        bench().connectTo(kAxelor, ClientType::viewOnly);
        return pageScenario(900, 900);
    });
    registry.add("connection_alert_bar", [] {
        GalleryBench& b = bench();
        b.connectTo(kQuenby, ClientType::control);
        auto holder = galleryFrame(700, 420);
        auto* column = new QVBoxLayout(holder.get());
        column->setContentsMargins(0, 0, 0, 0);
        auto* content = new QLabel("Live view");
        content->setAlignment(Qt::AlignCenter);
        content->setStyleSheet("color: white; font-size: 24px; background: #1E1E1E");
        // The alert wraps the content and has to exist before the event below is sent, so that it
        // sees the state change.
        column->addWidget(new ConnectionAlert(content, false, b.connectBloc, b.status));
        // The loss is only announced: a made-up event goes to the status holder while the bench's
        // connection stays up. It carries the id of the connected device, so that it is taken as
        // news about that one.
        if (const auto device = b.devices.device()) {
            bridge::DeviceStatusEvent lost;
            lost.valid = true;
            lost.connectionStatus = bridge::ConnectionStatus::RECONNECTING;
            lost.deviceId = device->id.value_or(QString());
            b.status.onStatusEvent(lost);
        }
        return holder;
    });
    registry.add("connection_alert_not_connected", [] {
        GalleryBench& b = bench();
        b.settle(b.connectBloc.add(DisconnectEvent{}));
        auto holder = galleryFrame(700, 420);
        auto* column = new QVBoxLayout(holder.get());
        column->setContentsMargins(0, 0, 0, 0);
        // The label stands for the content the alert covers when nothing is connected; seeing its
        // text in the picture would mean that it was not covered.
        column->addWidget(
            new ConnectionAlert(new QLabel("hidden"), false, b.connectBloc, b.status));
        return holder;
    });
    // The same bar at two widths one pixel apart, to show the badges on both sides of their change
    // of form.
    registry.add("connection_badges_500", [] { return titleBar(500); });
    registry.add("connection_badges_501", [] { return titleBar(501); });
    registry.add("connection_device_status_card", [] {
        GalleryBench& b = bench();
        b.connectTo(kQuenby, ClientType::control);
        auto holder = galleryFrame(600, 300);
        auto* column = new QVBoxLayout(holder.get());
        // The id is read from the connected device without a check, so connectTo() has to come
        // first and succeed.
        column->addWidget(new DeviceStatusCard({b.repository, b.devices, b.locks, b.status},
                                               b.devices.device()->id.value_or(QString())));
        column->addStretch(1);
        return holder;
    });
    registry.add("connection_grouped_device_card", [] {
        auto holder = galleryFrame(640, 380);
        // A group of its own, so that the shared connection stays as it is.
        auto* devices = new OpenDAQDeviceRepository(bench().repository,
                                                    common::SystemClock::instance(), holder.get());
        OpenDAQDevice group;
        group.id = "/quorvanem";
        group.deviceSerialNumber = "Line 3";
        group.isGroupedDevice = true;
        // Three serial numbers, but only two members are entered as connected below. QV-1009 has
        // no entry there, so the card has an offline member to show as well.
        group.groupSerialNumbers = {"QV-1001", "QV-1002", "QV-1009"};
        devices->setDevice(group);
        QMap<QString, OpenDAQDevice> members;
        // The first pair spells out its type so that the list's type can be deduced; the second
        // follows it.
        for (const auto& [serial, name] :
             {std::pair<QString, QString>{"QV-1001", "Quenby Q8"}, {"QV-1002", "Vantor V4"}}) {
            OpenDAQDevice member;
            // Gives "/quorvanem/Dev/QV-1001" for the first member, a path below the group's own
            // id.
            member.id = "/quorvanem/Dev/" + serial;
            member.deviceSerialNumber = serial;
            member.deviceName = name;
            member.isConnected = true;
            members.insert(serial, member);
        }
        devices->setConnectedSubDevices(members);
        // Each action is set to an empty function, so the card has something to call, and a click
        // in the gallery changes nothing.
        GroupedDeviceConfigCard::Actions actions;
        actions.addSubdevice = [] {
        };
        actions.removeConnectedMember = [](const QString&, const QString&, const QString&) {
        };
        actions.removeOfflineMember = [](const QString&) {
        };
        actions.openConfig = [](const GroupedDeviceConfigCard::MemberPage&) {
        };
        auto* column = new QVBoxLayout(holder.get());
        column->addWidget(
            new GroupedDeviceConfigCard(*devices, group, "/quorvanem", nullptr, actions));
        column->addStretch(1);
        return holder;
    });
    registry.add("connection_add_subdevice_page", [] {
        GalleryBench& b = bench();
        b.connectTo(kGateway, ClientType::control);
        auto holder = galleryFrame(760, 520);
        auto* column = new QVBoxLayout(holder.get());
        column->setContentsMargins(0, 0, 0, 0);
        const auto device = b.devices.device();
        // The id falls back to an empty string both when no device is connected and when the
        // device has none, so the page is built in either case.
        auto* page = new AddSubdevicePage(b.repository, "QV-GW01",
                                          device ? device->id.value_or(QString()) : QString(),
                                          ClientType::control, {{"QV-2002", "Vantor V4"}});
        column->addWidget(page);
        // Waits for one state change, and only while the search is still loading. If it has
        // already finished, no further signal need come, and an unconditional wait could go on
        // without end.
        GalleryBench::settle([](SubdeviceDiscoveryBloc& bloc) -> QCoro::Task<> {
            if (bloc.holds<SubdeviceDiscoveryLoadingState>())
                co_await qCoro(&bloc, &common::StateHolderBase::stateChanged);
        }(page->bloc()));
        return holder;
    });
}

} // namespace gallery

namespace gallery {

// Hands the bench's services to code outside the scenarios, so that it works on the same
// connection as they do. The fields are filled by position and must keep the order of
// GalleryConnection.
GalleryConnection galleryConnection()
{
    GalleryBench& b = bench();
    return {b.repository,
            b.devices,
            b.discovery,
            b.connectBloc,
            b.status,
            b.locks,
            b.appSettings,
            b.storage,
            [](const QString& connectionString) {
                // Connects as a control client whatever the string names; a view-only connection
                // cannot be asked for this way. It fetches the bench anew and captures nothing, so
                // it may be called after this function has returned.
                bench().connectTo(connectionString, ClientType::control);
            }};
}

} // namespace gallery
