#include "quorvane/general_property/general_property_texts.h"
#include "quorvane/general_property/general_property_view.h"
#include "quorvane/instruments/widget_card.h"
#include "quorvane/testing/widget_grab.h"
#include "quorvanem/common/json_access.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace instruments;
using detail::GeneralPropertyDisplay;
using detail::GeneralPropertyWidgetState;

struct Shown
{
    common::ManualClock clock;
    std::vector<std::string> edits;
    std::vector<GeneralPropertyNumber> writes;
    std::vector<bool> runs;
    std::optional<std::string> runResult = "42 V";
    std::shared_ptr<GeneralPropertyEventChannel> registered;
    std::unique_ptr<GeneralPropertyWidgetState> view;

    explicit Shown(GeneralPropertyWidget::Fields fields, bool viewOnly = false,
                   QSize size = {300, 200})
    {
        GeneralPropertyCallbacks wiring;
        wiring.initializeWidgetFunction = [this](auto channel, const auto&) {
            registered = channel;
        };
        wiring.onEditValue = [this](QWidget*, std::string text) -> QCoro::Task<> {
            edits.push_back(text);
            co_return;
        };
        wiring.onWriteValue = [this](QWidget*, GeneralPropertyNumber value) -> QCoro::Task<> {
            writes.push_back(value);
            co_return;
        };
        wiring.onRunCallable = [this](QWidget*,
                                      bool dialog) -> QCoro::Task<std::optional<std::string>> {
            runs.push_back(dialog);
            co_return runResult;
        };
        view = std::make_unique<GeneralPropertyWidgetState>(
            std::make_shared<GeneralPropertyWidget>(fields, ControlWidgetCallbacks{}, wiring,
                                                    viewOnly),
            clock);
        view->resize(size);
        view->start();
    }

    void send(const GeneralPropertyEvent& event)
    {
        registered->add(event);
        QCoreApplication::processEvents();
    }
};

GeneralPropertyWidget::Fields fieldsOf(std::string valueType, std::string lastValue = "")
{
    GeneralPropertyWidget::Fields fields;
    fields.id = "generalProperty_1";
    fields.name = "Gain";
    fields.binding = {PropertyBindingKind::property, "/quorvanem/Dev/QV-1001", "Gain"};
    fields.valueType = std::move(valueType);
    fields.lastValue = std::move(lastValue);
    return fields;
}

GeneralPropertyValue valueOf(GeneralPropertyDisplayValue value, std::optional<double> min = {},
                             std::optional<double> max = {})
{
    return GeneralPropertyValue{std::move(value), false, "", min, max, false};
}

TEST(GeneralPropertyView, DisplayFollowsTheType)
{
    struct Case
    {
        const char* type;
        NumericDisplayStyle numeric;
        GeneralPropertyValue value;
        GeneralPropertyDisplay display;
    };
    using D = GeneralPropertyDisplay;
    const auto slider = NumericDisplayStyle::slider;
    const auto field = NumericDisplayStyle::textField;
    const std::vector<Case> cases{
        {"func", field, valueOf(std::string()), D::callable},
        {"proc", slider, valueOf(std::string()), D::callable},
        {"bool", field, valueOf(true), D::boolean},
        {"int", slider, valueOf(std::int64_t{3}, 0.0, 10.0), D::slider},
        {"int", slider, valueOf(std::int64_t{3}), D::text},
        {"float", slider, valueOf(std::string("n/a"), 0.0, 10.0), D::text},
        {"float", field, valueOf(2.5, 0.0, 10.0), D::text},
        {"list", field, valueOf(std::vector<std::string>{"a"}), D::table},
        {"dict", field, valueOf(GeneralPropertyEntries{{"k", "v"}}), D::table},
        {"struct", field, valueOf(std::string("x")), D::text},
        {"string", field, valueOf(std::string("hello")), D::text},
    };
    for (const auto& c : cases) {
        auto fields = fieldsOf(c.type);
        fields.numericDisplay = c.numeric;
        Shown shown(fields);
        shown.send(c.value);
        EXPECT_EQ(shown.view->display(), c.display) << c.type;
    }
}

TEST(GeneralPropertyView, NumbersAreFormattedByTypeAndDecimals)
{
    using S = GeneralPropertyWidgetState;
    EXPECT_EQ(S::formatNumber("3.14159", "float", 2), "3.14");
    EXPECT_EQ(S::formatNumber("3.14159", "float", -1), "3");
    const QString twenty = S::formatNumber("3.14159", "float", 25);
    EXPECT_EQ(twenty.section('.', 1).size(), 20);
    EXPECT_TRUE(twenty.startsWith("3.1415899999"));
    EXPECT_EQ(S::formatNumber("3.14159", "int", 2), "3.14159");
    EXPECT_EQ(S::formatNumber("0x10", "int", 2), "0x10");
    EXPECT_EQ(S::formatNumber("abc", "float", 2), "abc");
    EXPECT_EQ(S::formatSliderValue(7.5, "int", 2), "8");
    EXPECT_EQ(S::formatSliderValue(-7.5, "int", 2), "-8");
    EXPECT_EQ(S::formatSliderValue(7.24, "float", 1), "7.2");

    auto fields = fieldsOf("float", "3.14159");
    Shown shown(fields);
    EXPECT_EQ(shown.view->shownText(), "3.14");
    shown.send(GeneralPropertyValue{1.5, false, "V", {}, {}, false});
    EXPECT_EQ(shown.view->shownText(), "1.50 V");
}

TEST(GeneralPropertyView, SliderSnapsOnlyForSmallIntRanges)
{
    using S = GeneralPropertyWidgetState;
    EXPECT_EQ(S::sliderSteps(0, 1000, "int"), 1000);
    EXPECT_EQ(S::sliderSteps(0, 1001, "int"), std::nullopt);
    EXPECT_EQ(S::sliderSteps(0, 10, "float"), std::nullopt);

    auto fields = fieldsOf("int");
    fields.numericDisplay = NumericDisplayStyle::slider;
    Shown shown(fields);
    shown.send(valueOf(std::int64_t{3}, 0.0, 1000.0));
    const auto* slider = shown.view->findChild<QSlider*>("general_property_slider");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->maximum(), 1000);
    EXPECT_EQ(slider->value(), 3);
    // Whole limits of an "int" item are written without a fraction.
    EXPECT_EQ(shown.view->findChild<QLabel*>("general_property_slider_max")->text(), "1000");
    shown.view->dragSlider(7.6);
    EXPECT_EQ(shown.view->findChild<QLabel*>("general_property_slider_label")->text(), "8");
    shown.view->releaseSlider();
    ASSERT_EQ(shown.writes.size(), 1u);
    EXPECT_EQ(shown.writes[0], GeneralPropertyNumber(std::int64_t{8}));
    // The slider goes back to the reported value until the write is reported.
    EXPECT_EQ(shown.view->sliderValue(), 3.0);

    auto floats = fieldsOf("float");
    floats.numericDisplay = NumericDisplayStyle::slider;
    Shown continuous(floats);
    continuous.send(valueOf(2.0, 0.0, 10.0));
    continuous.view->dragSlider(7.6);
    continuous.view->releaseSlider();
    ASSERT_EQ(continuous.writes.size(), 1u);
    EXPECT_EQ(continuous.writes[0], GeneralPropertyNumber(7.6));
}

TEST(GeneralPropertyView, InputOnlyWhenEverythingAllows)
{
    struct Case
    {
        const char* name;
        const char* type;
        ControlWidgetState state;
        bool viewOnly;
        bool readOnly;
        bool unavailable;
        bool interactive;
    };
    const auto editing = ControlWidgetState::editing;
    const std::vector<Case> cases{
        {"editable", "string", editing, false, false, false, true},
        {"unavailable", "string", editing, false, false, true, false},
        {"read-only", "string", editing, false, true, false, false},
        {"view-only", "string", editing, true, false, false, false},
        {"unknown type", "blob", editing, false, false, false, false},
        {"viewing", "string", ControlWidgetState::viewing, false, false, false, false},
        {"previewing", "string", ControlWidgetState::previewing, false, false, false, false},
    };
    for (const auto& c : cases) {
        auto fields = fieldsOf(c.type);
        fields.state = c.state;
        Shown shown(fields, c.viewOnly);
        shown.send(GeneralPropertyValue{std::string("v"), c.readOnly, "", {}, {}, false});
        if (c.unavailable)
            shown.send(GeneralPropertyUnavailable{});
        EXPECT_EQ(shown.view->isInteractive(), c.interactive) << c.name;
        EXPECT_EQ(shown.view->findChild<QLabel*>("general_property_unavailable") != nullptr,
                  c.unavailable)
            << c.name;
        shown.view->tapValue();
        EXPECT_EQ(shown.edits.size(), c.interactive ? 1u : 0u) << c.name;
    }
}

TEST(GeneralPropertyView, UnavailableKeepsTheValueDimmed)
{
    Shown shown(fieldsOf("string"));
    shown.send(GeneralPropertyComponentName{"QV-1001 / AI0"});
    shown.send(valueOf(std::string("12")));
    EXPECT_EQ(shown.view->title(), "QV-1001 / AI0 / Gain");
    shown.send(GeneralPropertyUnavailable{});
    EXPECT_TRUE(shown.view->isUnavailable());
    const auto* text = shown.view->findChild<QLabel*>("general_property_value_text");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "12");
    EXPECT_TRUE(text->styleSheet().contains("#61ffffff")) << text->styleSheet().toStdString();
    const auto* caption = shown.view->findChild<QLabel*>("general_property_unavailable");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), general_property_texts::unavailable);
    shown.send(valueOf(std::string("13")));
    EXPECT_FALSE(shown.view->isUnavailable());
    EXPECT_EQ(shown.view->findChild<QLabel*>("general_property_unavailable"), nullptr);
}

TEST(GeneralPropertyView, BeforeTheFirstEventAndEdgeDisplays)
{
    Shown enumItem(fieldsOf("enum", "Fast"));
    EXPECT_EQ(enumItem.view->valueText(), "Fast");
    EXPECT_NE(enumItem.view->findChild<QWidget*>("general_property_value_indicator"), nullptr);
    EXPECT_NE(enumItem.view->findChild<QWidget*>("general_property_value_decoration"), nullptr);
    EXPECT_EQ(enumItem.view->title(), "Gain");

    Shown emptyList(fieldsOf("list"));
    emptyList.send(valueOf(std::vector<std::string>{}));
    const auto* dash = emptyList.view->findChild<QLabel*>("general_property_empty_table");
    ASSERT_NE(dash, nullptr);
    EXPECT_EQ(dash->text(), general_property_texts::emptyTable);

    Shown boolean(fieldsOf("bool", "TRUE"));
    const auto* control =
        boolean.view->findChild<QAbstractButton*>("general_property_bool_control");
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->isChecked());
    QTest::mouseClick(const_cast<QAbstractButton*>(control), Qt::LeftButton);
    EXPECT_EQ(boolean.edits, std::vector<std::string>{"TRUE"});
}

TEST(GeneralPropertyView, InlineResultHoldsThenFades)
{
    auto fields = fieldsOf("func");
    fields.binding.bindingPath = "Calibration.Run";
    fields.callableResult = CallableResultDisplay::inline_;
    fields.resultHoldSeconds = 5;
    Shown shown(fields);
    const auto press = [&] {
        auto* button = shown.view->findChild<QPushButton*>("general_property_callable_button");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), "Run");
        QTest::mouseClick(button, Qt::LeftButton);
    };
    press();
    EXPECT_EQ(shown.runs, std::vector<bool>{false});
    EXPECT_EQ(shown.view->resultText(), QString("42 V"));
    EXPECT_TRUE(shown.view->isResultVisible());
    EXPECT_NE(shown.view->findChild<QLabel*>("general_property_callable_result"), nullptr);
    shown.clock.advance(std::chrono::seconds(3));
    shown.runResult = "43 V";
    press();
    // The hold restarts from the new result.
    shown.clock.advance(std::chrono::milliseconds(4900));
    EXPECT_TRUE(shown.view->isResultVisible());
    EXPECT_EQ(shown.view->resultText(), QString("43 V"));
    shown.clock.advance(std::chrono::milliseconds(100));
    EXPECT_FALSE(shown.view->isResultVisible());
    EXPECT_EQ(shown.view->resultText(), QString("43 V"));
    shown.clock.advance(std::chrono::milliseconds(600));
    EXPECT_EQ(shown.view->resultText(), std::nullopt);
    EXPECT_EQ(shown.view->findChild<QLabel*>("general_property_callable_result"), nullptr);

    auto kept = fields;
    kept.resultHoldSeconds = 0;
    Shown held(kept);
    QTest::mouseClick(held.view->findChild<QPushButton*>("general_property_callable_button"),
                      Qt::LeftButton);
    held.clock.advance(std::chrono::hours(1));
    EXPECT_TRUE(held.view->isResultVisible());
    EXPECT_EQ(held.clock.pendingTimers(), 0);
}

// Whether some pixel of the picture inside `area` has the hue of `color`, at
// least as saturated as `minSaturation`.
bool showsHue(const QImage& picture, const QRect& area, const QColor& color, int minSaturation)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            if (pixel.hsvSaturation() >= minSaturation &&
                std::abs(pixel.hsvHue() - color.hsvHue()) <= 6)
                return true;
        }
    return false;
}

TEST(GeneralPropertyView, TheCallableButtonKeepsItsColoursAndDimsThemOnlyWhereItIsInert)
{
    struct Case
    {
        const char* name;
        ControlWidgetState state;
        bool viewOnly;
        bool enabled;
        bool dimmed;
    };
    const QColor buttonColor = QColor::fromRgba(0xFFF96731);
    const QColor textColor = QColor::fromRgba(0xFF00E5FF);
    for (const Case& c : {Case{"preview", ControlWidgetState::previewing, false, false, false},
                          Case{"editing", ControlWidgetState::editing, false, true, false},
                          Case{"locked", ControlWidgetState::editing, true, false, true},
                          Case{"viewing", ControlWidgetState::viewing, false, false, true}}) {
        SCOPED_TRACE(c.name);
        auto fields = fieldsOf("proc");
        fields.state = c.state;
        fields.buttonColor = buttonColor.rgba();
        fields.textColor = textColor.rgba();
        fields.buttonText = "RUN NOW";
        Shown shown(fields, c.viewOnly);
        auto* button = shown.view->findChild<QPushButton*>("general_property_callable_button");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->isEnabled(), c.enabled);
        const QImage picture = testing_support::grabWidget(*shown.view);
        testing_support::savePng(picture, QString("general_property_button_%1").arg(c.name));
        const QRect area(button->mapTo(shown.view.get(), QPoint()), button->size());
        // Beside the text: the button's own fill.
        const QColor fill = picture.pixelColor(area.left() + 6, area.center().y());
        if (c.dimmed) {
            EXPECT_LE(std::abs(fill.hsvHue() - buttonColor.hsvHue()), 6)
                << fill.name().toStdString();
            EXPECT_LT(fill.value(), buttonColor.value()) << "dimmed";
            EXPECT_TRUE(showsHue(picture, area, textColor, 60)) << "the text keeps its colour";
        } else {
            EXPECT_EQ(fill.rgb(), buttonColor.rgb()) << fill.name().toStdString();
            EXPECT_TRUE(showsHue(picture, area, textColor, 200)) << "the text in its colour";
        }
    }
}

TEST(GeneralPropertyView, NewRecordRegistersTheSameChannelAndRemovalCloses)
{
    Shown shown(fieldsOf("string"));
    const auto channel = shown.registered;
    ASSERT_EQ(channel, shown.view->eventChannel());
    shown.registered.reset();
    ControlWidgetCopy renamed;
    renamed.name = "Other";
    shown.view->setRecord(shown.view->record()->copyWith(renamed));
    EXPECT_EQ(shown.registered, channel);
    shown.view.reset();
    EXPECT_TRUE(channel->isClosed());
}

} // namespace
