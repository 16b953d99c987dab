#include "quorvanem/ui_kit/scroll_keeper.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using ui_kit::ScrollKeeper;

// A 200 px high list of ten 100 px cards, drawn again the way the app's lists are:
// the old cards hidden and deleted later, new ones put in their place.
struct CardList
{
    QScrollArea area;
    QVBoxLayout* column = nullptr;
    std::vector<QWidget*> cards;

    CardList()
    {
        area.setWidgetResizable(true);
        area.setFrameShape(QFrame::NoFrame);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* content = new QWidget();
        column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addStretch(1);
        area.setWidget(content);
        draw(10);
        area.resize(300, 200);
        area.show();
        EXPECT_TRUE(settled(800));
    }

    QScrollBar* bar() { return area.verticalScrollBar(); }

    // Waits until the layouts have given the bar the range of the content.
    ::testing::AssertionResult settled(int maximum)
    {
        if (QTest::qWaitFor([this, maximum] { return bar()->maximum() == maximum; }, 5000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the bar's maximum is " << bar()->maximum() << ", not " << maximum;
    }

    void draw(int count)
    {
        const ScrollKeeper keeper(&area);
        for (QWidget* old : cards) {
            old->hide();
            old->deleteLater();
        }
        cards.clear();
        for (int i = 0; i < count; ++i) {
            auto* card = new QPushButton(QStringLiteral("card %1").arg(i));
            card->setObjectName(QStringLiteral("Card%1").arg(i));
            card->setFixedHeight(100);
            column->insertWidget(i, card);
            cards.push_back(card);
        }
    }

    // The first cards hidden a while, as a card is until its next poll.
    void hideFirst(int count)
    {
        for (int i = 0; i < count; ++i)
            cards[static_cast<size_t>(i)]->hide();
    }
    void showAll()
    {
        for (QWidget* card : cards)
            card->show();
    }
};

// The content is shorter for a while during or after a redraw; the list comes back to
// the value it was left at once the content is long enough again.
TEST(ScrollKeeperTest, TheKeptValueComesBackWhenAShorterContentGrowsAgain)
{
    struct Case
    {
        const char* name;
        std::function<void(CardList&)> shorterThenLonger;
    };
    const std::vector<Case> cases = {
        {"a card hidden after a redraw until its next poll",
         [](CardList& list) {
             list.draw(10);
             list.hideFirst(6);
             ASSERT_TRUE(list.settled(200));
             list.showAll();
         }},
        {"a redraw while a card is hidden",
         [](CardList& list) {
             list.draw(10);
             list.hideFirst(6);
             ASSERT_TRUE(list.settled(200));
             list.draw(10);
         }},
        {"several redraws in a row with fewer cards",
         [](CardList& list) {
             list.draw(3);
             ASSERT_TRUE(list.settled(100));
             list.draw(2);
             ASSERT_TRUE(list.settled(0));
             list.draw(10);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardList list;
        list.bar()->setValue(500);
        c.shorterThenLonger(list);
        ASSERT_TRUE(list.settled(800));
        EXPECT_EQ(list.bar()->value(), 500);
    }
}

// The operator's own move while the content is shorter is the new place to keep.
TEST(ScrollKeeperTest, AMoveWhileTheContentIsShorterIsTheNewValue)
{
    CardList list;
    list.bar()->setValue(500);
    list.draw(10);
    list.hideFirst(6);
    ASSERT_TRUE(list.settled(200));
    EXPECT_EQ(list.bar()->value(), 200);
    list.bar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    const int moved = list.bar()->value();
    ASSERT_LT(moved, 200);
    list.showAll();
    ASSERT_TRUE(list.settled(800));
    EXPECT_EQ(list.bar()->value(), moved);
    list.draw(10);
    ASSERT_TRUE(list.settled(800));
    EXPECT_EQ(list.bar()->value(), moved);
}

// A focused card that the redraw replaces: the list does not follow the focus to
// the next card, and the new card of the same name takes it.
TEST(ScrollKeeperTest, TheFocusGoesToTheNewCardOfTheSameNameAndTheListStays)
{
    CardList list;
    list.bar()->setValue(400);
    list.cards[5]->setFocus(Qt::OtherFocusReason);
    list.draw(10);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QWidget* focused = list.area.window()->focusWidget();
            return focused && focused == list.cards[5];
        },
        5000))
        << "the new Card5 has the focus";
    EXPECT_EQ(list.bar()->value(), 400);
}

} // namespace
