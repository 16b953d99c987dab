#include "quorvane/testing/widget_grab.h"
#include "quorvanem/ui_kit/busy_overlay.h"
#include "quorvanem/ui_kit/collapsible_section.h"
#include "quorvanem/ui_kit/modal_overlay.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "quorvanem/ui_kit/theme.h"
#include "quorvanem/ui_kit/visibility_watcher.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using namespace ui_kit;
using namespace std::chrono_literals;

void settle()
{
    testing_support::drainEvents();
}

TEST(BusyOverlayTest, InputUnderTheLayerReachesNothing)
{
    QWidget row;
    row.setStyleSheet("background: #2A2A2A; color: white");
    auto* line = new QHBoxLayout(&row);
    auto* name = new QLabel("Sample rate", &row);
    auto* edit = new QLineEdit("1000", &row);
    auto* apply = new QPushButton("Apply", &row);
    line->addWidget(name);
    line->addWidget(edit);
    line->addWidget(apply);
    int applied = 0;
    QObject::connect(apply, &QPushButton::clicked, [&] { ++applied; });
    row.resize(420, 60);
    row.show();
    edit->setFocus();

    BusyOverlay busy(&row);
    busy.setBusy(true);
    EXPECT_EQ(busy.geometry(), row.rect());
    QTest::mouseClick(apply, Qt::LeftButton);
    QTest::mouseClick(&busy, Qt::LeftButton, {}, apply->geometry().center());
    QTest::keyClicks(edit, "5");
    QTest::keyClick(apply, Qt::Key_Space);
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(edit->text(), "1000");
    testing_support::grabWidgetToPng(row, "ui_kit_busy_row");

    busy.setBusy(false);
    QTest::mouseClick(apply, Qt::LeftButton);
    EXPECT_EQ(applied, 1);
}

// Hidden while it holds the focus, the layer would hand it to the next widget, and
// the scroll area around would scroll there.
struct FocusBackCase
{
    const char* what;
    bool focusWidgetStays;
};

class BusyOverlayFocusTest : public ::testing::TestWithParam<FocusBackCase>
{};

TEST_P(BusyOverlayFocusTest, TheFocusGoesBackAndTheAreaStays)
{
    const auto& c = GetParam();
    QScrollArea area;
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    QPushButton* toggled = nullptr;
    QWidget* toggledRow = nullptr;
    for (int i = 0; i < 12; ++i) {
        auto* row = new QWidget(rows);
        auto* line = new QHBoxLayout(row);
        auto* button = new QPushButton(QStringLiteral("Row %1").arg(i), row);
        line->addWidget(button);
        row->setMinimumHeight(60);
        column->addWidget(row);
        if (i == 3) {
            toggled = button;
            toggledRow = row;
        }
    }
    area.setWidget(rows);
    area.setWidgetResizable(true);
    area.resize(300, 200);
    area.show();
    area.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    area.verticalScrollBar()->setValue(150);
    settle();
    const int kept = area.verticalScrollBar()->value();
    const int shownAt = toggled->mapTo(area.viewport(), QPoint()).y();
    QTest::mouseClick(toggled, Qt::LeftButton);
    ASSERT_TRUE(toggled->hasFocus());

    auto* busy = new BusyOverlay(toggledRow);
    busy->setBusy(true);
    EXPECT_TRUE(busy->hasFocus()) << "keys go nowhere meanwhile";
    if (!c.focusWidgetStays)
        delete std::exchange(toggled, nullptr);
    busy->setBusy(false);
    settle();
    if (c.focusWidgetStays) {
        EXPECT_TRUE(toggled->hasFocus());
        EXPECT_EQ(toggled->mapTo(area.viewport(), QPoint()).y(), shownAt);
    } else {
        EXPECT_EQ(QApplication::focusWidget(), nullptr) << "cleared, not handed on";
    }
    EXPECT_EQ(area.verticalScrollBar()->value(), kept);
}

INSTANTIATE_TEST_SUITE_P(Cases, BusyOverlayFocusTest,
                         ::testing::Values(FocusBackCase{"the button is there", true},
                                           FocusBackCase{"the button went meanwhile", false}),
                         [](const auto& info) {
                             return std::string(info.param.focusWidgetStays ? "Stays" : "Gone");
                         });

struct NoticeCase
{
    NoticeColor color;
    QColor expected;
    const char* name;
};

class NoticeColorTest : public ::testing::TestWithParam<NoticeCase>
{};

TEST_P(NoticeColorTest, TheBarShowsTheTextOnItsColour)
{
    QWidget window;
    window.setStyleSheet("background: #121212");
    window.resize(600, 400);
    window.show();
    NoticeHost* host = NoticeHost::of(&window);
    EXPECT_EQ(NoticeHost::of(&window), host);
    host->show("Configuration \"daq\" uploaded", GetParam().color);
    ASSERT_TRUE(host->isShowing());
    EXPECT_EQ(host->text(), "Configuration \"daq\" uploaded");
    const QImage picture = testing_support::grabWidget(window);
    const QRect bar = host->bar()->geometry();
    EXPECT_EQ(bar.bottom(), window.height() - 13);
    EXPECT_EQ(picture.pixelColor(bar.left() + 4, bar.center().y()), GetParam().expected);
    testing_support::grabWidgetToPng(window, QString("ui_kit_notice_%1").arg(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(
    Colors, NoticeColorTest,
    ::testing::Values(NoticeCase{NoticeColor::red, colors::red, "red"},
                      NoticeCase{NoticeColor::green, colors::green, "green"},
                      NoticeCase{NoticeColor::orange, colors::orange, "orange"},
                      NoticeCase{NoticeColor::plain, QColor::fromRgba(0xFF323232), "plain"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NoticeHostTest, OnlyAClosableNoticeHasTheCloseIconWhichHidesIt)
{
    QWidget window;
    window.resize(600, 400);
    window.show();
    NoticeHost* host = NoticeHost::of(&window);
    host->show("plain", NoticeColor::green);
    EXPECT_FALSE(host->closeButton()->isVisible());

    host->showClosable("Widget must have at least one signal attached!", NoticeColor::red);
    ASSERT_TRUE(host->closeButton()->isVisible());
    EXPECT_EQ(host->closeButton()->objectName(), "NoticeClose");
    QTest::mouseClick(host->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(host->isShowing());

    // The next plain notice has no close icon again.
    host->show("again", NoticeColor::orange);
    EXPECT_FALSE(host->closeButton()->isVisible());
}

TEST(NoticeHostTest, ANoticeTakenBeforeADialogAppearsAfterItClosesAndThenGoes)
{
    QWidget window;
    window.resize(600, 400);
    window.show();
    auto* dialog = OverlayDialog::open(&window, new QLabel("Upload?"), false);
    NoticeHost* notices = NoticeHost::of(dialog->content());
    dialog->finish(true);
    settle();
    notices->show("Upload failed", NoticeColor::red, 30ms);
    EXPECT_TRUE(notices->isShowing());
    EXPECT_EQ(notices->color(), NoticeColor::red);
    // A layer opened later stays below the notice.
    auto* later = OverlayDialog::open(&window, new QLabel("Next"), true);
    settle();
    EXPECT_GT(window.children().indexOf(notices->bar()), window.children().indexOf(later));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !notices->isShowing(); }, 20000));
    EXPECT_EQ(notices->text(), "");
}

CollapsibleSection* section(QWidget* parent, bool initiallyExpanded)
{
    auto* body = new QLabel("Rows");
    body->setMinimumHeight(80);
    auto* result = new CollapsibleSection(
        "details", CollapsibleSection::titleLabel("DETAILS", colors::white, 22), body,
        initiallyExpanded, nullptr, {colors::card, colors::background});
    auto* column = static_cast<QVBoxLayout*>(parent->layout());
    column->addWidget(result);
    column->addStretch(1);
    return result;
}

TEST(CollapsibleSectionTest, ACollapsedSectionStaysCollapsedWhenItsParentRebuilds)
{
    auto* page = new QWidget;
    NavigationStack stack(page);
    auto* content = new QWidget(page);
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->addWidget(content);
    new QVBoxLayout(content);
    CollapsibleSection* first = section(content, true);
    stack.resize(400, 300);
    stack.show();
    EXPECT_TRUE(first->isExpanded());
    EXPECT_TRUE(first->body()->isVisible());
    QTest::mouseClick(first->header(), Qt::LeftButton);
    EXPECT_FALSE(first->isExpanded());
    EXPECT_FALSE(first->body()->isVisible());

    // The parent's content is thrown away and built again.
    delete content;
    content = new QWidget;
    new QVBoxLayout(content);
    CollapsibleSection* rebuilt = section(content, true);
    pageColumn->addWidget(content);
    content->show();
    EXPECT_FALSE(rebuilt->isExpanded());
    EXPECT_FALSE(rebuilt->body()->isVisible());
    testing_support::grabWidgetToPng(stack, "ui_kit_collapsible_collapsed");

    // Another page keeps its own state.
    auto* other = new QWidget;
    new QVBoxLayout(other);
    CollapsibleSection* elsewhere = section(other, true);
    auto pushed = stack.push(other);
    EXPECT_TRUE(elsewhere->isExpanded());
    stack.pop();
    settle();
}

// A column of a tall filler above and below the watched box, in a scroll area.
struct ScrollFixture
{
    QScrollArea area;
    QWidget* box = new QWidget;
    std::vector<double> reports;
    ScrollFixture()
    {
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        box->setFixedHeight(100);
        auto* filler = new QWidget;
        filler->setFixedHeight(600);
        layout->addWidget(box);
        layout->addWidget(filler);
        area.setWidget(column);
        area.setWidgetResizable(true);
        area.setFrameShape(QFrame::NoFrame);
        area.resize(300, 200);
    }
    double last() const { return reports.empty() ? -1.0 : reports.back(); }
};

bool reportsReach(const ScrollFixture& fixture, double fraction)
{
    return QTest::qWaitFor([&] { return std::abs(fixture.last() - fraction) < 0.02; }, 20000);
}

TEST(VisibilityWatcherTest, ScrollingOutReportsZeroAndBackTheFraction)
{
    ScrollFixture fixture;
    auto* watcher = new VisibilityWatcher(fixture.box, "visibility_gcv_/dev/ch1",
                                          [&](double f) { fixture.reports.push_back(f); });
    EXPECT_EQ(watcher->key(), "visibility_gcv_/dev/ch1");
    fixture.area.show();
    ASSERT_TRUE(reportsReach(fixture, 1.0));
    fixture.area.verticalScrollBar()->setValue(50);
    ASSERT_TRUE(reportsReach(fixture, 0.5));
    fixture.area.verticalScrollBar()->setValue(300);
    ASSERT_TRUE(reportsReach(fixture, 0.0));
    fixture.area.verticalScrollBar()->setValue(0);
    ASSERT_TRUE(reportsReach(fixture, 1.0));
    fixture.area.hide();
    ASSERT_TRUE(reportsReach(fixture, 0.0));
}

TEST(VisibilityWatcherTest, ATabSwitchAndAPushedPageReportZeroUntilTheyAreUndone)
{
    std::vector<double> reports;
    const auto reach = [&](double fraction) {
        return QTest::qWaitFor(
            [&] { return !reports.empty() && std::abs(reports.back() - fraction) < 0.02; }, 20000);
    };
    auto* tabs = new QTabWidget;
    auto* box = new QLabel("Output signals");
    tabs->addTab(box, "LIVE");
    tabs->addTab(new QLabel("Other"), "CONFIG");
    auto* home = new QWidget;
    (new QVBoxLayout(home))->addWidget(tabs);
    NavigationStack stack(home);
    stack.resize(400, 300);
    new VisibilityWatcher(box, "visibility_math_/dev/fb", [&](double f) { reports.push_back(f); });
    stack.show();
    ASSERT_TRUE(reach(1.0));
    tabs->setCurrentIndex(1);
    ASSERT_TRUE(reach(0.0));
    tabs->setCurrentIndex(0);
    ASSERT_TRUE(reach(1.0));
    auto pushed = stack.push(new QLabel("Component"));
    ASSERT_TRUE(reach(0.0));
    stack.pop();
    ASSERT_TRUE(reach(1.0));
    // One report per change.
    EXPECT_EQ(reports, (std::vector<double>{1.0, 0.0, 1.0, 0.0, 1.0}));
    settle();
}

} // namespace
