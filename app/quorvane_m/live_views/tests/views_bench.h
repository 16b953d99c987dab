#pragma once

// The real repositories under the views, without a connection: a device set
// by hand, the live data hub that records page indices, a preferences file
// and a documents folder of the test's own.

#include "quorvane/platform/preferences_store.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/live_views/views_cubit.h"
#include "quorvane_m/live_views/views_repository.h"
#include "quorvane_m/shell/app_settings_repository.h"
#include "quorvane_m/shell/local_storage_repository.h"
#include "quorvane_m/signals/poll_merger.h"
#include "quorvane_m/signals/signal_data_repository.h"
#include "quorvane_m/signals/signals_bloc.h"
#include "quorvane_m/signals/signals_repository.h"
#include "quorvanem/common/clock.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

namespace live_views::testing {

// HOME (and so the documents folder) inside a temporary folder.
class DocumentsHome
{
public:
    DocumentsHome();
    ~DocumentsHome();
    QString documents() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_home;
    QByteArray m_config;
};

class ViewsBench
{
public:
    // A device "QV-1001" with the views key "control_layouts_test" is current.
    ViewsBench();

    connection::OpenDAQDevice device(const QString& serial, const QString& key) const;
    void connect(const QString& serial, const QString& key);

    ViewDeserializationDeps deps();
    std::string storedText(const QString& key) const;
    // The copy of an unreadable record kept aside for the key; empty when none.
    std::string keptAsideText(const QString& key, int copy = 1) const;
    bool keptAside(const QString& key, int copy = 1) const;
    std::vector<std::string> states() const { return m_states; }
    void clearStates() { m_states.clear(); }

    DocumentsHome home;
    QTemporaryDir folder;
    platform::PreferencesStore preferences{folder.filePath("preferences.json")};
    shell::LocalStorageRepository storage{preferences};
    shell::AppSettingsRepository appSettings;
    common::ManualClock clock;
    signals_feature::SignalsRepository catalogue;
    connection::OpenDAQRepository service{connection::OpenDAQRepository::makeFacade(), &catalogue};
    connection::OpenDAQDeviceRepository devices{service, clock};
    signals_feature::PollMerger merger{[](const auto&, const auto&) {
    }};
    signals_feature::SignalsBloc bloc{{}, catalogue};
    signals_feature::SignalDataRepository hub{merger, catalogue, [] { return false; }, bloc, clock};
    ViewsRepository repository{&hub, &appSettings};
    std::vector<std::string> unregistered;
    std::vector<std::string> removedBlocks;
    std::unique_ptr<ViewsCubit> cubit;

private:
    std::vector<std::string> m_states;
};

// Runs the task on the event loop to its end: true when it ended without
// raising (run), or by raising (raises).
bool run(QCoro::Task<> task);
bool raises(QCoro::Task<> task);

} // namespace live_views::testing

namespace live_views::testing {

// One stored map of every instrument kind, as the kinds write themselves:
// button, digital meter, analog meter, bar, recorder, map, FFT, LED, vector
// scope, 2-D recorder, image, general property.
std::vector<common::Json> everyKindMaps();
// A bar's map with that id.
common::Json barMap(const std::string& id);
instruments::ControlWidgetRecord bar(const std::string& id);
common::Json digitalMeterMap(const std::string& id, const std::string& signalId);
// A view's JSON text whose split tree is `depth` levels deep (the root is
// level 1), one nested split per level below it and the bar "deep_bar" at the
// bottom; written as text, so that any depth costs no recursion to make.
std::string deepViewText(int depth, const std::string& name = "Deep");
// A views record of the views "control_layouts_test" holding these view texts.
std::string recordText(const std::vector<std::string>& views, int currentPage = 0);
// The split tree in short: "V[a:1,H:100[b:50,c:50]]" (axis, areas with their flex).
std::string describe(const MovableMultiSplitViewController& split);
SplitArea barArea(const std::string& id, std::optional<double> flex = std::nullopt);
SplitArea nestedArea(SplitAxis axis, std::vector<SplitArea> areas,
                     std::optional<double> flex = std::nullopt, const std::string& id = "n");

} // namespace live_views::testing
