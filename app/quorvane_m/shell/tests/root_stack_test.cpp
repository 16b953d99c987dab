/*
 * Checks the root navigation stack the app creates: it starts on the main page, and a reset to
 * setup takes pushed pages off and leaves a single main page. The fixture registers a setup and a
 * config tab before each test, and the stack tests then create their own stack from that app. One
 * further test covers permissions with nobody signed in.
 */
#include "quorvane/testing/widget_grab.h"
#include "quorvane_m/shell/quorvane_m_app.h"
#include "quorvanem/ui_kit/navigation_stack.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace shell;

NavigationTab tab(QvmNavigationPage page, const QString& name)
{
    NavigationTab result;
    result.page = page;
    result.label = name;
    result.icon = "settings";
    result.makePage = [name](QWidget* parent, const NavigationTab::Shared&) {
        return new QLabel(name, parent);
    };
    return result;
}

class RootStackTest : public ::testing::Test
{
protected:
    // Declared before m_app because members are built in this order: the app's paths come from the
    // directory, which must also outlive the app.
    QTemporaryDir m_dir;
    QuorvaneMApp m_app{{}, {m_dir.filePath("docs"), m_dir.filePath("support")}};

    void SetUp() override
    {
        m_app.registerTab(tab(QvmNavigationPage::setup, "SETUP"));
        m_app.registerTab(tab(QvmNavigationPage::config, "CONFIG"));
    }
    void TearDown() override { testing_support::drainEvents(); }
};

TEST_F(RootStackTest, TheRootStartsOnTheMainPage)
{
    // With no parent widget, the stack belongs to the test.
    std::unique_ptr<ui_kit::NavigationStack> root(m_app.createRootStack(nullptr));
    ASSERT_EQ(root->depth(), 1);
    auto* main = qobject_cast<BottomNavigationPage*>(root->top());
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->currentPage(), QvmNavigationPage::setup);
}

TEST_F(RootStackTest, SeveralResetsAfterOneDisconnectLeaveOneMainPageOnSetup)
{
    std::unique_ptr<ui_kit::NavigationStack> root(m_app.createRootStack(nullptr));
    auto pushed = root->push(new QLabel("component page"));
    ASSERT_EQ(root->depth(), 2);

    m_app.showMainPageOnSetup(*root);
    QWidget* first = root->top();
    // The second reset finds the main page already in place and must keep that same object.
    m_app.showMainPageOnSetup(*root);
    EXPECT_EQ(root->depth(), 1);
    EXPECT_EQ(root->top(), first);
    auto* main = qobject_cast<BottomNavigationPage*>(first);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->currentPage(), QvmNavigationPage::setup);
}

TEST_F(RootStackTest, AResetOnAnotherTabKeepsThePageAndSelectsSetup)
{
    std::unique_ptr<ui_kit::NavigationStack> root(m_app.createRootStack(nullptr));
    auto* main = qobject_cast<BottomNavigationPage*>(root->top());
    ASSERT_NE(main, nullptr);
    auto toConfig = main->selectPage(QvmNavigationPage::config);
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->currentPage() == QvmNavigationPage::config; }, 20000));
    m_app.showMainPageOnSetup(*root);
    // The page has to be the same object right away; only the tab switch is waited for, since it
    // may finish later.
    EXPECT_EQ(root->top(), main);
    EXPECT_TRUE(QTest::qWaitFor([&] { return main->currentPage() == QvmNavigationPage::setup; }, 20000));
}

TEST_F(RootStackTest, TheAppHoldsNoUserSoEveryPermissionIsGranted)
{
    EXPECT_FALSE(m_app.userRepository().currentUser().has_value());
    EXPECT_TRUE(m_app.userRepository().hasPermission(AppPermission::canRemoveDevice));
}

} // namespace
