#pragma once

// The state holder of the live views, one for the run: loads the connected
// device's views, performs every change the screens and instruments ask for,
// stores the views after each change, photographs them, and tells the
// screens what happened. States carry no data: screens read the repository.

#include "quorvane_m/live_views/control_layout.h"
#include "quorvane_m/live_views/view_deserialization_deps.h"
#include "quorvane_m/live_views/view_thumbnails.h"
#include "quorvane_m/live_views/views_repository.h"
#include "quorvane_m/setups/setup_saver.h"
#include "quorvanem/common/clock.h"
#include "quorvanem/common/state_holder.h"

#include <QPointer>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace shell {
class LocalStorageRepository;
}

namespace live_views {

// Every emission is numbered, so two states of one kind in a row both reach
// the listeners.
struct ViewsStateBase
{
    std::uint64_t sequence = 0;
    bool operator==(const ViewsStateBase&) const = default;
};

struct ViewsInitialState : ViewsStateBase
{};
struct ViewsGetLoadingState : ViewsStateBase
{};
struct ViewsGetSuccessState : ViewsStateBase
{};
struct ViewsGetFailureState : ViewsStateBase
{};
struct ViewsAddLoadingState : ViewsStateBase
{};
struct ViewsAddSuccessState : ViewsStateBase
{};
struct ViewsAddFailureState : ViewsStateBase
{};
struct ViewsAddWidgetLoadingState : ViewsStateBase
{};
struct ViewsAddWidgetSuccessState : ViewsStateBase
{};
struct ViewsModifyLoadingState : ViewsStateBase
{};
struct ViewsModifySuccessState : ViewsStateBase
{};
struct ViewsDeleteLoadingState : ViewsStateBase
{};
struct ViewsDeleteSuccessState : ViewsStateBase
{};
struct ViewsReorderLoadingState : ViewsStateBase
{};
struct ViewsReorderSuccessState : ViewsStateBase
{};
struct ViewsImportLoadingState : ViewsStateBase
{};
struct ViewsImportSuccessState : ViewsStateBase
{};
struct ViewsImportFailureState : ViewsStateBase
{};
struct ViewsChangeCurrentViewState : ViewsStateBase
{};

using ViewsState =
    std::variant<ViewsInitialState, ViewsGetLoadingState, ViewsGetSuccessState,
                 ViewsGetFailureState, ViewsAddLoadingState, ViewsAddSuccessState,
                 ViewsAddFailureState, ViewsAddWidgetLoadingState, ViewsAddWidgetSuccessState,
                 ViewsModifyLoadingState, ViewsModifySuccessState, ViewsDeleteLoadingState,
                 ViewsDeleteSuccessState, ViewsReorderLoadingState, ViewsReorderSuccessState,
                 ViewsImportLoadingState, ViewsImportSuccessState, ViewsImportFailureState,
                 ViewsChangeCurrentViewState>;

// The kind's class name ("ViewsGetSuccessState").
std::string_view viewsStateName(const ViewsState& state);

// What the state holder is built over; kept for the run.
struct ViewsCubitServices
{
    ViewsCubitServices(shell::LocalStorageRepository& storage, ViewsRepository& repository,
                       connection::OpenDAQDeviceRepository& devices)
        : storage(storage), repository(repository), devices(devices)
    {}

    shell::LocalStorageRepository& storage;
    ViewsRepository& repository;
    connection::OpenDAQDeviceRepository& devices;
    connection::OpenDAQRepository* deviceService = nullptr;
    signals_feature::SignalsBloc* signalsBloc = nullptr;
    signals_feature::SignalsRepository* signalCatalogue = nullptr;
    signals_feature::SignalDataRepository* liveData = nullptr;
    instruments::FunctionRepository* buttonService = nullptr;
    PropertyValues propertyValues;
    std::shared_ptr<common::SignalEventChannel> signalEvents;
    InstrumentWiring wiring;
    SettingsWidgetBuilder settingsWidget;
    // The delayed thumbnail waits on it.
    common::Clock* clock = nullptr;
};

class ViewsCubit : public common::StateHolder<ViewsState>, public setups::SetupViewsSource
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kThumbnailDelay{500};
    static constexpr const char* kSimulatorSerial = "DevSer0";

    explicit ViewsCubit(ViewsCubitServices services, QObject* parent = nullptr);
    ~ViewsCubit() override;

    QCoro::Task<> getViews();
    QCoro::Task<> addView();
    QCoro::Task<> addWidgetToView(int viewIndex, instruments::ControlWidgetRecord widget);
    QCoro::Task<> changeWidgetFromSettings(instruments::ControlWidgetRecord widget);
    QCoro::Task<> changeWidgetLive(instruments::ControlWidgetRecord widget);
    QCoro::Task<> removeWidget(instruments::ControlWidgetRecord widget);
    QCoro::Task<> modifyView(int viewIndex, SplitControllerRef root);
    QCoro::Task<> updateFlex(int viewIndex, SplitControllerRef root);
    QCoro::Task<> renameView(int viewIndex, QString name);
    QCoro::Task<> lockWidgets(bool locked);
    QCoro::Task<> deleteView(int viewIndex);
    QCoro::Task<> changeViewPosition(int oldIndex, int newIndex);
    // 0..n, n being the extra page for a new view.
    QCoro::Task<> setCurrentPage(int viewIndex);
    QCoro::Task<> importView(ControlLayout view);
    QCoro::Task<> loadConfig(std::vector<ControlLayout> views);
    QCoro::Task<> clearViews();
    QCoro::Task<> deleteAllDeviceViews(QString viewsId);
    QCoro::Task<> clearAllViews();
    QCoro::Task<> clearThumbnails();
    QCoro::Task<> refresh();
    // After the thumbnail delay and the next paint, or at once.
    QCoro::Task<> captureThumbnail(bool immediate);

    // The repository's own list, never a copy.
    std::vector<ControlLayout>& getViewsFromRepo() { return m_repository.controlLayouts(); }
    int getCurrentPage() const { return m_repository.currentPage(); }
    // The shown view; none on the extra page.
    const ControlLayout* currentView() { return m_repository.currentView(); }
    std::optional<bool> areViewsLocked() const;
    // Whether the connected device's views are in memory: getViews would load nothing.
    bool holdsDeviceViews() const;
    CaptureBoundaryKey boundaryKeyFor(int viewIndex);
    void clearBoundaryKeys() { m_boundaryKeys.clear(); }

    // What the view readers are given: this holder's two callbacks and its services.
    ViewDeserializationDeps deps();

    // True once after the stored views could not all be read and were kept
    // aside, so that the live page says so a single time.
    bool takeKeptAsideNotice() { return std::exchange(m_keptAsideNotice, false); }

    // setups::QmsViewsHolder
    QString viewsKey() const override { return m_repository.id; }
    // Reads each map; a map that cannot be read throws before anything changes.
    void loadConfig(std::vector<common::Json> views) override;
    // setups::SetupViewsSource
    std::vector<common::Json> currentViews() const override;
    QCoro::Task<> captureCurrentThumbnail() override { return captureThumbnail(true); }

private:
    template <typename State>
    void emitKind()
    {
        State state;
        state.sequence = ++m_sequence;
        emitState(state);
    }
    // The views record of the repository as it is now; throws common::JsonError.
    void store();
    // Unregisters the general properties and removes the FFT blocks the app added.
    void dropInstruments(const std::vector<instruments::ControlWidgetRecord>& widgets);
    std::vector<instruments::ControlWidgetRecord> allWidgets() const;
    void releaseLoadedViews();
    void reapplyAfterNextFrame();
    void scheduleDelayedThumbnail();
    void captureAfterNextPaint(CaptureBoundaryKey key, QString viewsId, int page);
    std::vector<ControlLayout> readViews(const std::vector<common::Json>& maps);
    struct StoredViews;
    // The record under the key and every view of it that reads. When some do
    // not, the record is kept aside first; throws when that fails.
    StoredViews readStoredViews(const QString& key);

    ViewsCubitServices m_services;
    shell::LocalStorageRepository& m_storage;
    ViewsRepository& m_repository;
    std::map<int, CaptureBoundaryKey> m_boundaryKeys;
    std::uint64_t m_sequence = 0;
    std::uint64_t m_timerCount = 0;
    bool m_keptAsideNotice = false;
    std::map<std::uint64_t, std::unique_ptr<common::ClockTimer>> m_thumbnailTimers;
};

} // namespace live_views
