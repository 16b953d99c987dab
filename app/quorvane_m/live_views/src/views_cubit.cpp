#include "quorvane_m/live_views/views_cubit.h"

#include "quorvane/fft/fft_widget.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/live_views/walkthrough_control_layout.h"
#include "quorvane_m/setups/view_thumbnail_utils.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/shell/local_storage_repository.h"
#include "quorvane_m/signals/signal_data_repository.h"
#include "quorvane_m/widget_settings/instrument_data_wiring.h"

#include <QDebug>
#include <QEvent>
#include <QTimer>
#include <algorithm>

namespace live_views {

namespace {

// Waits for the next paint of a boundary, then captures once the frame is done.
class NextPaintWatcher : public QObject
{
public:
    NextPaintWatcher(QWidget& widget, std::function<void()> capture)
        : QObject(&widget), m_capture(std::move(capture))
    {
        widget.installEventFilter(this);
        widget.update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_fired) {
            m_fired = true;
            watched->removeEventFilter(this);
            QTimer::singleShot(0, watched, [capture = m_capture] { capture(); });
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> m_capture;
    bool m_fired = false;
};

} // namespace

std::string_view viewsStateName(const ViewsState& state)
{
    static constexpr std::string_view kNames[] = {
        "ViewsInitialState",          "ViewsGetLoadingState",       "ViewsGetSuccessState",
        "ViewsGetFailureState",       "ViewsAddLoadingState",       "ViewsAddSuccessState",
        "ViewsAddFailureState",       "ViewsAddWidgetLoadingState", "ViewsAddWidgetSuccessState",
        "ViewsModifyLoadingState",    "ViewsModifySuccessState",    "ViewsDeleteLoadingState",
        "ViewsDeleteSuccessState",    "ViewsReorderLoadingState",   "ViewsReorderSuccessState",
        "ViewsImportLoadingState",    "ViewsImportSuccessState",    "ViewsImportFailureState",
        "ViewsChangeCurrentViewState"};
    static_assert(std::size(kNames) == std::variant_size_v<ViewsState>);
    return kNames[state.index()];
}

ViewsCubit::ViewsCubit(ViewsCubitServices services, QObject* parent)
    : StateHolder(ViewsInitialState{}, parent), m_services(std::move(services)),
      m_storage(m_services.storage), m_repository(m_services.repository)
{
    if (!m_services.clock)
        m_services.clock = &common::SystemClock::instance();
}

ViewsCubit::~ViewsCubit() = default;

ViewDeserializationDeps ViewsCubit::deps()
{
    ViewDeserializationDeps deps;
    QPointer<ViewsCubit> self(this);
    deps.changeWidgetFromSettings = [self](instruments::ControlWidgetRecord widget) {
        if (self)
            shell::fireAndForget(self->changeWidgetFromSettings(std::move(widget)));
    };
    deps.changeWidgetLive = [self](instruments::ControlWidgetRecord widget) {
        if (self)
            shell::fireAndForget(self->changeWidgetLive(std::move(widget)));
    };
    deps.deviceService = m_services.deviceService;
    deps.deviceRepository = &m_services.devices;
    deps.signalsBloc = m_services.signalsBloc;
    deps.signalCatalogue = m_services.signalCatalogue;
    deps.liveData = m_services.liveData;
    deps.buttonService = m_services.buttonService;
    deps.propertyValues = m_services.propertyValues;
    deps.signalEvents = m_services.signalEvents;
    deps.wiring = m_services.wiring;
    deps.settingsWidget = m_services.settingsWidget;
    return deps;
}

std::vector<ControlLayout> ViewsCubit::readViews(const std::vector<common::Json>& maps)
{
    const auto readerDeps = deps();
    std::vector<ControlLayout> views;
    views.reserve(maps.size());
    for (const auto& map : maps)
        views.push_back(ControlLayout::fromJson(map, readerDeps));
    return views;
}

struct ViewsCubit::StoredViews
{
    shell::ControlLayoutsRecord record;
    std::vector<ControlLayout> views;
    // Where each of `views` stood in the record.
    std::vector<int> positions;
    bool keptAside = false;
};

ViewsCubit::StoredViews ViewsCubit::readStoredViews(const QString& key)
{
    StoredViews read;
    std::exception_ptr failure;
    try {
        read.record = m_storage.readControlLayouts(key);
    } catch (...) {
        failure = std::current_exception();
        read.record = m_storage.readReadableControlLayouts(key);
    }
    const auto readerDeps = deps();
    for (std::size_t i = 0; i < read.record.controlLayouts.size(); ++i) {
        try {
            read.views.push_back(
                ControlLayout::fromJson(read.record.controlLayouts[i], readerDeps));
            read.positions.push_back(static_cast<int>(i));
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (!failure)
        return read;
    // Only once the whole record is safe on disk may the readable part go over it.
    const auto aside = m_storage.keepUnreadableControlLayouts(key);
    if (!aside)
        std::rethrow_exception(failure);
    qWarning().noquote() << "ViewsCubit: the stored views of" << key
                         << "could not all be read; kept as" << *aside;
    shell::logError(failure);
    read.record.id = key;
    read.keptAside = true;
    return read;
}

void ViewsCubit::store()
{
    shell::ControlLayoutsRecord record;
    record.id = m_repository.id;
    record.currentPage = m_repository.currentPage();
    for (const auto& view : m_repository.controlLayouts())
        record.controlLayouts.push_back(view.toJson());
    record.name = m_repository.name;
    m_storage.writeControlLayouts(record);
}

std::vector<common::Json> ViewsCubit::currentViews() const
{
    std::vector<common::Json> views;
    for (const auto& view : m_repository.controlLayouts())
        views.push_back(view.toJson());
    return views;
}

std::vector<instruments::ControlWidgetRecord> ViewsCubit::allWidgets() const
{
    std::vector<instruments::ControlWidgetRecord> widgets;
    for (const auto& view : m_repository.controlLayouts()) {
        auto some = collectWidgets(*view.controller());
        widgets.insert(widgets.end(), some.begin(), some.end());
    }
    return widgets;
}

void ViewsCubit::dropInstruments(const std::vector<instruments::ControlWidgetRecord>& widgets)
{
    for (const auto& widget : widgets) {
        if (widget->type() == instruments::ControlWidgetType::generalProperty) {
            if (m_services.propertyValues.unregisterInstrument)
                m_services.propertyValues.unregisterInstrument(widget->id());
        } else if (widget->type() == instruments::ControlWidgetType::fft) {
            // Only a block the app added goes; the device's own blocks stay.
            const auto* fft = dynamic_cast<const instruments::FFTWidget*>(widget.get());
            if (fft && fft->fftWidgetRepository())
                widget_settings::releaseFunctionBlock(*fft->fftWidgetRepository());
        }
    }
}

void ViewsCubit::releaseLoadedViews()
{
    dropInstruments(allWidgets());
    m_repository.clear();
    if (m_services.liveData)
        m_services.liveData->resetRecorderBuffers();
    clearBoundaryKeys();
}

bool ViewsCubit::holdsDeviceViews() const
{
    const auto device = m_services.devices.device();
    return device && !m_repository.controlLayouts().empty() &&
           device->controlLayoutId.value_or(QString()) == m_repository.id;
}

QCoro::Task<> ViewsCubit::getViews()
{
    emitKind<ViewsGetLoadingState>();
    const auto revision = m_services.devices.revision();
    qDebug().noquote() << "ViewsCubit: getViews() called";
    const auto device = m_services.devices.device();
    if (!device) {
        qDebug().noquote() << "ViewsCubit: device is null, cannot get views yet";
        emitKind<ViewsGetFailureState>();
        co_return;
    }
    const auto key = device->controlLayoutId.value_or(QString());
    if (key != m_repository.id) {
        qDebug().noquote()
            << "ViewsCubit: getViews() device changed, dropping the previous device's views";
        releaseLoadedViews();
        m_repository.id = key;
        m_repository.name.reset();
    }
    if (m_repository.controlLayouts().empty()) {
        qDebug().noquote() << "ViewsCubit: getViews() isEmpty";
        auto read = readStoredViews(key);
        const auto& record = read.record;
        auto& stored = read.views;
        const bool keptAside = read.keptAside;
        if (m_services.devices.revision() != revision)
            co_return;
        bool walkthrough = false;
        if (!m_services.devices.deviceGroupId()) {
            const auto flags = m_storage.readWalkthrough();
            if (m_services.devices.revision() != revision)
                co_return;
            // Only over an empty record: stored views of the simulator stay.
            walkthrough = (!flags || flags->enabled) &&
                          device->deviceSerialNumber.value_or(QString()) == kSimulatorSerial &&
                          stored.empty();
        }
        m_repository.id = record.id;
        m_repository.name = record.name;
        if (walkthrough) {
            std::vector<ControlLayout> views;
            views.push_back(ControlLayout::fromJson(walkthroughControlLayout(), deps()));
            m_repository.addAllControlLayouts(std::move(views));
            m_repository.setCurrentPage(0);
        } else {
            // The view shown last keeps its place on screen when views before it are gone.
            const auto shownBefore = record.currentPage;
            const auto shown =
                keptAside
                    ? std::count_if(read.positions.begin(), read.positions.end(),
                                    [shownBefore](int position) { return position < shownBefore; })
                    : shownBefore;
            const auto last =
                std::max<std::int64_t>(static_cast<std::int64_t>(stored.size()) - 1, 0);
            const auto page = static_cast<int>(std::clamp<std::int64_t>(shown, 0, last));
            m_repository.addAllControlLayouts(std::move(stored));
            m_repository.setCurrentPage(page);
        }
        if (keptAside) {
            m_keptAsideNotice = true;
            ViewThumbnailCapture::renumber(key, static_cast<int>(record.controlLayouts.size()),
                                           read.positions);
            // What could be read goes over the record kept aside, so that the
            // next start reads it again; with nothing, a new "View1" does below.
            if (walkthrough)
                m_storage.deleteDeviceControlLayouts(key);
            else if (!m_repository.controlLayouts().empty()) {
                m_repository.reindex();
                store();
            }
        }
    }
    if (!m_repository.controlLayouts().empty()) {
        emitKind<ViewsGetSuccessState>();
        co_return;
    }
    co_await addView();
}

QCoro::Task<> ViewsCubit::addView()
{
    emitKind<ViewsAddLoadingState>();
    m_repository.addView();
    try {
        store();
    } catch (const std::exception& error) {
        qDebug().noquote() << "ViewsCubit: addView() could not store:" << error.what();
        emitKind<ViewsAddFailureState>();
        co_return;
    }
    emitKind<ViewsAddSuccessState>();
    emitKind<ViewsGetSuccessState>();
}

QCoro::Task<> ViewsCubit::addWidgetToView(int viewIndex, instruments::ControlWidgetRecord widget)
{
    emitKind<ViewsAddWidgetLoadingState>();
    m_repository.addWidgetToView(viewIndex, std::move(widget));
    try {
        store();
    } catch (const std::exception& error) {
        qDebug().noquote() << "ViewsCubit: addWidgetToView() could not store:" << error.what();
        emitKind<ViewsAddFailureState>();
        co_return;
    }
    scheduleDelayedThumbnail();
    emitKind<ViewsAddWidgetSuccessState>();
}

QCoro::Task<> ViewsCubit::changeWidgetFromSettings(instruments::ControlWidgetRecord widget)
{
    emitKind<ViewsAddWidgetLoadingState>();
    m_repository.changeWidgetFromSettings(widget);
    store();
    scheduleDelayedThumbnail();
    emitKind<ViewsAddWidgetSuccessState>();
    co_return;
}

QCoro::Task<> ViewsCubit::changeWidgetLive(instruments::ControlWidgetRecord widget)
{
    m_repository.changeWidgetFromSettings(widget);
    store();
    co_return;
}

QCoro::Task<> ViewsCubit::removeWidget(instruments::ControlWidgetRecord widget)
{
    emitKind<ViewsAddWidgetLoadingState>();
    if (widget)
        m_repository.removeWidget(widget->id());
    store();
    scheduleDelayedThumbnail();
    emitKind<ViewsAddWidgetSuccessState>();
    co_return;
}

QCoro::Task<> ViewsCubit::modifyView(int viewIndex, SplitControllerRef root)
{
    emitKind<ViewsModifyLoadingState>();
    m_repository.modifyView(viewIndex, root);
    store();
    scheduleDelayedThumbnail();
    emitKind<ViewsModifySuccessState>();
    co_return;
}

QCoro::Task<> ViewsCubit::updateFlex(int viewIndex, SplitControllerRef root)
{
    m_repository.updateFlex(viewIndex, std::move(root));
    store();
    co_return;
}

QCoro::Task<> ViewsCubit::renameView(int viewIndex, QString name)
{
    auto& views = m_repository.controlLayouts();
    if (viewIndex < 0 || static_cast<std::size_t>(viewIndex) >= views.size())
        co_return;
    emitKind<ViewsModifyLoadingState>();
    auto& view = views[static_cast<std::size_t>(viewIndex)];
    view = view.withName(std::move(name));
    store();
    emitKind<ViewsModifySuccessState>();
}

QCoro::Task<> ViewsCubit::lockWidgets(bool locked)
{
    emitKind<ViewsModifyLoadingState>();
    m_repository.lockWidgets(locked);
    store();
    scheduleDelayedThumbnail();
    emitKind<ViewsModifySuccessState>();
    co_return;
}

QCoro::Task<> ViewsCubit::deleteView(int viewIndex)
{
    const auto count = static_cast<int>(m_repository.controlLayouts().size());
    if (viewIndex < 0 || viewIndex >= count)
        co_return;
    emitKind<ViewsDeleteLoadingState>();
    dropInstruments(m_repository.widgetsInView(viewIndex));
    m_repository.deleteView(viewIndex);
    std::vector<int> oldIndexAt;
    for (int old = 0; old < count; ++old) {
        if (old != viewIndex)
            oldIndexAt.push_back(old);
    }
    ViewThumbnailCapture::renumber(m_repository.id, count, oldIndexAt);
    store();
    emitKind<ViewsDeleteSuccessState>();
    reapplyAfterNextFrame();
}

QCoro::Task<> ViewsCubit::changeViewPosition(int oldIndex, int newIndex)
{
    const auto count = static_cast<int>(m_repository.controlLayouts().size());
    if (oldIndex < 0 || oldIndex >= count || newIndex < 0 || newIndex > count)
        co_return;
    emitKind<ViewsReorderLoadingState>();
    m_repository.changeViewPosition(oldIndex, newIndex);
    // The same move on the list of old indices gives the pictures' order.
    std::vector<int> oldIndexAt;
    for (int old = 0; old < count; ++old)
        oldIndexAt.push_back(old);
    if (oldIndex < newIndex) {
        oldIndexAt.insert(oldIndexAt.begin() + newIndex, oldIndex);
        oldIndexAt.erase(oldIndexAt.begin() + oldIndex);
    } else {
        oldIndexAt.erase(oldIndexAt.begin() + oldIndex);
        oldIndexAt.insert(oldIndexAt.begin() + newIndex, oldIndex);
    }
    ViewThumbnailCapture::renumber(m_repository.id, count, oldIndexAt);
    store();
    emitKind<ViewsReorderSuccessState>();
    reapplyAfterNextFrame();
}

QCoro::Task<> ViewsCubit::setCurrentPage(int viewIndex)
{
    const int leaving = m_repository.currentPage();
    if (!m_repository.id.isEmpty() && m_repository.currentView())
        ViewThumbnailCapture::captureAndSave(boundaryKeyFor(leaving), m_repository.id, leaving);
    const auto count = static_cast<int>(m_repository.controlLayouts().size());
    m_repository.setCurrentPage(std::clamp(viewIndex, 0, count));
    if (m_services.liveData)
        m_services.liveData->resetRecorderBuffers();
    store();
    emitKind<ViewsChangeCurrentViewState>();
    reapplyAfterNextFrame();
    co_return;
}

QCoro::Task<> ViewsCubit::importView(ControlLayout view)
{
    emitKind<ViewsImportLoadingState>();
    const auto& views = m_repository.controlLayouts();
    if (!views.empty() && views.back().isEmpty()) {
        // The empty view's place goes to the import, and its picture with it.
        ViewThumbnailCapture::deleteOne(m_repository.id, static_cast<int>(views.size()) - 1);
    }
    m_repository.importView(view);
    try {
        store();
    } catch (const std::exception& error) {
        qDebug().noquote() << "ViewsCubit: importView() could not store:" << error.what();
        emitKind<ViewsImportFailureState>();
        co_return;
    }
    m_repository.setCurrentPage(static_cast<int>(m_repository.controlLayouts().size()) - 1);
    emitKind<ViewsImportSuccessState>();
    emitKind<ViewsGetSuccessState>();
    co_return;
}

void ViewsCubit::loadConfig(std::vector<common::Json> views)
{
    shell::fireAndForget(loadConfig(readViews(views)));
}

QCoro::Task<> ViewsCubit::loadConfig(std::vector<ControlLayout> views)
{
    dropInstruments(allWidgets());
    m_repository.addAllControlLayouts(std::move(views));
    // The views come with the indices of the file they were read from.
    m_repository.reindex();
    if (m_services.liveData)
        m_services.liveData->resetRecorderBuffers();
    m_repository.reapplyAllWidgetPageIndices();
    emitKind<ViewsGetSuccessState>();
    store();
    emitKind<ViewsChangeCurrentViewState>();
    // Instruments shown in the next frame record the page they were read with.
    reapplyAfterNextFrame();
    co_return;
}

QCoro::Task<> ViewsCubit::clearViews()
{
    m_repository.controlLayouts().clear();
    emitKind<ViewsInitialState>();
    co_return;
}

QCoro::Task<> ViewsCubit::deleteAllDeviceViews(QString viewsId)
{
    emitKind<ViewsDeleteLoadingState>();
    if (viewsId == m_repository.id) {
        for (const auto& widget : allWidgets()) {
            if (widget->type() == instruments::ControlWidgetType::generalProperty &&
                m_services.propertyValues.unregisterInstrument)
                m_services.propertyValues.unregisterInstrument(widget->id());
        }
    }
    m_storage.deleteDeviceControlLayouts(viewsId);
    emitKind<ViewsDeleteSuccessState>();
    co_return;
}

QCoro::Task<> ViewsCubit::clearAllViews()
{
    co_await clearThumbnails();
    co_await deleteAllDeviceViews(m_repository.id);
    dropInstruments(allWidgets());
    m_repository.clear();
    if (m_services.liveData)
        m_services.liveData->resetRecorderBuffers();
    clearBoundaryKeys();
    co_await getViews();
}

QCoro::Task<> ViewsCubit::clearThumbnails()
{
    if (!m_repository.id.isEmpty())
        setups::ViewThumbnailUtils::deleteThumbnails(m_repository.id);
    co_return;
}

QCoro::Task<> ViewsCubit::refresh()
{
    emitKind<ViewsAddWidgetLoadingState>();
    emitKind<ViewsAddWidgetSuccessState>();
    co_return;
}

QCoro::Task<> ViewsCubit::captureThumbnail(bool immediate)
{
    const auto id = m_repository.id;
    const int page = m_repository.currentPage();
    if (id.isEmpty())
        co_return;
    auto key = boundaryKeyFor(page);
    if (immediate) {
        ViewThumbnailCapture::captureAndSave(key, id, page);
        co_return;
    }
    QPointer<ViewsCubit> self(this);
    const auto slot = ++m_timerCount;
    m_thumbnailTimers[slot] =
        m_services.clock->startTimer(kThumbnailDelay, [self, slot, key, id, page] {
            if (!self)
                return;
            // The timer goes once its callback has returned.
            QTimer::singleShot(0, self, [self, slot] {
                if (self)
                    self->m_thumbnailTimers.erase(slot);
            });
            self->captureAfterNextPaint(key, id, page);
        });
}

void ViewsCubit::scheduleDelayedThumbnail()
{
    shell::fireAndForget(captureThumbnail(false));
}

void ViewsCubit::captureAfterNextPaint(CaptureBoundaryKey key, QString viewsId, int page)
{
    QWidget* widget = key ? key->widget() : nullptr;
    if (!widget || !widget->isVisible()) {
        ViewThumbnailCapture::captureAndSave(key, viewsId, page);
        return;
    }
    new NextPaintWatcher(*widget, [key, viewsId, page] {
        ViewThumbnailCapture::captureAndSave(key, viewsId, page);
    });
}

void ViewsCubit::reapplyAfterNextFrame()
{
    QTimer::singleShot(0, this, [this] { m_repository.reapplyAllWidgetPageIndices(); });
}

std::optional<bool> ViewsCubit::areViewsLocked() const
{
    const auto& views = m_repository.controlLayouts();
    if (views.empty())
        return std::nullopt;
    return views.front().locked();
}

CaptureBoundaryKey ViewsCubit::boundaryKeyFor(int viewIndex)
{
    auto& key = m_boundaryKeys[viewIndex];
    if (!key)
        key = std::make_shared<CaptureBoundary>();
    return key;
}

} // namespace live_views
