// The live page's system-monitor row with the simulated QV-1001's values and
// storing states, and its selection page.

#include "gallery_bench.h"
#include "quorvane_m/gallery/scenario_registry.h"
#include "quorvane_m/system_monitor/monitor_row.h"
#include "quorvane_m/system_monitor/system_monitor_row_cubit.h"
#include "quorvane_m/system_monitor/system_monitor_selection_page.h"
#include "quorvanem/bridge/opendaq_flutter.h"
#include "quorvanem/ui_kit/navigation_stack.h"

#include <QVBoxLayout>

namespace gallery {

namespace {

using system_monitor::SystemMonitorRowCubit;

// Holds a push onto a navigation stack until the stack goes.
class PushedPage : public QObject
{
public:
    PushedPage(QCoro::Task<QVariant> push, QObject* parent)
        : QObject(parent), m_push(std::move(push))
    {}

private:
    QCoro::Task<QVariant> m_push;
};

// The bench's QV-1001 carries no system-monitor block of its own: one is added, as an
// operator adds it on the device's configuration, once per gallery process.
void addSystemMonitorBlock(GalleryBench& b)
{
    const auto device = b.devices.device();
    if (!device || !system_monitor::systemMonitorSignalIds(b.signalStore).isEmpty())
        return;
    GalleryBench::settle([](GalleryBench& bench, QString deviceId) -> QCoro::Task<> {
        try {
            co_await bench.repository.facade().addFunctionBlock(deviceId, "QNSystemMonitor");
        } catch (...) {
        }
    }(b, device->id.value_or(QString())));
    GalleryBench::waitFor([&b] {
        GalleryBench::settle(b.signalsBloc.handle(signals_feature::GetSignalsEvent{}));
        return !system_monitor::systemMonitorSignalIds(b.signalStore).isEmpty();
    });
}

// The row's holder over the bench, with QV-1001's stored selection read.
std::unique_ptr<SystemMonitorRowCubit> monitorCubit()
{
    GalleryBench& b = bench();
    b.connectQuenby();
    addSystemMonitorBlock(b);
    auto cubit =
        std::make_unique<SystemMonitorRowCubit>(b.repository, b.devices, b.storage, b.signalStore);
    cubit->loadFromStorage("QV-1001");
    return cubit;
}

// The CPU and memory signals and the first storing block of the device.
void selectMonitorEntries(SystemMonitorRowCubit& cubit)
{
    auto& selection = cubit.systemMonitorRowRepository();
    for (const QString& id : system_monitor::systemMonitorSignalIds(bench().signalStore)) {
        if (id.endsWith("/CPU_AVE") || id.endsWith("/MemUsed") || id.endsWith("/MemFree"))
            selection.addSignalId(id);
    }
    // A busy bench can fail a storing request: asked again until one answers with a block.
    GalleryBench::waitFor([&cubit] {
        GalleryBench::settle([](SystemMonitorRowCubit& holder) -> QCoro::Task<> {
            const bridge::SystemStoringStatus status =
                co_await holder.systemMonitorRowRepository().storingStatus();
            const auto blocks = system_monitor::storingBlocksOf(status);
            if (!blocks.empty())
                holder.systemMonitorRowRepository().addStoringId(blocks.begin()->first);
        }(cubit));
        return !cubit.systemMonitorRowRepository().storingIds.empty();
    });
}

// Whether the row shows a value for every chosen signal and a status for every chosen
// storing block. The first answers can come before the new block's signals have a value,
// or fail on a busy bench; the row asks again every second.
bool showsEveryChoice(const system_monitor::MonitorRow& row, SystemMonitorRowCubit& cubit)
{
    std::size_t values = 0;
    std::size_t statuses = 0;
    for (const auto& item : row.items()) {
        if (std::holds_alternative<system_monitor::MonitorValueEntry>(item))
            ++values;
        else if (const auto* storing = std::get_if<system_monitor::MonitorStorageEntry>(&item);
                 storing && storing->status != bridge::StoringStatus::unavailable)
            ++statuses;
    }
    const auto& repository = cubit.systemMonitorRowRepository();
    return values == repository.signalIds.size() && statuses == repository.storingIds.size();
}

} // namespace

void registerSystemMonitorScenarios(ScenarioRegistry& registry)
{
    registry.add("system_monitor_row", [] {
        auto cubit = monitorCubit();
        selectMonitorEntries(*cubit);
        auto holder = galleryFrame(1000, 140);
        auto* column = new QVBoxLayout(holder.get());
        auto* row = new system_monitor::MonitorRow(*cubit, {}, holder.get());
        column->addWidget(row);
        column->addStretch(1);
        GalleryBench::settle(cubit->systemMonitorRowRepository().tick());
        GalleryBench::waitFor([row, &cubit] { return showsEveryChoice(*row, *cubit); });
        // Made last among the holder's children, so it goes after the row.
        cubit.release()->setParent(holder.get());
        return holder;
    });
    registry.add("system_monitor_selection_page", [] {
        auto cubit = monitorCubit();
        auto stack = std::make_unique<ui_kit::NavigationStack>(new QWidget);
        stack->resize(760, 560);
        QStringList selected;
        for (const QString& id : system_monitor::systemMonitorSignalIds(bench().signalStore)) {
            if (id.endsWith("/CPU_AVE") || id.endsWith("/MemUsed"))
                selected << id;
        }
        auto* page = new system_monitor::SystemMonitorSelectionPage(selected, {}, *cubit, {});
        std::vector<common::SignalInfo> monitorSignals;
        for (const auto& signal : bench().signalStore.signalList()) {
            if (signal.isSystemMonitor)
                monitorSignals.push_back(signal);
        }
        page->setSystemMonitorSignals(std::move(monitorSignals));
        // The push's answer is awaited by nobody; its task goes with the stack.
        new PushedPage(stack->push(page), stack.get());
        GalleryBench::waitFor([page] { return page->storingAnswer().has_value(); });
        cubit.release()->setParent(stack.get());
        return stack;
    });
}

} // namespace gallery
