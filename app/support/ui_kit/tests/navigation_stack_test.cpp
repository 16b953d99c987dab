#include "quorvane/testing/widget_grab.h"
#include "quorvanem/ui_kit/modal_overlay.h"
#include "quorvanem/ui_kit/navigation_stack.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <optional>

namespace {

using namespace ui_kit;

QWidget* page(const QString& name, QWidget* inner = nullptr)
{
    auto* widget = new QWidget;
    widget->setObjectName(name);
    auto* column = new QVBoxLayout(widget);
    auto* button = new QPushButton(name, widget);
    button->setObjectName(name + "_button");
    column->addWidget(button);
    if (inner)
        column->addWidget(inner);
    return widget;
}

QCoro::Task<> pushInto(NavigationStack& stack, QWidget* widget, std::optional<QVariant>* answer)
{
    *answer = co_await stack.push(widget);
}

TEST(NavigationStackTest, APushedPageAnswersWithWhatItPopsWith)
{
    NavigationStack stack(page("home"));
    std::optional<QVariant> answer;
    auto task = pushInto(stack, page("details"), &answer);
    EXPECT_EQ(stack.depth(), 2);
    EXPECT_EQ(stack.top()->objectName(), "details");
    EXPECT_TRUE(stack.pop(QString("chosen")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 20000));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->toString(), "chosen");
    EXPECT_EQ(stack.top()->objectName(), "home");
    // The only page stays.
    EXPECT_FALSE(stack.pop());
    EXPECT_EQ(stack.depth(), 1);
}

TEST(NavigationStackTest, AReplacedPageAnswersNull)
{
    NavigationStack stack(page("home"));
    std::optional<QVariant> answer;
    auto task = pushInto(stack, page("first"), &answer);
    stack.replace(page("second"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 20000));
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->isNull());
    EXPECT_EQ(stack.depth(), 2);
    EXPECT_EQ(stack.top()->objectName(), "second");
}

TEST(NavigationStackTest, ReplaceAllTwiceLeavesOnePage)
{
    NavigationStack stack(page("home"));
    std::optional<QVariant> answer;
    auto task = pushInto(stack, page("component"), &answer);
    int made = 0;
    const auto make = [&] {
        ++made;
        return page("main");
    };
    EXPECT_TRUE(stack.replaceAll("main", make));
    EXPECT_FALSE(stack.replaceAll("main", make));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(stack.depth(), 1);
    EXPECT_EQ(stack.top()->objectName(), "main");
    EXPECT_EQ(NavigationStack::keyOf(stack.top()), "main");
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 20000));
    EXPECT_TRUE(answer->isNull());
}

enum class BackInput
{
    escape,
    altLeft,
    mouseBack
};

class BackTest : public ::testing::TestWithParam<BackInput>
{
protected:
    // Lets the pages still waiting when the stacks went answer.
    void TearDown() override { testing_support::drainEvents(); }
    static void sendBack(QWidget* target)
    {
        switch (GetParam()) {
        case BackInput::escape:
            QTest::keyClick(target, Qt::Key_Escape);
            break;
        case BackInput::altLeft:
            QTest::keyClick(target, Qt::Key_Left, Qt::AltModifier);
            break;
        case BackInput::mouseBack:
            QTest::mousePress(target, Qt::BackButton);
            QTest::mouseRelease(target, Qt::BackButton);
            break;
        }
    }
};

TEST_P(BackTest, BackPopsTheInnermostStackFirst)
{
    NavigationStack root(page("home"));
    auto* pane = new NavigationStack(page("pane_start"));
    auto task = root.push(page("config", pane));
    auto innerTask = pane->push(page("component"));
    root.resize(400, 300);
    root.show();
    QWidget* target = root.findChild<QWidget*>("component_button");
    ASSERT_NE(target, nullptr);

    sendBack(target);
    EXPECT_EQ(pane->depth(), 1);
    EXPECT_EQ(root.depth(), 2);

    sendBack(root.findChild<QWidget*>("pane_start_button"));
    EXPECT_EQ(root.depth(), 1);
    EXPECT_EQ(root.top()->objectName(), "home");

    // Nothing left to pop: the input goes on to its widget.
    sendBack(root.findChild<QWidget*>("home_button"));
    EXPECT_EQ(root.depth(), 1);
}

INSTANTIATE_TEST_SUITE_P(Inputs, BackTest,
                         ::testing::Values(BackInput::escape, BackInput::altLeft,
                                           BackInput::mouseBack),
                         [](const auto& info) {
                             switch (info.param) {
                             case BackInput::escape:
                                 return "escape";
                             case BackInput::altLeft:
                                 return "alt_left";
                             case BackInput::mouseBack:
                                 return "mouse_back";
                             }
                             return "unknown";
                         });

TEST(NavigationStackTest, EscapeInAnOpenDialogClosesOnlyTheDialog)
{
    NavigationStack root(page("home"));
    auto task = root.push(page("details"));
    root.resize(400, 300);
    root.show();
    auto* dialog = OverlayDialog::open(root.top(), new QLabel("Sure?"), true);
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isFinished());
    EXPECT_EQ(root.depth(), 2);
    // The pushed page's awaiter resumes from the loop.
    root.pop();
    testing_support::drainEvents();
}

} // namespace
