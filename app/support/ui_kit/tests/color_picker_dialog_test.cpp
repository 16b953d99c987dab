#include "quorvane/testing/widget_grab.h"
#include "quorvanem/ui_kit/color_picker_dialog.h"
#include "quorvanem/ui_kit/modal_overlay.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

using namespace ui_kit;

struct PickerRun
{
    QWidget window;
    std::vector<QColor> reported;
    int confirms = 0;
    bool ended = false;
    std::optional<bool> answer;
    std::optional<QCoro::Task<>> task;

    PickerRun(const QColor& start, bool autoIncrement)
    {
        window.resize(640, 720);
        window.show();
        task.emplace([](PickerRun& run, QColor start, bool autoIncrement) -> QCoro::Task<> {
            auto showColorPickerNotificationTask = showColorPickerNotification(
                &run.window, start, [&run](QColor color) { run.reported.push_back(color); },
                [&run] { ++run.confirms; }, autoIncrement);
            run.answer = co_await std::move(showColorPickerNotificationTask);
            run.ended = true;
        }(*this, start, autoIncrement));
    }
    ColorPickerPanel* panel() { return window.findChild<ColorPickerPanel*>(); }
    void press(const char* name)
    {
        auto* button = window.findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        button->click();
        ASSERT_TRUE(QTest::qWaitFor([this] { return ended; }, 20000));
    }
};

TEST(ColorPickerDialog, CancelAfterMovingReportsTheStartingColourLastAndAnswersNothing)
{
    const QColor start = QColor::fromRgba(0x80FF0000);
    PickerRun run(start, false);
    ASSERT_NE(run.panel(), nullptr);
    auto* title = run.window.findChild<QLabel*>();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Pick a color!");
    EXPECT_NE(run.window.findChild<QSlider*>("colorPickerOpacity"), nullptr)
        << "opacity is offered without the auto-increment row";
    EXPECT_EQ(run.panel()->color().rgba(), start.rgba());
    EXPECT_EQ(run.panel()->rgbText(), "RGB 255, 0, 0");
    EXPECT_EQ(run.panel()->hsvText(), "HSV 0°, 100%, 100%");
    EXPECT_EQ(run.panel()->hslText(), "HSL 0°, 100%, 50%");
    run.panel()->setColor(QColor(0, 0, 255));
    ASSERT_EQ(run.reported.size(), 1u);
    EXPECT_EQ(run.reported.back().rgba(), QColor(0, 0, 255).rgba());
    // A tap outside does not close it.
    auto* overlay = run.window.findChild<OverlayDialog*>();
    ASSERT_NE(overlay, nullptr);
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(3, 3));
    QCoreApplication::processEvents();
    EXPECT_FALSE(run.ended);
    run.press(kColorPickerCancelName);
    EXPECT_FALSE(run.answer.has_value());
    EXPECT_EQ(run.confirms, 0);
    ASSERT_EQ(run.reported.size(), 2u);
    EXPECT_EQ(run.reported.back().rgba(), start.rgba());
}

struct PickerConfirmCase
{
    bool autoIncrementRow;
    bool untick;
    bool answer;
};

class ColorPickerConfirm : public ::testing::TestWithParam<PickerConfirmCase>
{};

TEST_P(ColorPickerConfirm, ChangeCallsTheConfirmCallbackAndAnswersTheBox)
{
    const auto c = GetParam();
    PickerRun run(QColor(0x33, 0x66, 0xCC), c.autoIncrementRow);
    auto* box = run.window.findChild<QCheckBox*>(kColorPickerAutoIncrementName);
    ASSERT_EQ(box != nullptr, c.autoIncrementRow);
    if (box) {
        EXPECT_TRUE(box->isChecked());
        EXPECT_EQ(box->text(), "Auto increment");
        EXPECT_EQ(run.window.findChild<QSlider*>("colorPickerOpacity"), nullptr);
        if (c.untick)
            box->click();
    }
    run.press(kColorPickerConfirmName);
    EXPECT_EQ(run.confirms, 1);
    EXPECT_EQ(run.answer, std::optional<bool>(c.answer));
    EXPECT_TRUE(run.reported.empty()) << "nothing moved, nothing reported";
}

INSTANTIATE_TEST_SUITE_P(Cases, ColorPickerConfirm,
                         ::testing::Values(PickerConfirmCase{false, false, true},
                                           PickerConfirmCase{true, false, true},
                                           PickerConfirmCase{true, true, false}));

TEST(ColorPickerDialog, ATapOnTheSquarePicksSaturationAndValue)
{
    PickerRun run(QColor::fromHsv(120, 255, 255), true);
    auto* square = run.window.findChild<QWidget*>("colorPickerSquare");
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(square->width(), ColorPickerPanel::kWidth);
    QTest::mouseClick(square, Qt::LeftButton, {}, QPoint(0, 1));
    ASSERT_FALSE(run.reported.empty());
    EXPECT_EQ(run.reported.back().hsvSaturation(), 0) << "the left edge has no saturation";
    QTest::mouseClick(square, Qt::LeftButton, {},
                      QPoint(square->width() - 1, square->height() - 1));
    EXPECT_EQ(run.reported.back().rgba(), QColor(0, 0, 0).rgba()) << "the bottom has no value";
    run.press(kColorPickerConfirmName);
}

} // namespace
