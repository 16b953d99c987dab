#include "quorvane/testing/widget_grab.h"
#include "quorvane_m/widget_settings/panels/color_row.h"
#include "quorvane_m/widget_settings/panels/option_row.h"
#include "quorvane_m/widget_settings/panels/panel_number.h"
#include "quorvanem/ui_kit/color_picker_dialog.h"

#include <QPushButton>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

using namespace widget_settings::panels;

// --- The number reader ------------------------------------------------------

struct ReaderCase
{
    const char* text;
    std::optional<double> number;
};

class PanelNumberReader : public ::testing::TestWithParam<ReaderCase>
{};

TEST_P(PanelNumberReader, ReadsCommaAndPointAlikeAndRefusesWhatIsNoFiniteNumber)
{
    const auto [text, number] = GetParam();
    const std::optional<double> read = readPanelNumber(QString::fromUtf8(text));
    ASSERT_EQ(read.has_value(), number.has_value()) << text;
    if (number) {
        EXPECT_EQ(*read, *number) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PanelNumberReader,
    ::testing::Values(ReaderCase{"12,5", 12.5}, ReaderCase{"1.000,5", std::nullopt},
                      ReaderCase{" -3e2 ", -300.0}, ReaderCase{".5", 0.5}, ReaderCase{"5.", 5.0},
                      ReaderCase{"", std::nullopt}, ReaderCase{"NaN", std::nullopt},
                      ReaderCase{"Infinity", std::nullopt}, ReaderCase{"-Infinity", std::nullopt},
                      ReaderCase{"1e400", std::nullopt}, ReaderCase{"1,2,3", std::nullopt},
                      ReaderCase{"7,5", 7.5}, ReaderCase{"abc", std::nullopt}));

// --- The entries' validators -------------------------------------------------

struct ValidatorCase
{
    const char* entry;
    const char* text;
    // The other bound, or the other limit while it is enabled.
    std::optional<double> other;
    std::optional<QString> message;
};

ui_kit::TextValidator validatorFor(const ValidatorCase& entry)
{
    const std::optional<double> other = entry.other;
    const QString name = entry.entry;
    if (name == "min")
        return minValueValidator([other] { return *other; });
    if (name == "max")
        return maxValueValidator([other] { return *other; });
    if (name == "lower")
        return lowerLimitValidator([other] { return other; });
    return upperLimitValidator([other] { return other; });
}

class PanelNumberValidators : public ::testing::TestWithParam<ValidatorCase>
{};

TEST_P(PanelNumberValidators, GiveTheFirstFailingRulesMessage)
{
    const ValidatorCase& entry = GetParam();
    EXPECT_EQ(validatorFor(entry)(QString::fromUtf8(entry.text)), entry.message)
        << entry.entry << " " << entry.text;
}

INSTANTIATE_TEST_SUITE_P(
    Entries, PanelNumberValidators,
    ::testing::Values(
        ValidatorCase{"min", "", 100.0, "Min value must be a number"},
        ValidatorCase{"min", "NaN", 100.0, "Min value must be a number"},
        ValidatorCase{"min", "100", 100.0, "Min value must be less than max value"},
        ValidatorCase{"min", "99,9", 100.0, std::nullopt},
        ValidatorCase{"max", "x", 0.0, "Max value must be a number"},
        ValidatorCase{"max", "0", 0.0, "Max value must be greater than min value"},
        ValidatorCase{"max", "12,5", 0.0, std::nullopt},
        ValidatorCase{"lower", "", 100.0, "Lower limit must be a number"},
        ValidatorCase{"lower", "150", 100.0, "Lower limit must be less than upper limit"},
        ValidatorCase{"lower", "100", 100.0, std::nullopt},
        ValidatorCase{"lower", "150", std::nullopt, std::nullopt},
        ValidatorCase{"upper", "Infinity", 0.0, "Upper limit must be a number"},
        ValidatorCase{"upper", "-1", 0.0, "Upper limit must be greater than lower limit"},
        ValidatorCase{"upper", "0", 0.0, std::nullopt},
        ValidatorCase{"upper", "-1", std::nullopt, std::nullopt}));

// --- Display window -----------------------------------------------------------

TEST(PanelDisplayWindow, ShowsWholeMillisecondsAndMarksOnlyListedLabels)
{
    EXPECT_EQ(displayWindowText(500000), "500 ms");
    EXPECT_EQ(displayWindowText(300000), "300 ms");
    EXPECT_EQ(displayWindowText(300999), "300 ms");
    EXPECT_EQ(displayWindowText(5000000), "5000 ms");
    EXPECT_FALSE(displayWindowOptions(false).contains(displayWindowLabel(300000)));
    EXPECT_FALSE(displayWindowOptions(false).contains(displayWindowLabel(5000000)));
    EXPECT_TRUE(displayWindowOptions(true).contains(displayWindowLabel(5000000)));
    EXPECT_EQ(displayWindowOptions(false),
              QStringList({"100", "200", "500", "700", "1000", "2000"}));
}

TEST(PanelDisplayType, NamesTheMeterTypesInCapitals)
{
    EXPECT_EQ(displayTypeOptions(), QStringList({"ACT", "MIN", "MAX", "AVG", "RMS"}));
    EXPECT_EQ(dataTypeFromLabel("RMS"), common::DataType::rms);
    EXPECT_EQ(dataTypeFromLabel("FFT"), std::nullopt);
    EXPECT_EQ(dataTypeLabel(common::DataType::undefined), "UNDEFINED");
}

// --- Colour rows ----------------------------------------------------------------

struct ColorRowWindow
{
    QWidget window;
    ColorRow* row;
    std::vector<QColor> reported;

    explicit ColorRowWindow(ColorRowMode mode)
    {
        window.resize(640, 720);
        row = new ColorRow("limit_color", "LIMIT COLOR", mode, 30, Qt::red, &window);
        row->setGeometry(0, 0, 640, 56);
        row->setOnConfirm([this](QColor color) { reported.push_back(color); });
        window.show();
    }
    ~ColorRowWindow() { testing_support::drainEvents(); }
    ui_kit::ColorPickerPanel* picker() { return window.findChild<ui_kit::ColorPickerPanel*>(); }
    void open()
    {
        QTest::mouseClick(row, Qt::LeftButton);
        ASSERT_NE(picker(), nullptr);
    }
    void press(const char* name)
    {
        auto* button = window.findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        button->click();
        ASSERT_TRUE(QTest::qWaitFor([this] { return picker() == nullptr; }, 20000));
    }
};

TEST(PanelColorRow, LiveRowFollowsThePickerAndCancelPutsItBack)
{
    ColorRowWindow run(ColorRowMode::live);
    run.open();
    run.picker()->setColor(Qt::blue);
    EXPECT_EQ(run.row->shownColor(), QColor(Qt::blue));
    run.press(ui_kit::kColorPickerCancelName);
    EXPECT_EQ(run.row->shownColor(), QColor(Qt::red));
    EXPECT_TRUE(run.reported.empty());

    run.open();
    run.picker()->setColor(Qt::green);
    run.press(ui_kit::kColorPickerConfirmName);
    ASSERT_EQ(run.reported.size(), 1u);
    EXPECT_EQ(run.reported.back(), QColor(Qt::green));
    // The panel's colour stays its own: a later build does not reload it.
    run.row->setInput(Qt::yellow);
    EXPECT_EQ(run.row->shownColor(), QColor(Qt::green));
}

TEST(PanelColorRow, RememberingRowShowsItsInputAndReportsTheLastPickedColour)
{
    ColorRowWindow run(ColorRowMode::remembering);
    run.open();
    run.picker()->setColor(Qt::blue);
    run.picker()->setColor(Qt::green);
    EXPECT_EQ(run.row->shownColor(), QColor(Qt::red));
    run.press(ui_kit::kColorPickerConfirmName);
    ASSERT_EQ(run.reported.size(), 1u);
    EXPECT_EQ(run.reported.back(), QColor(Qt::green));
    // The circle changes only with the next build.
    EXPECT_EQ(run.row->shownColor(), QColor(Qt::red));
    run.row->setInput(Qt::green);
    EXPECT_EQ(run.row->shownColor(), QColor(Qt::green));

    run.open();
    run.picker()->setColor(Qt::blue);
    run.press(ui_kit::kColorPickerCancelName);
    EXPECT_EQ(run.row->pendingColor(), QColor(Qt::green));
    EXPECT_EQ(run.reported.size(), 1u);
}

} // namespace
