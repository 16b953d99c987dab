/*
 * Checks the card around an instrument, the error text and the page visibility flag by building
 * real widgets at fixed sizes. For the card, a helper supplies fresh parts, and the tests read
 * which of them stay visible and where they end up. The text tests compare fitted font sizes with
 * the box they were given. Where a result depends on layout or window events, the event loop runs
 * before it is read.
 */
#include "quorvane/instruments/control_widget_visibility.h"
#include "quorvane/instruments/error_widget.h"
#include "quorvane/instruments/widget_card.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace instruments;

// Builds new widgets on each call, so no two cards share a part. The legend exists even when it is
// not to be shown, which leaves hiding it to the card.
WidgetCardParts parts(bool editing, bool withAction, bool showTitle = true, bool showLegend = false)
{
    WidgetCardParts p;
    p.title = WidgetCard::titleLabel("Recorder");
    p.legend = new QLabel("legend");
    p.showTitle = showTitle;
    p.showLegend = showLegend;
    p.subtitle = "ACT";
    // The handler does nothing, but its presence is what gives the card a settings button; a card
    // without one has no such button.
    if (editing)
        p.onSettings = [] {
        };
    if (withAction)
        p.actionButton = new QPushButton("pause");
    p.content = new QWidget;
    return p;
}

TEST(WidgetCard, HeaderDropsWhatDoesNotFit)
{
    struct Case
    {
        int width;
        bool title;
        bool subtitle;
        bool action;
    };
    // Parts return in a fixed order as the width grows: the subtitle at 90, the title at 110 and
    // the action at 120, while the settings button stays at every width.
    for (const auto& c : std::vector<Case>{{70, false, false, false},
                                           {90, false, true, false},
                                           {110, true, true, false},
                                           {120, true, true, true}}) {
        WidgetCard card(parts(true, true));
        card.resize(c.width, 200);
        card.show();
        QTest::qWait(0);
        // A missing lead counts as a hidden title. isVisibleTo asks about visibility relative to
        // the card, so it does not depend on the card's own window.
        EXPECT_EQ(card.headerLead() && card.headerLead()->isVisibleTo(&card), c.title) << c.width;
        EXPECT_EQ(card.subtitleLabel()->isVisibleTo(&card), c.subtitle) << c.width;
        EXPECT_EQ(card.findChild<QPushButton*>("settings")->isVisibleTo(&card), true) << c.width;
        const auto* action = card.findChild<QPushButton*>();
        ASSERT_NE(action, nullptr);
        bool actionShown = false;
        // The action button has no object name, so it is told apart from the settings button by
        // its text.
        for (const auto* button : card.findChildren<QPushButton*>())
            if (button->text() == "pause")
                actionShown = button->isVisibleTo(&card);
        EXPECT_EQ(actionShown, c.action) << c.width;
    }
    WidgetCard viewing(parts(false, false));
    viewing.resize(300, 200);
    EXPECT_EQ(viewing.findChild<QPushButton*>("settings"), nullptr);
    EXPECT_EQ(viewing.findChild<QLabel*>("subtitle")->text(), "ACT");
}

TEST(WidgetCard, TitleAndLegendPlaces)
{
    struct Case
    {
        bool showTitle;
        bool showLegend;
        const char* lead;
        bool legendBelow;
    };
    // The title leads whenever it is shown and pushes the legend below; without a title the legend
    // takes the lead, and with neither there is no lead at all.
    for (const auto& c : std::vector<Case>{{true, true, "Recorder", true},
                                           {true, false, "Recorder", false},
                                           {false, true, "legend", false},
                                           {false, false, nullptr, false}}) {
        WidgetCard card(parts(true, false, c.showTitle, c.showLegend));
        card.resize(300, 200);
        card.show();
        if (c.lead) {
            ASSERT_NE(card.headerLead(), nullptr);
            EXPECT_EQ(qobject_cast<QLabel*>(card.headerLead())->text(), c.lead);
            EXPECT_TRUE(card.headerLead()->isVisibleTo(&card));
        } else {
            EXPECT_EQ(card.headerLead(), nullptr);
        }
        EXPECT_EQ(card.legendBelow() != nullptr, c.legendBelow);
        // A legend that has no place may still be a child of the card, so it must be hidden rather
        // than left floating over the content.
        for (auto* label : card.findChildren<QLabel*>())
            if (label->text() == "legend" && label != card.headerLead() && !c.legendBelow)
                EXPECT_FALSE(label->isVisibleTo(&card));
    }
}

TEST(WidgetCard, ImageCardShowsItsHeaderOnlyWhileEditing)
{
    for (const bool editing : {false, true}) {
        auto p = parts(editing, false);
        p.isImage = true;
        WidgetCard card(std::move(p));
        card.resize(200, 150);
        card.show();
        QTest::qWait(0);
        EXPECT_EQ(card.header()->isVisibleTo(&card), editing);
        EXPECT_EQ(card.content()->geometry().top(), editing ? 2 : 0);
    }
}

TEST(ErrorWidget, LongMessagesShrinkAndWrap)
{
    ErrorWidget shortOne("Signal a not found!", QSize(400, 100));
    shortOne.resize(400, 100);
    shortOne.show();
    EXPECT_EQ(shortOne.text()->fittedSize(), 18);
    EXPECT_EQ(shortOne.text()->label()->objectName(), "errorWidget");

    const QString longMessage =
        "Signal dev/ai/AI0, dev/ai/AI1, dev/ai/AI2, dev/ai/AI3, dev/ai/AI4 not found!";
    // The box given here, not the widget's later size of 300 by 200, limits the text.
    ErrorWidget longOne(longMessage, QSize(120, 30));
    longOne.resize(300, 200);
    longOne.show();
    const int size = longOne.text()->fittedSize();
    EXPECT_LT(size, 18);
    EXPECT_GE(size, 5);
    EXPECT_EQ(longOne.text()->size(), QSize(120, 30));
    // The size one larger does not fit: a search starting there settles on the same size.
    const QFont face = longOne.text()->label()->font();
    EXPECT_EQ(AutoFitText::fitSize(longMessage, face, QSize(120, 30), 2, 5, size + 1), size);
    // No size fits a box this small, so the search ends at its lower bound of 5 instead of going
    // below it.
    EXPECT_EQ(AutoFitText::fitSize(longMessage, QFont(), QSize(10, 5), 2, 5, 18), 5);
    // Two lines at full size rather than one at a smaller one.
    const QString twoLines = "Signal dev/ai/AI0 not found!";
    const QFont mono = shortOne.text()->label()->font();
    QFont full = mono;
    full.setPixelSize(18);
    const int oneLine = QFontMetrics(full).horizontalAdvance(twoLines);
    // The box is two thirds of the one-line width, so a single line would have to shrink, while
    // two lines offer four thirds of it. With a text 240 wide the box is 160, giving 320 over two
    // lines. Three line spacings of height leave room for both.
    EXPECT_EQ(AutoFitText::fitSize(twoLines, mono,
                                   QSize(oneLine * 2 / 3, 3 * QFontMetrics(full).lineSpacing()), 2,
                                   5, 18),
              18);
}

TEST(ControlWidgetVisibility, OfIsTrueOutsideAPageAndFollowsTheFlag)
{
    QWidget page;
    auto* inner = new QWidget(&page);
    // Two levels below the page, so the lookup has to climb past a parent that has no flag of its
    // own.
    auto* tile = new QWidget(inner);
    QWidget outside;
    EXPECT_TRUE(ControlWidgetVisibility::of(&outside));
    auto* visibility = new ControlWidgetVisibility(&page);
    int changes = 0;
    QObject::connect(visibility, &ControlWidgetVisibility::visibleChanged, [&] { ++changes; });
    EXPECT_TRUE(ControlWidgetVisibility::of(tile));
    visibility->setVisible(false);
    // Repeats the current value, which must not signal again: the count stays at 1.
    visibility->setVisible(false);
    EXPECT_FALSE(ControlWidgetVisibility::of(tile));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(ControlWidgetVisibility::nearest(tile), visibility);

    QWidget watched;
    auto* followed = ControlWidgetVisibility::watch(&watched);
    watched.resize(100, 100);
    watched.show();
    // The flag follows show and hide through events, so the test polls for it; the 20 seconds are
    // only an upper limit, as the wait ends once the condition holds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return followed->visible(); }, 20000));
    watched.hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !followed->visible(); }, 20000));
}

} // namespace
