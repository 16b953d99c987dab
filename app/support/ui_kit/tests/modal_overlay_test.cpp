#include "quorvane/testing/widget_grab.h"
#include "quorvanem/ui_kit/modal_overlay.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using namespace ui_kit;

QWidget* card(const QString& text)
{
    auto* widget = new QWidget;
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(24, 24, 24, 24);
    auto* label = new QLabel(text, widget);
    label->setStyleSheet("color: white; font-size: 18px; background: transparent");
    column->addWidget(label);
    widget->setMinimumSize(260, 120);
    return widget;
}

struct Window
{
    QWidget widget;
    QPushButton* under;
    int presses = 0;
    Window()
    {
        widget.setStyleSheet("background: #121212");
        under = new QPushButton("Underneath", &widget);
        under->setGeometry(0, 0, 600, 400);
        QObject::connect(under, &QPushButton::clicked, [this] { ++presses; });
        widget.resize(600, 400);
        widget.show();
    }
};

// Starts awaiting and records the answer once it arrives.
QCoro::Task<> awaitInto(ModalOverlay* overlay, std::optional<QVariant>* answer)
{
    *answer = co_await overlay->result();
}

struct ScrimCase
{
    bool dismissible;
    bool closes;
};

class ScrimTapTest : public ::testing::TestWithParam<ScrimCase>
{};

TEST_P(ScrimTapTest, ScrimTapClosesOnlyADismissibleDialog)
{
    Window window;
    auto* dialog =
        OverlayDialog::open(&window.widget, card("Remove device?"), GetParam().dismissible);
    std::optional<QVariant> answer;
    auto task = awaitInto(dialog, &answer);
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(window.presses, 0);
    if (GetParam().closes) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 20000));
    } else {
        QCoreApplication::processEvents();
        EXPECT_FALSE(answer.has_value());
    }
    if (answer) {
        EXPECT_TRUE(answer->isNull());
    }
    if (!GetParam().closes) {
        // A tap on the card itself never closes it either.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, dialog->content()->geometry().center());
        QCoreApplication::processEvents();
        EXPECT_FALSE(answer.has_value());
        testing_support::grabWidgetToPng(window.widget, "ui_kit_overlay_dialog");
        dialog->finish(QString("ok"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 20000));
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->toString(), "ok");
    }
}

INSTANTIATE_TEST_SUITE_P(Dismissible, ScrimTapTest,
                         ::testing::Values(ScrimCase{true, true}, ScrimCase{false, false}),
                         [](const auto& info) {
                             return info.param.dismissible ? "dismissible" : "modal";
                         });

TEST(ModalOverlayTest, EscapeCancels)
{
    Window window;
    auto* sheet = BottomSheet::open(&window.widget, card("Sheet"), false);
    std::optional<QVariant> answer;
    auto task = awaitInto(sheet, &answer);
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 20000));
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->isNull());
}

TEST(ModalOverlayTest, TimersKeepTickingWhileADialogWaits)
{
    Window window;
    auto* dialog = OverlayDialog::open(&window.widget, card("Waiting"), true);
    std::optional<QVariant> answer;
    auto task = awaitInto(dialog, &answer);
    QTimer timer;
    timer.setInterval(10);
    QSignalSpy ticks(&timer, &QTimer::timeout);
    timer.start();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(ticks.wait(20000));
    EXPECT_FALSE(answer.has_value());
    dialog->finish(42);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 20000));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->toInt(), 42);
}

TEST(ModalOverlayTest, BottomSheetSlidesUpToTheBottomEdge)
{
    Window window;
    auto* sheet = BottomSheet::open(&window.widget, card("Choose a setup"), true);
    QSignalSpy done(sheet, &ModalOverlay::finished);
    // The slide starts below the window and ends flush with its bottom edge.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sheet->content()->geometry().bottom() == window.widget.height() - 1; }, 20000))
        << sheet->content()->geometry().top() << " " << sheet->content()->height() << " "
        << window.widget.height();
    testing_support::grabWidgetToPng(window.widget, "ui_kit_bottom_sheet");
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(done.count(), 1);
    EXPECT_TRUE(sheet->isFinished());
    EXPECT_EQ(window.presses, 0);
}

TEST(ModalOverlayTest, DestroyedLayerAnswersCancelled)
{
    Window window;
    std::optional<QVariant> answer;
    auto* dialog = OverlayDialog::open(&window.widget, card("Gone"), true);
    auto task = awaitInto(dialog, &answer);
    delete dialog;
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 20000));
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->isNull());
}

} // namespace
