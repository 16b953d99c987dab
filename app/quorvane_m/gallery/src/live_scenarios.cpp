// The live tab over the simulated QV-1001: the pager with its dots and view
// row, the page for a new view, the layouts locked and unlocked with a lit
// drop zone, the walkthrough's hint, the add-instrument sheet, the live menu
// with one and two views, the views page, the menu's dialogs and its red
// messages.

#include "gallery_bench.h"
#include "quorvane/meters/meter_records.h"
#include "quorvane/meters/meter_views.h"
#include "quorvane/platform/scripted_file_dialogs.h"
#include "quorvane_m/gallery/scenario_registry.h"
#include "quorvane_m/live_views/add_widget_sheet.h"
#include "quorvane_m/live_views/instrument_views.h"
#include "quorvane_m/live_views/live_menu_items.h"
#include "quorvane_m/live_views/live_page.h"
#include "quorvane_m/live_views/live_page_controller.h"
#include "quorvane_m/live_views/movable_box.h"
#include "quorvane_m/live_views/multi_split_view_layout.h"
#include "quorvane_m/live_views/view_row.h"
#include "quorvane_m/live_views/view_transfer.h"
#include "quorvane_m/live_views/views_cubit.h"
#include "quorvane_m/live_views/views_page.h"
#include "quorvane_m/live_views/views_repository.h"
#include "quorvane_m/setups/qms_parse_exception.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/shell/user_repository.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "quorvanem/ui_kit/notification_dialogs.h"
#include "quorvanem/ui_kit/text_controller.h"

#include <QDragMoveEvent>
#include <QMimeData>
#include <QTimer>
#include <QVBoxLayout>

namespace gallery {

namespace {

using live_views::ViewsCubit;

// The views state holder over the gallery's bench; its instruments show the
// catalogue's records without subscribing to data.
struct LiveGallery
{
    // Declared before the cubit, which is built on it, so that the repository is also destroyed
    // after the cubit.
    live_views::ViewsRepository repository{nullptr, &bench().appSettings};
    std::unique_ptr<ViewsCubit> cubit;
    shell::UserRepository users;
    platform::ScriptedFileDialogs dialogs;
    live_views::LivePageController controller;

    LiveGallery()
    {
        GalleryBench& b = bench();
        live_views::ViewsCubitServices services{b.storage, repository, b.devices};
        services.deviceService = &b.repository;
        services.signalsBloc = &b.signalsBloc;
        services.signalCatalogue = &b.signalStore;
        // Stands in for the real subscription: it looks up the widget's signal ids in the
        // catalogue and returns the records found, leaving the controller argument unused. Ids
        // without a record are skipped, so the result can be shorter than the id list. The bench
        // is captured by reference and must outlive the cubit.
        services.wiring.sendControllerAndSubscribe =
            [&b](common::InstrumentDataController&, const instruments::ControlWidget& widget) {
                std::vector<common::SignalInfo> infos;
                for (const auto& id : widget.signalIds())
                    if (const auto info = b.signalStore.getSignalById(id))
                        infos.push_back(*info);
                return infos;
            };
        cubit = std::make_unique<ViewsCubit>(std::move(services));
    }

    // Puts the bench's state holders together with this object's own cubit, users and dialogs.
    // Each call builds a new LiveDeps around the same objects, so the view row, the page and the
    // menu work on one shared state.
    live_views::LiveDeps deps()
    {
        GalleryBench& b = bench();
        live_views::LiveDeps deps{*cubit,       b.connectBloc,   b.status,      b.devices,
                                  b.repository, b.settingsCubit, b.appSettings, b.storage,
                                  users,        b.signalsBloc,   dialogs,       {}};
        // Instruments are drawn by the meter factory, which suits the views here because
        // prepareViews puts nothing but meters in them.
        deps.hooks.instrumentView = [](const instruments::ControlWidgetRecord& record,
                                       QWidget* parent) {
            return instruments::createMeterView(record, parent);
        };
        return deps;
    }
};

LiveGallery& live()
{
    return untilApplicationEnds<LiveGallery>();
}

// Returns the first catalogue id with this ending, or an empty string if there is none. Callers
// include the slash, as in "/AI0", so that an id ending in "xAI0" does not match.
std::string signalEndingWith(const char* suffix)
{
    for (const auto& info : bench().signalStore.signalList())
        if (info.id.ends_with(suffix))
            return info.id;
    return {};
}

// Makes a digital meter or an analog one with a range of -5 to 5, without a title. The signal is
// found by the end of its id; if none matches, the meter holds one empty id, not an empty list.
instruments::ControlWidgetRecord meter(const std::string& id, const char* signal, bool digital)
{
    instruments::MeterCommon common;
    common.id = id;
    common.showTitle = false;
    common.signalIds = {signalEndingWith(signal)};
    // Takes the wiring back out of the cubit, so a meter made here resolves its signals through
    // the same lookup as one the cubit makes itself.
    auto callbacks = live().cubit->deps();
    instruments::ControlWidgetCallbacks inputs;
    inputs.initializeWidgetFunction = callbacks.wiring.sendControllerAndSubscribe;
    if (digital)
        return std::make_shared<instruments::DigitalMeter>(
            common, instruments::DigitalMeter::Fields{0xFFFFFFFF, 2, 500000}, inputs);
    instruments::AnalogMeter::Fields fields;
    fields.minValue = -5;
    fields.maxValue = 5;
    return std::make_shared<instruments::AnalogMeter>(common, fields, inputs);
}

// Connected to QV-1001 with `count` views; each but an empty last one holds
// three meters, the first a nested row of two.
void prepareViews(int count, bool lastEmpty = false, bool locked = false)
{
    GalleryBench& b = bench();
    // Keeps the walkthrough's hint off the other screens; the hint scenario turns it on again
    // after this call.
    b.appSettings.walkthrough.enabled = false;
    if (!b.connectBloc.isConnected())
        b.connectQuenby();
    auto& views = *live().cubit;
    // Empties the views, deletes the ones stored under the current key and loads again, in this
    // order, so that nothing left from earlier shows up. Each task is settled before the next
    // starts, since each works on the result of the one before.
    GalleryBench::settle(views.clearViews());
    GalleryBench::settle(views.deleteAllDeviceViews(views.viewsKey()));
    GalleryBench::settle(views.getViews());
    // Counts what the repository really holds instead of adding a fixed number, because loading
    // may already have produced a view. With one view present and a count of 3, two are added.
    while (static_cast<int>(views.getViewsFromRepo().size()) < count)
        GalleryBench::settle(views.addView());
    for (int i = 0; i < count; ++i) {
        if (lastEmpty && i == count - 1)
            break;
        // The view's number goes into the meter ids, "v0_a" or "v1_a", so they stay distinct
        // across views.
        const auto prefix = "v" + std::to_string(i) + "_";
        GalleryBench::settle(views.addWidgetToView(i, meter(prefix + "a", "/AI0", false)));
        // Read only after the analog meter has been added, so that the areas copied below contain
        // it.
        auto root = views.getViewsFromRepo()[static_cast<std::size_t>(i)].controller();
        auto nested = live_views::makeSplitController(
            live_views::SplitAxis::horizontal,
            {live_views::SplitArea::plainArea(meter(prefix + "b", "/AI1", true), 1.0),
             live_views::SplitArea::plainArea(meter(prefix + "c", "/AI2", true), 1.0)});
        // Works on a copy of the areas: the nested row is appended, and a new vertical controller
        // made from the list replaces the view's layout. The analog meter ends up on top with the
        // two digital ones side by side below it.
        auto areas = root->areas();
        areas.push_back(live_views::SplitArea::multiViewArea(
            live_views::SerializableMultiSplitView::create(nested), 100.0));
        GalleryBench::settle(views.modifyView(
            i, live_views::makeSplitController(live_views::SplitAxis::vertical, std::move(areas))));
    }
    // The lock comes last, after all edits to the views. The cubit and the bench's settings are
    // both set, so they agree on whether the layout is locked.
    GalleryBench::settle(views.lockWidgets(locked));
    b.appSettings.appSettings.locked = locked;
}

// The top bar's view row above the live page, as the main page stacks them.
std::unique_ptr<QWidget> livePageFrame(int page)
{
    auto frame = galleryFrame(900, 620);
    GalleryBench::settle(live().cubit->setCurrentPage(page));
    auto* column = new QVBoxLayout(frame.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(frame.get());
    bar->setObjectName("GalleryTopBar");
    bar->setStyleSheet("#GalleryTopBar { background: #1A1A1A; }");
    bar->setFixedHeight(60);
    auto* barRow = new QVBoxLayout(bar);
    barRow->setContentsMargins(60, 0, 6, 0);
    // The row and the page below get the same controller, which is how the jump at the end reaches
    // them both.
    barRow->addWidget(new live_views::ViewRow(live().deps(), live().controller, bar));
    column->addWidget(bar);
    column->addWidget(new live_views::LivePage(live().deps(), live().controller, {}, frame.get()),
                      1);
    // Waits for the event loop, when the finished frame has been returned to the caller. The frame
    // is the timer's context, so the jump is dropped if the frame is destroyed first.
    QTimer::singleShot(0, frame.get(), [page] { live().controller.jumpTo(page); });
    return frame;
}

std::unique_ptr<QWidget> layoutFrame(bool locked)
{
    prepareViews(1, false, locked);
    auto frame = galleryFrame(900, 560);
    // Shows view 0 alone, without the pager and the top bar, using the same hook to draw its
    // instruments as the live page.
    auto* layout = live_views::MultiSplitViewLayout::forView(
        0, *live().cubit, live().users, live().deps().hooks.instrumentView, frame.get());
    auto* column = new QVBoxLayout(frame.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(layout);
    if (!locked) {
        // Another box held over the right third of the analog meter lights that strip.
        QTimer::singleShot(0, layout, [layout] {
            const auto boxes = layout->boxes();
            // The hover needs one box as the target and another as the one being dragged.
            if (boxes.size() < 2)
                return;
            auto* target = boxes[0];
            // A drag event does not own its data, so the pointer here keeps it alive for the call
            // and frees it afterwards.
            std::unique_ptr<QMimeData> data(boxes[1]->createMimeData());
            // Ten pixels in from the right edge at half height: in a box 900 wide that is x = 890,
            // well past 600, where the right third begins.
            const QPoint at(target->width() - 10, target->height() / 2);
            QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
            // sendEvent delivers at once, so the event and its data may live on the stack. No
            // leave or drop event follows, so nothing here ends the hover before the picture is
            // taken.
            QCoreApplication::sendEvent(target, &enter);
        });
    }
    return frame;
}

// The live menu in a drawer's width.
std::unique_ptr<QWidget> menuFrame(int views)
{
    prepareViews(views);
    auto frame = galleryFrame(320, 480);
    frame->setStyleSheet("#GalleryPage { background: #1E1E1E; }");
    auto* column = new QVBoxLayout(frame.get());
    column->setContentsMargins(0, 16, 0, 16);
    column->addWidget(
        new live_views::LiveMenuItems(live().deps(), setups::noSubdeviceListing(), frame.get()));
    column->addStretch(1);
    return frame;
}

// A frame of the live page with one of the menu's questions over it.
std::unique_ptr<QWidget> dialogFrame(const std::function<void(QWidget*)>& open)
{
    prepareViews(2);
    auto frame = livePageFrame(0);
    QPointer<QWidget> host(frame.get());
    QTimer::singleShot(0, frame.get(), [host, open] {
        if (host)
            open(host);
    });
    return frame;
}

// Works like dialogFrame, but with one view and a message text in place of a callback.
std::unique_ptr<QWidget> messageFrame(const QString& text)
{
    prepareViews(1);
    auto frame = livePageFrame(0);
    QPointer<QWidget> host(frame.get());
    QTimer::singleShot(0, frame.get(), [host, text] {
        if (host)
            live_views::showViewTransferMessage(host, text);
    });
    return frame;
}

} // namespace

void registerLiveScenarios(ScenarioRegistry& registry)
{
    using Texts = shell::AppLocalizations;
    registry.add("live_page_three_views", [] {
        prepareViews(3);
        return livePageFrame(1);
    });
    registry.add("live_page_add_new_screen", [] {
        prepareViews(2);
        return livePageFrame(2);
    });
    registry.add("live_page_locked", [] {
        prepareViews(2, false, true);
        return livePageFrame(0);
    });
    registry.add("live_layout_unlocked_hover", [] { return layoutFrame(false); });
    registry.add("live_layout_locked", [] { return layoutFrame(true); });
    registry.add("live_walkthrough_hint", [] {
        prepareViews(1);
        // Has to follow prepareViews, which switches the walkthrough off, and come before the page
        // is built. The empty value puts back the default settings.
        bench().appSettings.walkthrough = {};
        auto frame = livePageFrame(0);
        // The next scenario of this process sees no hint.
        QTimer::singleShot(0, frame.get(), [] { bench().appSettings.walkthrough.enabled = false; });
        return frame;
    });
    registry.add("live_add_widget_sheet", [] {
        prepareViews(1);
        auto frame = livePageFrame(0);
        QPointer<QWidget> host(frame.get());
        QTimer::singleShot(0, frame.get(), [host] {
            if (host)
                live_views::addNewWidgetBottomSheet(host, 0, live().deps());
        });
        return frame;
    });
    registry.add("live_menu_one_view", [] { return menuFrame(1); });
    registry.add("live_menu_two_views", [] { return menuFrame(2); });
    registry.add("live_views_page", [] {
        prepareViews(3);
        // Index 1 is the second of the three views, so the page lists a renamed view between two
        // with their default names.
        GalleryBench::settle(live().cubit->renameView(1, QStringLiteral("Motor bench")));
        auto page = std::make_unique<live_views::ViewsPage>(live().deps());
        page->resize(900, 560);
        return std::unique_ptr<QWidget>(std::move(page));
    });
    registry.add("live_rename_view_dialog", [] {
        return dialogFrame([](QWidget* host) {
            // The controller gets the host as its parent, so it lives on after this lambda
            // returns, for as long as the dialog may need it.
            auto* text = new ui_kit::TextController(QStringLiteral("View1"), host);
            shell::fireAndForget(
                ui_kit::showTextInputNotification(host, Texts::renameView, text, [] {}, {}));
        });
    });
    registry.add("live_delete_view_dialog", [] {
        return dialogFrame([](QWidget* host) {
            // The question stays open unanswered, so its task is started and not awaited. The
            // confirm action is empty: even an answer would delete nothing.
            shell::fireAndForget(ui_kit::showConfirmationNotification(
                host, Texts::delete_view_title(QStringLiteral("View1")), [] {},
                Texts::thisOperationIsIrreversible));
        });
    });
    registry.add("live_replace_screens_dialog", [] {
        return dialogFrame([](QWidget* host) {
            shell::fireAndForget(ui_kit::showConfirmationNotification(
                host, Texts::replaceCurrentScreens, [] {}, Texts::replaceCurrentScreensMessage));
        });
    });
    // These texts are worked out at registration, not when a screen is built. The parse errors go
    // through qmsParseMessage, so the gallery shows the wording that function gives for each error
    // code.
    const std::vector<std::pair<const char*, QString>> messages{
        {"live_message_export_failed", Texts::viewExportFailed},
        {"live_message_error_reading_file", Texts::errorReadingFile},
        {"live_message_could_not_read_qms", Texts::couldNotReadQmsFile},
        {"live_message_no_screens", Texts::qmsFileContainsNoScreens},
        {"live_message_invalid_qms", setups::qmsParseMessage(setups::QmsParseException(
                                         setups::QmsParseErrorCode::invalidFile))},
        {"live_message_error_reading_qms",
         setups::qmsParseMessage(setups::QmsParseException(setups::QmsParseErrorCode::readError))},
        {"live_message_invalid_config", setups::qmsParseMessage(setups::QmsParseException(
                                            setups::QmsParseErrorCode::invalidConfig))},
        {"live_message_invalid_views", setups::qmsParseMessage(setups::QmsParseException(
                                           setups::QmsParseErrorCode::invalidViews))}};
    for (const auto& [name, text] : messages) {
        // A copy of the text goes into the builder, because the list ends with this function and
        // the builder runs later.
        const QString shown = text;
        registry.add(name, [shown] { return messageFrame(shown); });
    }
}

} // namespace gallery
