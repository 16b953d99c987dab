// The settings page offscreen, over a real signal catalogue and state holder
// and recorded device callbacks: its sections per kind, its texts, leaving,
// deleting, the permission close, the kept preview display and panel, its
// two layouts, and the page opened from an instrument's card.

#include "quorvane/instruments/control_widget_live_state.h"
#include "quorvane/meters/meter_views.h"
#include "quorvane/testing/widget_grab.h"
#include "quorvane_m/shell/user_repository.h"
#include "quorvane_m/signals/signals_bloc.h"
#include "quorvane_m/signals/signals_repository.h"
#include "quorvane_m/widget_settings/grouping_widget.h"
#include "quorvane_m/widget_settings/instrument_display.h"
#include "quorvane_m/widget_settings/widget_settings_feature.h"
#include "quorvane_m/widget_settings/widget_settings_page.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/detail/dialog_card.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "quorvanem/ui_kit/notification_dialogs.h"
#include "settings_records.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace instruments;
using settings_test::signalInfo;
using widget_settings::WidgetSettingsPage;

// A panel that counts the bundles it was handed.
class CountingLedPanel
    : public widget_settings::TypedSettingsPanel<widget_settings::LedSettingsValues>
{
public:
    // The starting values go into last without counting as an update, so a test can call the
    // callbacks they carry straight away, and updates counts just the bundles that arrive later.
    CountingLedPanel(const widget_settings::LedSettingsValues& initial,
                     const widget_settings::PanelContext& context, QWidget* parent)
        : TypedSettingsPanel(context, parent), last(initial)
    {
        setObjectName("counting_led_panel");
        setMinimumHeight(40);
    }
    widget_settings::LedSettingsValues last;
    int updates = 0;

protected:
    // Receives a bundle when the page hands over new values. Since updates starts at 0 in a new
    // panel, a count that keeps growing on the same pointer shows that the panel was updated in
    // place and not built again.
    void setPanelValues(const widget_settings::LedSettingsValues& values) override
    {
        last = values;
        ++updates;
    }
};

// Takes the push by value, so the task lives in this coroutine's frame while it is suspended. The
// answer is stored before the flag is raised, so a test that sees ended as true may read the
// answer. If the push throws, the flag stays false. Both pointers must stay valid until the push
// ends.
QCoro::Task<> keepAnswer(QCoro::Task<QVariant> push, QVariant* answer, bool* ended)
{
    *answer = co_await std::move(push);
    *ended = true;
}

// One window with a navigation stack, plus the services a page needs. It tracks a single push:
// answer and ended belong to the page opened last, so the tests take a new PageWindow for each
// page. Member order matters, because members are destroyed in reverse: the window goes before the
// catalogue, bloc, users and unregistered list that its pages point to.
struct PageWindow
{
    signals_feature::SignalsRepository catalogue;
    // Built from the catalogue, which therefore has to be declared above it.
    signals_feature::SignalsBloc bloc{{}, catalogue};
    shell::UserRepository users;
    std::vector<std::string> unregistered;
    QWidget window;
    // Owned by the window as its child; this is a borrowed pointer.
    ui_kit::NavigationStack* stack;
    QVariant answer;
    // Turns true once the push has finished, whether by leaving, deleting, closing or being
    // replaced. Until then answer is not filled in.
    bool ended = false;

    // The default size is wider than high and so gives the landscape layout. The stack is sized by
    // hand along with the window; a test that turns the window later has to resize both.
    explicit PageWindow(QSize size = {1280, 800})
    {
        catalogue.addAllSignals({signalInfo("dev/IO/AI/A"), signalInfo("dev/IO/AI/B"),
                                 signalInfo("dev/IO/AI/S", -5.0, 3.0)});
        stack = new ui_kit::NavigationStack(new QWidget, &window);
        window.resize(size);
        stack->resize(size);
        window.show();
    }
    // Takes an open page off the stack and runs the pending events while the members are still
    // alive. The page's release writes to unregistered, and keepAnswer writes to answer and ended,
    // so both must happen before those members are destroyed.
    ~PageWindow()
    {
        stack->replaceAll(new QWidget);
        testing_support::drainEvents();
    }

    // Builds a new bundle on each call, which a test may change before it opens a page. The bundle
    // points into this fixture and its callback captures this, so it must not be used after the
    // fixture is gone.
    widget_settings::WidgetSettingsDeps deps()
    {
        widget_settings::WidgetSettingsDeps deps;
        deps.signalsBloc = &bloc;
        deps.signalCatalogue = &catalogue;
        deps.users = &users;
        // Records the ids in call order. The tests compare the whole list, so a second release of
        // the same id or a different order fails them.
        deps.propertyValues.unregisterInstrument = [this](const std::string& id) {
            unregistered.push_back(id);
        };
        deps.makeDisplay = [](ControlWidgetRecord record, QWidget* parent) {
            return widget_settings::makeInstrumentDisplay(std::move(record), {}, parent);
        };
        return deps;
    }

    WidgetSettingsPage* open(ControlWidgetRecord record) { return open(std::move(record), deps()); }
    // Pushes the page and leaves the push running, since it ends when the page does. The returned
    // pointer is borrowed: after the page has ended it may already be deleted, so tests then read
    // the answer instead.
    WidgetSettingsPage* open(ControlWidgetRecord record, widget_settings::WidgetSettingsDeps with)
    {
        auto* page = new WidgetSettingsPage(std::move(record), std::move(with));
        common_run(keepAnswer(stack->push(page), &answer, &ended));
        QCoreApplication::processEvents();
        return page;
    }
    // Starts a task that nobody awaits. An exception in it has no caller to reach, so the handler
    // turns it into a test failure.
    static void common_run(QCoro::Task<> task)
    {
        common::runDetached(std::move(task), [](const std::exception_ptr&) {
            ADD_FAILURE() << "a page's task failed";
        });
    }

    // Runs the page's own leave to its end and returns whether it agreed to go. A true result says
    // nothing yet about the push, which finishes on its own; tests that need the answer wait for
    // ended afterwards.
    bool leave(WidgetSettingsPage* page)
    {
        bool left = false;
        bool done = false;
        // The lambda captures nothing and gets its state as parameters, because parameters are
        // kept in the coroutine frame. The lambda object is a temporary that is gone after this
        // statement, so captures would dangle if the task suspends.
        common_run([](QCoro::Task<bool> task, bool* left, bool* done) -> QCoro::Task<> {
            *left = co_await std::move(task);
            *done = true;
        }(page->leave(), &left, &done));
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
        return left;
    }
};

// A child of that name that the page shows.
bool shows(QWidget* page, const char* name)
{
    // Several children may carry the same name, so one visible match is enough and hidden ones are
    // passed over. isVisibleTo asks whether the child would show if the page did, independent of
    // the window's own state.
    for (auto* child : page->findChildren<QWidget*>(name))
        if (child->isVisibleTo(page))
            return true;
    return false;
}

int shownDividers(QWidget* page)
{
    int count = 0;
    for (auto* child : page->findChildren<QWidget*>("divider"))
        if (child->isVisibleTo(page))
            ++count;
    return count;
}

// Gives the title of the first visible section of that name, or a null string if none is shown. A
// null QString equals "", so a case expecting no title section can simply write "".
QString shownText(QWidget* page, const char* section)
{
    for (auto* child : page->findChildren<widget_settings::GroupingWidget*>(section))
        if (child->isVisibleTo(page))
            return child->titleLabel()->text();
    return {};
}

TEST(WidgetSettingsPageTest, SectionsFollowTheKindAndThePermissions)
{
    struct Case
    {
        const char* label;
        ControlWidgetRecord record;
        bool canDelete;
        bool signalSection;
        bool buttonType;
        bool legend;
        QString titleSection;
        // Counts visible dividers, which follow the sections: a digital meter with one signal
        // shows 3, and with two signals it loses the legend row and shows 2.
        int dividers;
    };
    auto calls = std::make_shared<settings_test::DeviceCalls>();
    const std::vector<Case> cases{
        {"digital meter, one signal", settings_test::digitalMeter({"dev/IO/AI/A"}), true, true,
         false, true, "CUSTOM WIDGET TITLE", 3},
        {"digital meter, two signals", settings_test::digitalMeter({"dev/IO/AI/A", "dev/IO/AI/B"}),
         true, true, false, false, "CUSTOM WIDGET TITLE", 2},
        {"button", settings_test::button(), true, false, true, false, "CAPTION", 1},
        {"image", settings_test::image(), true, false, false, false, "", 1},
        {"general property", settings_test::generalProperty(), true, false, false, false,
         "SHOW TITLE", 1},
        {"recorder without delete", settings_test::recorder({"dev/IO/AI/A"}), false, true, false,
         true, "CUSTOM WIDGET TITLE", 2},
        {"fft", settings_test::fft({"dev/IO/AI/S"}, calls), true, true, false, true,
         "CUSTOM WIDGET TITLE", 3},
        {"map", settings_test::mapWidget({}), true, true, false, true, "CUSTOM WIDGET TITLE", 3},
    };
    // The whole table runs in both layouts, so a section has to appear or stay away in landscape
    // and portrait alike.
    for (const QSize size : {QSize(1280, 800), QSize(700, 1000)}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.label) +
                         (size.width() > size.height() ? " landscape" : " portrait"));
            PageWindow window(size);
            // The viewer may change settings but not delete. The one permission has to be granted,
            // since a page opened without it closes by itself and there would be no sections to
            // check.
            if (!c.canDelete)
                window.users.setCurrentUser(
                    shell::AppUser{"viewer",
                                   shell::AppRole::viewer,
                                   {shell::AppPermission::canModifyWidgetSettings}});
            auto* page = window.open(c.record);
            EXPECT_EQ(shows(page, "signals_section"), c.signalSection);
            EXPECT_EQ(shows(page, "list_tile_button_type"), c.buttonType);
            EXPECT_EQ(shows(page, "list_tile_show_legend"), c.legend);
            EXPECT_EQ(shownText(page, "list_tile_custom_name"), c.titleSection);
            EXPECT_EQ(shows(page, "list_tile_delete_widget"), c.canDelete);
            EXPECT_EQ(shownDividers(page), c.dividers);
            // A square page counts as landscape too, hence >= here. Neither size in this loop is
            // square, so the trace label above agrees.
            EXPECT_EQ(page->isLandscape(), size.width() >= size.height());
        }
    }
}

TEST(WidgetSettingsPageTest, TheTitleAndTheDeleteQuestionNameTheKind)
{
    auto calls = std::make_shared<settings_test::DeviceCalls>();
    // The kind is the text put into both the page title and the delete question. The FFT has no
    // name of its own there and falls to "Widget".
    const std::vector<std::pair<ControlWidgetRecord, QString>> cases{
        {settings_test::led({}), "LED"},
        {settings_test::bar({}), "Bar"},
        {settings_test::analogMeter({}), "Analog Meter"},
        {settings_test::digitalMeter({}), "Digital Meter"},
        {settings_test::recorder({}), "Recorder"},
        {settings_test::button(), "Button"},
        {settings_test::mapWidget({}), "Map"},
        {settings_test::vectorScope({}), "Vector Scope"},
        {settings_test::recorder2D({}), "2D Recorder"},
        {settings_test::image(), "Image"},
        {settings_test::generalProperty(), "Property"},
        {settings_test::fft({}, calls), "Widget"},
    };
    for (const auto& [record, kind] : cases) {
        PageWindow window;
        auto* page = window.open(record);
        EXPECT_EQ(page->findChild<QLabel*>("title")->text(), "Edit " + kind);
        ui_kit::NoticeHost::of(page);
        // The task waits for the dialog's answer, so it is started detached; awaiting it here
        // would keep the test from ever pressing a button. Processing events then brings up the
        // card.
        PageWindow::common_run(page->askDelete());
        QCoreApplication::processEvents();
        auto* card = window.window.findChild<ui_kit::detail::DialogCard*>();
        ASSERT_NE(card, nullptr);
        bool found = false;
        // The kind goes in with its own letter case, so an analog meter asks "DELETE Analog Meter
        // WIDGET?". The question is searched among all labels of the card by its exact text.
        for (auto* label : card->findChildren<QLabel*>())
            found = found || label->text() == "DELETE " + kind + " WIDGET?";
        EXPECT_TRUE(found) << kind.toStdString();
        // Cancelling answers the question and lets the detached task finish before the window is
        // torn down. The page must survive it.
        card->findChild<QAbstractButton*>("CANCEL")->click();
        testing_support::drainEvents();
        EXPECT_FALSE(page->isClosed());
    }
}

TEST(WidgetSettingsPageTest, LeavingWithoutASignalIsRefusedWithAClosableRedNotice)
{
    auto calls = std::make_shared<settings_test::DeviceCalls>();
    // One record for each kind that needs a signal, all with an empty signal list.
    const std::vector<ControlWidgetRecord> refused{
        settings_test::led({}),         settings_test::bar({}),
        settings_test::analogMeter({}), settings_test::digitalMeter({}),
        settings_test::recorder({}),    settings_test::mapWidget({}),
        settings_test::vectorScope({}), settings_test::fft({}, calls),
        settings_test::recorder2D({}),
    };
    for (const auto& record : refused) {
        SCOPED_TRACE(record->id());
        PageWindow window;
        auto* page = window.open(record);
        EXPECT_FALSE(window.leave(page));
        EXPECT_FALSE(page->isClosed());
        auto* notices = ui_kit::NoticeHost::of(page);
        EXPECT_EQ(notices->text(), "Widget must have at least one signal attached!");
        EXPECT_EQ(notices->color(), ui_kit::NoticeColor::red);
        EXPECT_TRUE(notices->closeButton()->isVisible());
        // The refusal must also leave the push pending, so whoever opened the page gets no answer
        // yet.
        EXPECT_FALSE(window.ended);
        notices->hide();
    }
    // The kinds without signals leave at once.
    for (const ControlWidgetRecord& record :
         {ControlWidgetRecord(settings_test::button()), ControlWidgetRecord(settings_test::image()),
          ControlWidgetRecord(settings_test::generalProperty())}) {
        PageWindow window;
        auto* page = window.open(record);
        EXPECT_TRUE(window.leave(page));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.ended; }, 20000));
        const auto result = window.answer.value<ControlWidgetRecord>();
        ASSERT_TRUE(result);
        // The preview runs under its own id, "previewWidget"; the record handed back must carry
        // the id of the edited instrument again, and be in the editing state.
        EXPECT_EQ(result->id(), record->id());
        EXPECT_EQ(result->state(), ControlWidgetState::editing);
    }
}

TEST(WidgetSettingsPageTest, ARecorderWhoseSignalsWereRemovedLeavesOnceOneIsAddedAgain)
{
    PageWindow window;
    auto* page = window.open(settings_test::recorder({"dev/IO/AI/A"}));
    // Removing the single signal empties the preview's list, so the first leave is refused. The
    // page stays usable after that: putting another signal into the same session makes the second
    // leave succeed.
    page->session()->replace(
        widget_settings::removeOneSignal(*page->previewWidget(), signalInfo("dev/IO/AI/A")));
    EXPECT_FALSE(window.leave(page));
    page->session()->replace(widget_settings::selectionReplaced(
        *page->previewWidget(), {*window.catalogue.getSignalById("dev/IO/AI/B")}));
    EXPECT_TRUE(window.leave(page));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.ended; }, 20000));
    const auto result = window.answer.value<ControlWidgetRecord>();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->id(), "recorder_1");
    EXPECT_EQ(result->state(), ControlWidgetState::editing);
    EXPECT_EQ(result->signalIds(), std::vector<std::string>{"dev/IO/AI/B"});
    // The finished recorder starts with empty charts.
    EXPECT_TRUE(dynamic_cast<const Recorder&>(*result).recorderRepository()->chartData->empty());
    // Just the preview is unregistered. The edited recorder lives on under recorder_1, so its id
    // must not appear here.
    EXPECT_EQ(window.unregistered, std::vector<std::string>{"previewWidget"});
}

TEST(WidgetSettingsPageTest, LeavingAnFftKeepsTheEditedBlockAndRemovesThePreviews)
{
    auto calls = std::make_shared<settings_test::DeviceCalls>();
    auto edited = settings_test::fft({"dev/IO/AI/S"}, calls);
    // The edited FFT and its preview have separate repositories, each with its own function block.
    // Both blocks are marked as added by the app here, so the flag alone cannot explain which one
    // is removed on leaving.
    auto& editedRepository = *edited->fftWidgetRepository();
    editedRepository.functionBlockId = "/root/FB/fft_edited";
    editedRepository.functionBlockAddedByApp = true;
    editedRepository.functionBlockSignals = {signalInfo("root/FB/fft_edited/Sig/spectrum")};
    PageWindow window;
    auto* page = window.open(edited);
    // The record is const, but it hands out a pointer to a repository that can be changed, which
    // lets the test play the part of the block set-up without a device.
    auto& previewRepository =
        *dynamic_cast<const FFTWidget&>(*page->previewWidget()).fftWidgetRepository();
    // What the preview's block set-up left.
    previewRepository.functionBlockId = "/root/FB/fft_preview";
    previewRepository.functionBlockAddedByApp = true;

    EXPECT_TRUE(window.leave(page));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.ended; }, 20000));
    const auto result = window.answer.value<ControlWidgetRecord>();
    const auto& fft = dynamic_cast<const FFTWidget&>(*result);
    EXPECT_EQ(fft.id(), "fft_1");
    EXPECT_EQ(fft.fftWidgetRepository()->functionBlockId, "/root/FB/fft_edited");
    EXPECT_TRUE(fft.fftWidgetRepository()->functionBlockAddedByApp);
    // The result must hold neither the preview's block id nor its repository object; sharing it
    // would tie the finished FFT to a preview whose block has just been removed.
    EXPECT_NE(fft.fftWidgetRepository().get(), &previewRepository);
    // Leaving removes the preview's block alone. The edited instrument still uses
    // /root/FB/fft_edited.
    EXPECT_EQ(calls->removedBlocks, std::vector<std::string>{"/root/FB/fft_preview"});
    EXPECT_EQ(editedRepository.functionBlockId, "/root/FB/fft_edited");
}

TEST(WidgetSettingsPageTest, DeletingAnFftRemovesBothBlocksAndPopsWithNothing)
{
    auto calls = std::make_shared<settings_test::DeviceCalls>();
    auto edited = settings_test::fft({"dev/IO/AI/S"}, calls);
    // Marked as added by the app, so deleting the instrument has to remove this block from the
    // device.
    edited->fftWidgetRepository()->functionBlockId = "/root/FB/fft_edited";
    edited->fftWidgetRepository()->functionBlockAddedByApp = true;
    PageWindow window;
    auto* page = window.open(edited);
    auto& previewRepository =
        *dynamic_cast<const FFTWidget&>(*page->previewWidget()).fftWidgetRepository();
    // A preview that took over a device's spectrum producer leaves it alone.
    previewRepository.functionBlockId = "/root/Dev/FB/device_fft";
    previewRepository.functionBlockAddedByApp = false;

    PageWindow::common_run(page->askDelete());
    QCoreApplication::processEvents();
    auto* card = window.window.findChild<ui_kit::detail::DialogCard*>();
    ASSERT_NE(card, nullptr);
    card->findChild<QAbstractButton*>("CONFIRM")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.ended; }, 20000));
    // The answer holds no record, which tells the opener apart from a leave, where a finished
    // record comes back.
    EXPECT_FALSE(window.answer.value<ControlWidgetRecord>());
    // Blocks are removed by their functionBlockAddedByApp flag: true for the edited one, false for
    // the preview's, so one id is recorded.
    EXPECT_EQ(calls->removedBlocks, std::vector<std::string>{"/root/FB/fft_edited"});
    // Deleting unregisters the edited instrument as well as the preview, in this order.
    EXPECT_EQ(window.unregistered, (std::vector<std::string>{"fft_1", "previewWidget"}));
}

TEST(WidgetSettingsPageTest, WithoutThePermissionThePageClosesWithTheInstrumentUnchanged)
{
    PageWindow window;
    // An empty permission set. The page then closes without any call from the test, so the pointer
    // from open is not kept.
    window.users.setCurrentUser(shell::AppUser{"viewer", shell::AppRole::viewer, {}});
    const ControlWidgetRecord edited = settings_test::led({"dev/IO/AI/A"});
    window.open(edited);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.ended; }, 20000));
    // The very record that was passed in comes back, not one finished from the preview as after a
    // normal leave.
    EXPECT_EQ(window.answer.value<ControlWidgetRecord>(), edited);
    EXPECT_EQ(window.unregistered, std::vector<std::string>{"previewWidget"});
}

TEST(WidgetSettingsPageTest, APageTakenOffTheStackReleasesThePreviewAsItGoes)
{
    auto calls = std::make_shared<settings_test::DeviceCalls>();
    PageWindow window;
    auto* page = window.open(settings_test::fft({"dev/IO/AI/S"}, calls));
    auto& previewRepository =
        *dynamic_cast<const FFTWidget&>(*page->previewWidget()).fftWidgetRepository();
    previewRepository.functionBlockId = "/root/FB/fft_preview";
    previewRepository.functionBlockAddedByApp = true;
    // A QPointer turns null when its object is destroyed. Finding it set after replaceAll proves
    // that the release below happened on removal from the stack and not in the destructor.
    QPointer<WidgetSettingsPage> alive(page);
    window.stack->replaceAll(new QWidget);
    // Before the deferred deletion: the next page may register "previewWidget" now.
    ASSERT_TRUE(alive);
    EXPECT_TRUE(page->isReleased());
    EXPECT_EQ(calls->removedBlocks, std::vector<std::string>{"/root/FB/fft_preview"});
    EXPECT_EQ(window.unregistered, std::vector<std::string>{"previewWidget"});
    // Runs the deferred deletion and lets the push finish. A page that was replaced answers with
    // no record.
    testing_support::drainEvents();
    EXPECT_TRUE(window.ended);
    EXPECT_FALSE(window.answer.value<ControlWidgetRecord>());
}

TEST(WidgetSettingsPageTest, ThePreviewDisplayAndThePanelStayWhileThePreviewChanges)
{
    PageWindow window;
    auto deps = window.deps();
    // Replaces the LED's panel maker in this bundle, so the page builds the counting panel. The
    // cast below gives null if the page used another one.
    deps.panels.set(ControlWidgetType::led, widget_settings::panelMakerOf<CountingLedPanel>());
    auto* page = window.open(settings_test::led({"dev/IO/AI/A"}), deps);
    auto* panel = dynamic_cast<CountingLedPanel*>(page->panel());
    ASSERT_NE(panel, nullptr);
    auto* display = page->previewDisplay();
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->record(), page->previewWidget());
    // The preview is for looking at: its parent lets mouse events through and the display takes no
    // keyboard focus, so the user cannot operate the instrument from the settings page.
    EXPECT_TRUE(display->parentWidget()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(display->focusPolicy(), Qt::NoFocus);

    // Acts as the panel would on a colour choice. The new colour goes into a new preview record
    // and returns to the same panel as one bundle, so updates goes from 0 to 1 and last holds the
    // new colour.
    panel->last.onColorChanged(0xFF0A0B0C);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->panel(), panel);
    EXPECT_EQ(panel->updates, 1);
    EXPECT_EQ(panel->last.color, 0xFF0A0B0Cu);
    EXPECT_EQ(page->previewDisplay(), display);
    // The display object is the same, but it must now show the new record; a display kept without
    // being updated would fail here.
    EXPECT_EQ(display->record(), page->previewWidget());
    EXPECT_EQ(dynamic_cast<const Led&>(*page->previewWidget()).color(), 0xFF0A0B0Cu);

    // The legend switch: a click hands the negated flag to a new preview.
    const auto legend =
        page->findChildren<widget_settings::GroupingWidget*>("list_tile_show_legend");
    ASSERT_FALSE(legend.empty());
    // The legend starts switched on, so one click gives false. It also makes a second bundle for
    // the panel, although the legend is changed outside it.
    QTest::mouseClick(legend.back()->header(), Qt::LeftButton);
    EXPECT_FALSE(page->previewWidget()->showLegend());
    EXPECT_EQ(panel->updates, 2);
    EXPECT_EQ(page->previewDisplay(), display);
}

TEST(WidgetSettingsPageTest, TheTitleTakesAtMostTwentyCharacters)
{
    PageWindow window;
    auto* page = window.open(settings_test::led({"dev/IO/AI/A"}));
    EXPECT_EQ(page->titleController().text(), "meter");
    auto rows = page->findChildren<QWidget*>("list_tile_name_input");
    ASSERT_FALSE(rows.empty());
    QTest::mouseClick(rows.back(), Qt::LeftButton);
    QCoreApplication::processEvents();
    auto* card = window.window.findChild<ui_kit::detail::DialogCard*>();
    ASSERT_NE(card, nullptr);
    auto* field = card->findChild<QLineEdit*>(ui_kit::kTextInputFieldKey);
    ASSERT_NE(field, nullptr);
    // Selecting the old title first makes the typing replace "meter"; otherwise its 5 characters
    // would use up part of the limit.
    field->selectAll();
    QTest::keyClicks(field, "abcdefghijklmnopqrstuvwxy");
    // 25 letters are typed, a to y. The field keeps the first 20, a to t, and drops the other
    // five.
    EXPECT_EQ(field->text(), "abcdefghijklmnopqrst");
    card->findChild<QAbstractButton*>("CONFIRM")->click();
    testing_support::drainEvents();
    // The name reaches the preview through the confirmed dialog, so it is read after the dialog's
    // events have run.
    EXPECT_EQ(page->previewWidget()->name(), "abcdefghijklmnopqrst");
}

TEST(WidgetSettingsPageTest, TheButtonTypeRowSetsStartStopToggle)
{
    PageWindow window;
    auto fields = ButtonWidget::newButtonFields();
    // Starts from another action, so startStop at the end can come only from the choice made in
    // the row.
    fields.buttonAction = ButtonAction::custom;
    auto* page = window.open(
        std::make_shared<ButtonWidget>(fields, ControlWidgetCallbacks{}, ButtonCallbacks{}, false));
    auto rows = page->findChildren<QWidget*>("list_tile_button_type");
    ASSERT_FALSE(rows.empty());
    QTest::mouseClick(rows.back(), Qt::LeftButton);
    QCoreApplication::processEvents();
    // The options are looked up from the window, as with the dialog cards, and not among the
    // page's children.
    auto* option = window.window.findChild<QWidget*>("option_START/STOP");
    ASSERT_NE(option, nullptr);
    QTest::mouseClick(option, Qt::LeftButton);
    testing_support::drainEvents();
    // Read after the click, because a change puts a new preview record in place of the old one.
    // The one choice sets both the action and the type.
    const auto& button = dynamic_cast<const ButtonWidget&>(*page->previewWidget());
    EXPECT_EQ(button.fields().buttonAction, ButtonAction::startStop);
    EXPECT_EQ(button.fields().buttonType, ButtonType::toggle);
}

TEST(WidgetSettingsPageTest, TheLayoutTurnsWithThePageAndSizesThePortraitPreview)
{
    struct Case
    {
        QSize size;
        bool landscape;
        // Checked in portrait only; landscape cases leave it at 0.
        int previewHeight;
    };
    // The 800 by 800 case sits on the border: width equal to height still gives landscape. The two
    // portrait sizes expect different preview heights, 350 and 200, so a fixed height would fail.
    for (const auto& c : {Case{{1280, 800}, true, 0}, Case{{700, 1000}, false, 350},
                          Case{{900, 1400}, false, 200}, Case{{800, 800}, true, 0}}) {
        PageWindow window(c.size);
        auto* page = window.open(settings_test::led({"dev/IO/AI/A"}));
        EXPECT_EQ(page->isLandscape(), c.landscape);
        if (c.landscape) {
            EXPECT_EQ(page->previewArea()->objectName(), "landscape_preview");
            // The landscape preview takes half the page's width: 640 of 1280, and 400 of 800.
            EXPECT_EQ(page->previewArea()->width(), c.size.width() / 2);
        } else {
            EXPECT_EQ(page->previewArea()->objectName(), "vertical_preview");
            EXPECT_EQ(page->previewDisplay()->parentWidget()->height(), c.previewHeight);
        }
    }
    // Turning the window keeps the one display.
    PageWindow window({1280, 800});
    auto* page = window.open(settings_test::led({"dev/IO/AI/A"}));
    auto* display = page->previewDisplay();
    window.stack->resize(700, 1000);
    window.window.resize(700, 1000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->isLandscape());
    // The display moves from one layout to the other as the same object, and must end up visible
    // in the portrait one and not stay behind in a hidden parent.
    EXPECT_EQ(page->previewDisplay(), display);
    EXPECT_TRUE(display->isVisibleTo(page));
}

TEST(WidgetSettingsPageTest, TheCardsSettingsActionOpensThePageAndStoresItsResult)
{
    PageWindow window;
    widget_settings::WidgetSettingsFeature feature(window.deps());
    std::vector<ControlWidgetRecord> changed;
    ControlWidgetCallbacks callbacks;
    // Links the card to the feature: the card's settings button uses this builder to get the page,
    // and the edited record comes back through changeWidget below.
    callbacks.settingsWidget = feature.settingsWidgetBuilder();
    callbacks.changeWidget = [&changed](ControlWidgetRecord record) {
        changed.push_back(std::move(record));
    };
    MeterCommon common;
    common.id = "digital_meter_7";
    common.name = "Temp";
    common.signalIds = {"dev/IO/AI/A"};
    auto record = std::make_shared<DigitalMeter>(common, DigitalMeter::Fields{}, callbacks);
    auto* host = new QWidget;
    auto* card = new instruments::detail::DigitalMeterState(record, host);
    card->resize(400, 300);
    // Puts the card's host on the stack as the bottom page, so the settings page is pushed above
    // it and can return to it.
    window.stack->replaceAll(host);
    QCoreApplication::processEvents();
    auto* settings = card->findChild<QPushButton*>("settings");
    ASSERT_NE(settings, nullptr);
    settings->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return qobject_cast<WidgetSettingsPage*>(window.stack->top()) != nullptr; }, 20000));
    auto* page = qobject_cast<WidgetSettingsPage*>(window.stack->top());
    // The page keeps the edited instrument and works on a preview with an id of its own, so the
    // two can be registered side by side.
    EXPECT_EQ(page->widget()->id(), "digital_meter_7");
    EXPECT_EQ(page->previewWidget()->id(), "previewWidget");
    EXPECT_EQ(page->previewWidget()->state(), ControlWidgetState::previewing);
    // The system's back asks the page, which leaves with the preview.
    window.stack->back();
    // Leaving runs as a task, so the result arrives some time after back returns and has to be
    // waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changed.empty(); }, 20000));
    EXPECT_EQ(changed.front()->id(), "digital_meter_7");
    EXPECT_EQ(changed.front()->state(), ControlWidgetState::editing);
    // The settings page is gone and the card's host is on top again.
    EXPECT_EQ(window.stack->top(), host);
}

} // namespace
