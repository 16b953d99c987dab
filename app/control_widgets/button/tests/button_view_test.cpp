/*
 * Drives a real ButtonView with simulated clicks and checks title, colour and taps. Shown builds
 * the record, starts the view and keeps the channel that the view hands to
 * initializeWidgetFunction. Tests push messages into that channel, as the outside would, and read
 * the result from the toggle. Taps come back through onTap, so both directions are covered.
 */
#include "quorvane/button/button_texts.h"
#include "quorvane/button/button_view.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace instruments;

// The callbacks capture this, so a Shown has to stay where it was constructed; moving it would
// leave them pointing at the old object.
struct Shown
{
    std::vector<ButtonState> taps;
    std::shared_ptr<ButtonStateChannel> registered;
    int registrations = 0;
    // Declared last and so destroyed first, while the members its callbacks write to still exist.
    std::unique_ptr<ButtonView> view;

    explicit Shown(ControlWidgetState state, bool viewOnly = false,
                   ButtonWidget::Fields fields = ButtonWidget::newButtonFields())
    {
        // The state argument wins over whatever state the passed fields carry.
        fields.state = state;
        ButtonCallbacks wiring;
        wiring.onTap = [this](ButtonState s) {
            taps.push_back(s);
        };
        wiring.initializeWidgetFunction = [this](auto channel, const ButtonWidget&) {
            registered = channel;
            ++registrations;
        };
        view = std::make_unique<ButtonView>(
            std::make_shared<ButtonWidget>(fields, ControlWidgetCallbacks{}, wiring, viewOnly));
        view->resize(240, 160);
        view->start();
    }

    // Needs a toggle: press and custom buttons have none, so tests of those must not call this.
    void tap() { QTest::mouseClick(view->toggle()->button(), Qt::LeftButton); }
};

TEST(ButtonView, RebuildsOnEveryStateMessage)
{
    Shown shown(ControlWidgetState::editing);
    ASSERT_EQ(shown.registrations, 1);
    EXPECT_EQ(shown.registered, shown.view->stateChannel());
    ASSERT_NE(shown.view->toggle(), nullptr);
    EXPECT_EQ(shown.view->toggle()->button()->text(), "LOADING");
    // Idle and unlocked: an editing button takes the tap, and an idle one stops.
    shown.tap();
    EXPECT_EQ(shown.taps, std::vector<ButtonState>{ButtonState::idle});

    struct Case
    {
        ButtonStateMessage message;
        const char* title;
        bool ignored;
    };
    // The order matters. The busy message keeps the title START but blocks the tap, the next one
    // shows that the block is lifted, and the last leaves the button off for the colour check
    // below.
    for (const auto& c : std::vector<Case>{{{false, ButtonState::on}, "START", false},
                                           {{true, ButtonState::on}, "START", true},
                                           {{false, ButtonState::off}, "STOP", false}}) {
        shown.taps.clear();
        shown.registered->add(c.message);
        EXPECT_EQ(shown.view->toggle()->button()->text(), c.title);
        EXPECT_EQ(shown.view->toggle()->ignoresInput(), c.ignored);
        shown.tap();
        EXPECT_EQ(shown.taps.size(), c.ignored ? 0u : 1u) << c.title;
    }
    EXPECT_EQ(shown.view->toggle()->background(), QColor::fromRgba(0xFFF44336));
}

TEST(ButtonView, ViewingAndViewOnlyTakeNoTaps)
{
    Shown viewing(ControlWidgetState::viewing);
    // The message is not busy, so the ignored input can only come from the viewing state.
    viewing.registered->add({false, ButtonState::on});
    EXPECT_TRUE(viewing.view->toggle()->ignoresInput());
    viewing.tap();
    EXPECT_TRUE(viewing.taps.empty());

    Shown viewOnly(ControlWidgetState::editing, true);
    EXPECT_FALSE(viewOnly.view->toggle()->button()->isEnabled());
    viewOnly.tap();
    EXPECT_TRUE(viewOnly.taps.empty());
}

TEST(ButtonView, PressCustomAndMissingEntries)
{
    auto press = ButtonWidget::newButtonFields();
    press.buttonType = ButtonType::press;
    Shown pressed(ControlWidgetState::editing, false, press);
    EXPECT_EQ(pressed.view->toggle(), nullptr);
    const auto* text = pressed.view->findChild<QLabel*>("pressNotImplemented");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), button_texts::pressNotImplemented);

    auto custom = ButtonWidget::newButtonFields();
    custom.buttonAction = ButtonAction::custom;
    Shown empty(ControlWidgetState::editing, false, custom);
    EXPECT_EQ(empty.view->toggle(), nullptr);
    EXPECT_EQ(empty.view->findChild<QLabel*>("pressNotImplemented"), nullptr);

    auto partial = ButtonWidget::newButtonFields();
    // The view starts idle, and these maps have no idle entry. It then shows an empty title and a
    // fallback blue instead of borrowing the entry for on.
    partial.buttonTitles = {{ButtonState::on, "START"}};
    partial.buttonColors = {{ButtonState::on, 0xFF4CAF50}};
    Shown lacking(ControlWidgetState::editing, false, partial);
    EXPECT_EQ(lacking.view->toggle()->button()->text(), "");
    EXPECT_EQ(lacking.view->toggle()->background(), QColor::fromRgba(0xFF2196F3));
}

TEST(ButtonView, NewRecordRegistersTheSameChannelAgainAndRemovalCloses)
{
    Shown shown(ControlWidgetState::editing);
    const auto channel = shown.view->stateChannel();
    ControlWidgetCopy renamed;
    renamed.name = "RUN";
    shown.view->setRecord(shown.view->record()->copyWith(renamed));
    EXPECT_EQ(shown.registrations, 2);
    EXPECT_EQ(shown.registered, channel);
    // The registered pointer still owns the channel after the view is gone, which is what makes
    // the closed flag readable here.
    shown.view.reset();
    EXPECT_TRUE(channel->isClosed());
}

} // namespace
