// libFuzzer target: views from outside, both ways the app takes them. The
// bytes are taken as the stored views record of the connected device, read
// by the views state holder as after a connect, and as a view export file,
// imported as the live menu does (retargeted to the device, new ids, read,
// added and stored). The repositories under the views are the real ones,
// without a connection.

#include "map_test_support.h"
#include "quorvane/platform/preferences_store.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/live_views/control_layout.h"
#include "quorvane_m/live_views/view_transfer.h"
#include "quorvane_m/live_views/views_cubit.h"
#include "quorvane_m/live_views/views_repository.h"
#include "quorvane_m/setups/config_device_retarget.h"
#include "quorvane_m/setups/qms_device_retarget.h"
#include "quorvane_m/shell/app_settings_repository.h"
#include "quorvane_m/shell/local_storage_repository.h"
#include "quorvane_m/signals/poll_merger.h"
#include "quorvane_m/signals/signal_data_repository.h"
#include "quorvane_m/signals/signals_bloc.h"
#include "quorvane_m/signals/signals_repository.h"
#include "quorvanem/common/clock.h"
#include "quorvanem/common/json.h"
#include "quorvanem/common/json_nesting.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

QString memoryFolder(const QString& name)
{
    const QString memory = QStringLiteral("/dev/shm");
    return QFileInfo(memory).isDir() && QFileInfo(memory).isWritable()
               ? memory + QLatin1Char('/') + name + QStringLiteral("-XXXXXX")
               : QDir::tempPath() + QLatin1Char('/') + name + QStringLiteral("-XXXXXX");
}

const QString kSerial = QStringLiteral("QV-1001");

struct Bench
{
    QTemporaryDir folder{memoryFolder(QStringLiteral("views_fuzz"))};
    platform::PreferencesStore preferences{folder.filePath(QStringLiteral("preferences.json"))};
    shell::LocalStorageRepository storage{preferences};
    shell::AppSettingsRepository appSettings;
    // Nothing that waits on time fires: the delayed pictures stay pending.
    common::ManualClock clock;
    signals_feature::SignalsRepository catalogue;
    connection::OpenDAQRepository service{connection::OpenDAQRepository::makeFacade(), &catalogue};
    connection::OpenDAQDeviceRepository devices{service, clock};
    signals_feature::PollMerger merger{[](const auto&, const auto&) {}};
    signals_feature::SignalsBloc bloc{{}, catalogue};
    signals_feature::SignalDataRepository hub{merger, catalogue, [] { return false; }, bloc,
                                              clock};
    live_views::ViewsRepository repository{&hub, &appSettings};
    std::unique_ptr<live_views::ViewsCubit> cubit;
    std::int64_t runs = 0;
    QString key;

    Bench()
    {
        live_views::ViewsCubitServices services{storage, repository, devices};
        services.deviceService = &service;
        services.signalsBloc = &bloc;
        services.signalCatalogue = &catalogue;
        services.liveData = &hub;
        services.clock = &clock;
        cubit = std::make_unique<live_views::ViewsCubit>(std::move(services));
    }

    // A device of its own views key each time, so that the state holder
    // drops the views of the input before.
    void connect()
    {
        // Records the input before left behind (the views, an unreadable one
        // kept aside) would make every later reload longer.
        preferences.clear();
        QDir(storage.unreadableControlLayoutsFolder()).removeRecursively();
        key = QStringLiteral("control_layouts_fuzz_%1").arg(++runs);
        connection::OpenDAQDevice device;
        device.id = QStringLiteral("/quorvanem/Dev/") + kSerial;
        device.deviceSerialNumber = kSerial;
        device.deviceManufacturer = QStringLiteral("Quorvane");
        device.deviceModel = QStringLiteral("Quenby");
        device.controlLayoutId = key;
        devices.setDevice(device);
    }
};

Bench& bench()
{
    static Bench state;
    return state;
}

void readStoredRecord(Bench& b, const QString& text)
{
    b.preferences.setString(b.key, text);
    try {
        map_test::await(b.cubit->getViews());
    } catch (const std::exception&) {
        // A record that cannot be kept aside fails the reading; the app shows that.
    }
}

void importExportFile(Bench& b, const QString& text)
{
    const auto device = b.devices.device();
    const auto destination = setups::ConfigDeviceIdentity::fromDevice(*device);
    // The operator confirms a view of another device.
    const auto retargeted = setups::retargetViewsToDevice(text, destination, true);
    const auto& resolved = setups::retargetResultText(retargeted);
    try {
        const auto bytes = resolved.toStdString();
        // As the import: refused before it is parsed (the import's bound).
        if (common::jsonNestsDeeperThan(bytes, 512))
            return;
        const auto map = common::parseJson(bytes);
        if (!map.is_object())
            return;
        live_views::checkSplitTreeBounds(map);
        auto reassigned = live_views::reassignWidgetIds(map);
        const auto& views = b.cubit->getViewsFromRepo();
        reassigned["index"] = views.empty()                ? 0
                              : views.back().isEmpty()     ? static_cast<int>(views.size()) - 1
                                                           : static_cast<int>(views.size());
        auto view = live_views::ControlLayout::fromJson(reassigned, b.cubit->deps());
        map_test::await(b.cubit->importView(std::move(view)));
    } catch (const std::exception&) {
        // "Error reading file".
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qInstallMessageHandler(dropMessages);
    // The view pictures live under the documents folder: one of the run's own.
    static QTemporaryDir home(memoryFolder(QStringLiteral("views_fuzz_home")));
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    bench();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto& b = bench();
    const auto text = QString::fromUtf8(reinterpret_cast<const char*>(data),
                                        static_cast<qsizetype>(size));
    b.connect();
    readStoredRecord(b, text);
    importExportFile(b, text);
    return 0;
}
