#include "quorvane/testing/widget_grab.h"
#include "quorvanem/ui_kit/pill_toggle.h"
#include "quorvanem/ui_kit/property_list_tile.h"
#include "quorvanem/ui_kit/switch_button.h"
#include "quorvanem/ui_kit/text_pill.h"
#include "quorvanem/ui_kit/theme.h"
#include "quorvanem/ui_kit/title_card.h"
#include "quorvanem/ui_kit/value_text.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using namespace ui_kit;

QLabel* text(const QString& value)
{
    auto* label = new QLabel(value);
    label->setStyleSheet("color: white; font-size: 18px; font-weight: bold");
    return label;
}

enum class Section
{
    channels,
    functionBlocks
};

struct Toggle
{
    std::vector<Section> changes;
    std::unique_ptr<PillToggle<Section>> widget;

    explicit Toggle(bool busy)
    {
        PillToggle<Section>::Options options;
        options.values = {Section::channels, Section::functionBlocks};
        options.label = [](const Section& s) {
            return s == Section::channels ? QString("CHANNELS") : QString("FUNCTION BLOCKS");
        };
        options.hint = [](const Section& s) -> std::optional<QString> {
            if (s == Section::functionBlocks)
                return QString("Blocks of the device");
            return std::nullopt;
        };
        options.selected = Section::channels;
        options.onChanged = [this](const Section& s) {
            changes.push_back(s);
        };
        options.busy = busy;
        widget = std::make_unique<PillToggle<Section>>(std::move(options));
        widget->resize(400, kTouchTarget);
        widget->show();
    }
};

TEST(PillToggleTest, TappingAnotherSegmentReportsItsValue)
{
    Toggle toggle(false);
    QTest::mouseClick(toggle.widget->segment(1), Qt::LeftButton);
    ASSERT_EQ(toggle.changes.size(), 1u);
    EXPECT_EQ(toggle.changes[0], Section::functionBlocks);
    EXPECT_EQ(toggle.widget->segment(1)->toolTip(), "Blocks of the device");
    EXPECT_TRUE(toggle.widget->segment(0)->toolTip().isEmpty());
    EXPECT_GE(toggle.widget->height(), kTouchTarget);
    testing_support::grabWidgetToPng(*toggle.widget, "ui_kit_pill_toggle", 400, kTouchTarget);
}

TEST(PillToggleTest, SelectedSegmentAndBusyControlAreInert)
{
    Toggle idle(false);
    QTest::mouseClick(idle.widget->segment(0), Qt::LeftButton);
    EXPECT_TRUE(idle.changes.empty());

    Toggle busy(true);
    ASSERT_TRUE(busy.widget->busyLayer()->isVisible());
    // A tap where the segment is lands on the busy layer.
    const QPoint centre = busy.widget->segment(1)->geometry().center();
    EXPECT_EQ(busy.widget->childAt(centre), busy.widget->busyLayer());
    QTest::mouseClick(busy.widget.get(), Qt::LeftButton, {}, centre);
    busy.widget->segment(1)->click(); // even a direct press is ignored
    EXPECT_TRUE(busy.changes.empty());
    testing_support::grabWidgetToPng(*busy.widget, "ui_kit_pill_toggle_busy", 400, kTouchTarget);

    busy.widget->setBusy(false);
    busy.widget->segment(1)->click();
    EXPECT_EQ(busy.changes.size(), 1u);
}

TEST(TextPillTest, IconWithoutTextShowsTheIconAlone)
{
    TextPill iconOnly("", {colors::orange, colors::black, std::nullopt, 12}, "sync");
    EXPECT_EQ(iconOnly.textLabel(), nullptr);
    ASSERT_NE(iconOnly.iconLabel(), nullptr);
    EXPECT_EQ(iconOnly.iconLabel()->font().pixelSize(), 14);

    QWidget row;
    row.setObjectName("row");
    row.setStyleSheet("#row { background: #121212 }");
    auto* layout = new QHBoxLayout(&row);
    layout->addWidget(
        new TextPill("", {colors::orange, colors::black, std::nullopt, 12}, "sync", &row));
    layout->addWidget(new TextPill(
        "View only", {colors::transparent, colors::white, colors::white, 12}, "visibility", &row));
    layout->addWidget(
        new TextPill("Running", {colors::green, colors::white, std::nullopt, 14}, {}, &row));
    layout->addStretch();
    testing_support::grabWidgetToPng(row, "ui_kit_text_pills", 400, 48);

    TextPill plain("", {colors::green, colors::white, std::nullopt, 12});
    EXPECT_NE(plain.textLabel(), nullptr);
    EXPECT_EQ(plain.iconLabel(), nullptr);
}

TEST(TitleCardTest, WithAndWithoutBody)
{
    QWidget page;
    page.setObjectName("page");
    page.setStyleSheet("#page { background: #121212 }");
    auto* column = new QVBoxLayout(&page);
    auto* bare = new TitleCard(text("STORING"), nullptr, &page);
    auto* body = text("Body line");
    body->setMinimumHeight(60);
    auto* full = new TitleCard(text("DEVICE"), body, &page);
    column->addWidget(bare);
    column->addWidget(full);
    column->addStretch();
    EXPECT_EQ(bare->body(), nullptr);
    const QImage image = testing_support::grabWidget(page, 360, 220);
    testing_support::grabWidgetToPng(page, "ui_kit_title_cards", 360, 220);
    // Without a body the band's bottom corners are curved: the corner pixel
    // shows the page, a pixel inside shows the band.
    const QRect g = bare->geometry();
    EXPECT_EQ(image.pixelColor(g.left(), g.bottom()), QColor("#121212"));
    EXPECT_EQ(image.pixelColor(g.center().x(), g.bottom() - 1), QColor::fromRgba(0xFF2F2F2F));
    // With a body the band's bottom edge is square and the body is card-coloured.
    const QRect h = full->title()->geometry().translated(full->pos());
    EXPECT_EQ(image.pixelColor(h.left(), h.bottom()), QColor::fromRgba(0xFF2F2F2F));
    EXPECT_EQ(image.pixelColor(h.center().x(), h.bottom() + 3), colors::card);
}

struct TileCase
{
    int windowWidth;
    bool wide;
};

class PropertyListTileTest : public ::testing::TestWithParam<TileCase>
{};

TEST_P(PropertyListTileTest, LayoutFollowsTheWindowWidth)
{
    QWidget window;
    window.setObjectName("window");
    window.setStyleSheet("#window { background: #121212 }");
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    int taps = 0;
    auto* tile = new PropertyListTile(text("Sample rate"), text("1000"), [&] { ++taps; });
    column->addWidget(tile);
    column->addStretch();
    window.resize(GetParam().windowWidth, 200);
    window.show();
    EXPECT_EQ(tile->isWide(), GetParam().wide);
    const QRect title = tile->title()->geometry();
    const QRect value = tile->value()->geometry();
    if (GetParam().wide) {
        EXPECT_EQ(title.left(), 20);
        EXPECT_GT(value.left(), tile->width() / 2);
        EXPECT_EQ(value.right(), tile->width() - 21);
    } else {
        EXPECT_EQ(title.left(), 15);
        EXPECT_EQ(value.left(), 15);
        EXPECT_GE(value.top(), title.bottom());
    }
    QTest::mouseClick(tile, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    testing_support::grabWidgetToPng(window,
                                     QString("ui_kit_property_tile_%1").arg(GetParam().windowWidth),
                                     GetParam().windowWidth, 100);
}

INSTANTIATE_TEST_SUITE_P(Widths, PropertyListTileTest,
                         ::testing::Values(TileCase{480, false}, TileCase{481, true}),
                         [](const auto& info) {
                             return "width_" + std::to_string(info.param.windowWidth);
                         });

TEST(PropertyListTileTest, WindowResizeSwitchesLayoutAndNoActionMeansNoFeedback)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* tile = new PropertyListTile(text("Name"), text("Value"));
    column->addWidget(tile);
    window.resize(800, 100);
    window.show();
    EXPECT_TRUE(tile->isWide());
    window.resize(300, 100);
    EXPECT_FALSE(tile->isWide());
    QTest::mousePress(tile, Qt::LeftButton);
    EXPECT_FALSE(tile->isPressed());
    EXPECT_NE(tile->cursor().shape(), Qt::PointingHandCursor);
}

} // namespace

namespace {

// Both states of the switch read on the dark card: the thumb sits white at the left when
// off and in the primary colour at the right when on.
TEST(SwitchButtonTest, BothStatesShowOnTheDarkTheme)
{
    applyDarkTheme(*qApp);
    QWidget card;
    card.setStyleSheet(QStringLiteral("background: %1").arg(colors::card.name()));
    auto* row = new QHBoxLayout(&card);
    auto* off = new SwitchButton(&card);
    auto* on = new SwitchButton(&card);
    on->setChecked(true);
    row->addWidget(off);
    row->addWidget(on);
    card.resize(140, 48);
    card.show();
    QApplication::processEvents();
    struct Case
    {
        SwitchButton* button;
        QPoint thumb;
        QColor expected;
    };
    const Case cases[] = {{off, {14, 16}, colors::white}, {on, {38, 16}, colors::primary}};
    for (const auto& [button, thumb, expected] : cases) {
        const QImage image = button->grab().toImage();
        const QColor seen = image.pixelColor(thumb);
        EXPECT_LE(std::abs(seen.red() - expected.red()) +
                      std::abs(seen.green() - expected.green()) +
                      std::abs(seen.blue() - expected.blue()),
                  30)
            << (button->isChecked() ? "on" : "off") << " thumb " << seen.name().toStdString();
    }
    EXPECT_NE(off->grab().toImage(), on->grab().toImage());
    testing_support::grabWidgetToPng(card, "ui_kit_switch_button", 140, 48);
}

struct ValueTextCase
{
    const char* what;
    QString text;
    int maxLines;
    int shownLines; // 0: more than one
    bool cut;
};

class ValueTextTest : public ::testing::TestWithParam<ValueTextCase>
{};

// At most so many lines, none wider than the cell; a long word broken, a text
// that goes on ends its last line with "…" and is the hover hint whole.
TEST_P(ValueTextTest, TheLinesFitTheCellAndTheLastEndsWithAnEllipsisWhenTextRemains)
{
    const auto& c = GetParam();
    QWidget window;
    window.resize(800, 600);
    auto* column = new QVBoxLayout(&window);
    auto* value = new ValueText(c.text, c.maxLines);
    value->setStyleSheet("color: white; font-size: 15px; background: #202020");
    auto* tile = new PropertyListTile(text("Label"), value);
    column->addWidget(tile);
    column->addStretch(1);
    window.show();
    QApplication::processEvents();
    const int room = value->contentsRect().width();
    const QStringList lines = value->text().split('\n');
    if (c.shownLines > 0)
        EXPECT_EQ(lines.size(), c.shownLines);
    else
        EXPECT_GT(lines.size(), 1) << "the word broken where it must";
    for (const QString& line : lines)
        EXPECT_LE(value->fontMetrics().horizontalAdvance(line), room) << line.toStdString();
    EXPECT_EQ(value->isCut(), c.cut);
    EXPECT_EQ(lines.back().endsWith(QChar(0x2026)), c.cut);
    EXPECT_EQ(value->toolTip().isEmpty(), !c.cut);
    if (c.cut)
        EXPECT_TRUE(value->toolTip().contains(c.text.left(20))) << "the whole text as hint";
    else
        EXPECT_EQ(QString(lines.join(' ')).remove(' '), QString(c.text).remove(' ').remove('\n'))
            << "nothing left out";
    EXPECT_LE(tile->width(), window.width()) << "the row is no wider than its place";
    EXPECT_GE(value->height(), value->heightForWidth(value->width())) << "all its lines in sight";
    testing_support::grabWidgetToPng(window, QStringLiteral("ui_kit_value_text_") + c.what);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ValueTextTest,
    ::testing::Values(
        ValueTextCase{"short", "1000 Hz", 5, 1, false},
        ValueTextCase{"long_word", QString(60, 'W'), 5, 0, false},
        ValueTextCase{"many_words", QString("lorem ipsum dolor ").repeated(40), 5, 5, true},
        ValueTextCase{"one_line", QString("lorem ipsum dolor ").repeated(10), 1, 1, true},
        ValueTextCase{"lines", "one\ntwo\nthree", 5, 3, false}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
