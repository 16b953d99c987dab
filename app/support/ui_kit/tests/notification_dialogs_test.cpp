#include "quorvane/testing/widget_grab.h"
#include "quorvanem/ui_kit/detail/dialog_card.h"
#include "quorvanem/ui_kit/detail/input_dialogs.h"
#include "quorvanem/ui_kit/detail/option_rows.h"
#include "quorvanem/ui_kit/modal_overlay.h"
#include "quorvanem/ui_kit/notification_dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using namespace ui_kit;
using detail::DialogCard;
using detail::OptionRow;

struct DialogWindow
{
    QWidget widget;
    QWidget* screen;
    explicit DialogWindow(QSize size = {800, 600})
    {
        widget.setStyleSheet("background: #121212");
        screen = new QWidget(&widget);
        screen->setGeometry(QRect(QPoint(), size));
        widget.resize(size);
        widget.show();
        widget.activateWindow();
        (void)QTest::qWaitForWindowActive(&widget);
    }
    ~DialogWindow() { testing_support::drainEvents(); }
    ModalOverlay* overlay() const { return widget.findChild<ModalOverlay*>(); }
    DialogCard* card() const { return widget.findChild<DialogCard*>(); }
    // The card's rectangle in window coordinates.
    QRect cardRect() const
    {
        DialogCard* shown = card();
        return QRect(shown->mapTo(&widget, QPoint(0, 0)), shown->size());
    }
    void press(const QString& name) const
    {
        auto* button = card()->findChild<QAbstractButton*>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        button->click();
    }
    // A tap on the scrim, beside the card.
    void tapOutside() const { QTest::mouseClick(overlay()->content(), Qt::LeftButton, {}, {4, 4}); }
};

// Runs a dialog's wait and records its end.
template <typename T>
QCoro::Task<> recordEnd(QCoro::Task<T> task, bool* ended, std::optional<T>* result)
{
    *result = co_await std::move(task);
    *ended = true;
}

QCoro::Task<> recordEnd(QCoro::Task<> task, bool* ended)
{
    co_await std::move(task);
    *ended = true;
}

bool waitForEnd(const bool& ended)
{
    return QTest::qWaitFor([&] { return ended; }, 20000);
}

// Settles layout and queued placing.
void settleDialogs()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

TextValidator digitsOnly(std::vector<QString>* seen = nullptr)
{
    return [seen](const QString& text) -> std::optional<QString> {
        if (seen)
            seen->push_back(text);
        bool ok = false;
        text.toInt(&ok);
        if (!ok)
            return QStringLiteral("Enter a whole number");
        return std::nullopt;
    };
}

// --- Confirmation ---------------------------------------------------------

struct ConfirmCase
{
    const char* action;
    int calls;
};

class ConfirmationTest : public ::testing::TestWithParam<ConfirmCase>
{};

TEST_P(ConfirmationTest, OnlyConfirmCallsBackAndEveryWayOutEndsTheWait)
{
    DialogWindow window;
    int calls = 0;
    bool ended = false;
    auto task = recordEnd(showConfirmationNotification(
                              window.screen, "DELETE IMAGE?", [&] { ++calls; },
                              "Widgets using this image will no longer display it!"),
                          &ended);
    settleDialogs();
    ASSERT_NE(window.card(), nullptr);
    EXPECT_EQ(window.card()->titleLabel()->text(), "DELETE IMAGE?");
    const QString action = GetParam().action;
    if (action == "outside")
        window.tapOutside();
    else
        window.press(action);
    ASSERT_TRUE(waitForEnd(ended));
    EXPECT_EQ(calls, GetParam().calls);
    EXPECT_EQ(window.overlay() == nullptr || window.overlay()->isFinished(), true);
}

INSTANTIATE_TEST_SUITE_P(Actions, ConfirmationTest,
                         ::testing::Values(ConfirmCase{"CONFIRM", 1}, ConfirmCase{"CANCEL", 0},
                                           ConfirmCase{"outside", 0}));

TEST(ConfirmationTest, ButtonsReadConfirmThenCancelAtTheEnd)
{
    DialogWindow window({1280, 800});
    auto task = showConfirmationNotification(window.screen, "Remove", {}, "Sure?");
    settleDialogs();
    auto* confirm = window.card()->findChild<QPushButton*>("CONFIRM");
    auto* cancel = window.card()->findChild<QPushButton*>("CANCEL");
    ASSERT_TRUE(confirm && cancel);
    EXPECT_LT(confirm->x(), cancel->x());
    // Both stand at the end of the row.
    EXPECT_GE(cancel->geometry().right(), window.card()->width() - 17);
    EXPECT_TRUE(confirm->isFlat());
    EXPECT_FALSE(cancel->isFlat());
    window.tapOutside();
}

TEST(ConfirmationTest, ADestructiveOneShowsItsTextsAndARedConfirmingButton)
{
    DialogWindow window;
    int calls = 0;
    bool ended = false;
    auto task = recordEnd(showConfirmationNotification(window.screen, "Delete all maps?",
                                                       [&] { ++calls; }, "Every region goes.",
                                                       {"Delete all", "Cancel", true}),
                          &ended);
    settleDialogs();
    auto* confirm = window.card()->findChild<QPushButton*>("Delete all");
    auto* cancel = window.card()->findChild<QPushButton*>("Cancel");
    ASSERT_TRUE(confirm && cancel);
    EXPECT_EQ(confirm->text(), "Delete all");
    EXPECT_EQ(cancel->text(), "Cancel");
    EXPECT_LT(confirm->x(), cancel->x());
    EXPECT_TRUE(confirm->isFlat());
    EXPECT_FALSE(cancel->isFlat());
    // The confirming text is drawn in red.
    const QImage face = confirm->grab().toImage();
    bool red = false;
    for (int y = 0; y < face.height() && !red; ++y)
        for (int x = 0; x < face.width() && !red; ++x) {
            const QColor pixel = face.pixelColor(x, y);
            red = pixel.red() > 180 && pixel.green() < 110 && pixel.blue() < 110;
        }
    EXPECT_TRUE(red);
    window.press("Delete all");
    ASSERT_TRUE(waitForEnd(ended));
    EXPECT_EQ(calls, 1);
}

// --- Text input -----------------------------------------------------------

TEST(TextInputTest, ARejectedTextKeepsTheDialogOpenAndTheControllerUnchanged)
{
    DialogWindow window;
    TextController controller("12");
    int calls = 0;
    bool ended = false;
    auto task =
        recordEnd(showTextInputNotification(
                      window.screen, "RESOLUTION", &controller, [&] { ++calls; }, digitsOnly()),
                  &ended);
    settleDialogs();
    auto* field = window.card()->findChild<QLineEdit*>(kTextInputFieldKey);
    ASSERT_NE(field, nullptr);
    // All of the text is selected, so the first key replaces it.
    EXPECT_EQ(field->selectedText(), "12");
    QTest::keyClicks(field, "ab");
    EXPECT_EQ(field->text(), "ab");
    auto* error = window.card()->findChild<QLabel*>("NotificationDialogError");
    // The validator runs while typing.
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), "Enter a whole number");
    window.press("CONFIRM");
    settleDialogs();
    EXPECT_FALSE(ended);
    EXPECT_EQ(controller.text(), "12");
    EXPECT_EQ(calls, 0);

    field->selectAll();
    QTest::keyClicks(field, "34");
    EXPECT_FALSE(error->isVisible());
    // The done key submits like CONFIRM; the text is in the controller before the callback.
    QString seenByCallback;
    calls = 0;
    QObject::connect(&controller, &TextController::textChanged,
                     [&](const QString& text) { seenByCallback = text; });
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitForEnd(ended));
    EXPECT_EQ(controller.text(), "34");
    EXPECT_EQ(seenByCallback, "34");
}

TEST(TextInputTest, ATwoLineRefusalIsShownWholeAndTheCardGrowsForIt)
{
    DialogWindow window;
    TextController controller("5");
    bool ended = false;
    TextValidator twoLines = [](const QString& text) -> std::optional<QString> {
        if (text == "5")
            return std::nullopt;
        return QStringLiteral("The value must lie between the lower and the upper limit of the "
                              "axis shown!");
    };
    auto task = recordEnd(showTextInputNotification(
                              window.screen, "Y MIN", &controller, [] {}, twoLines),
                          &ended);
    settleDialogs();
    const QRect before = window.cardRect();
    auto* field = window.card()->findChild<QLineEdit*>(kTextInputFieldKey);
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, "9");
    settleDialogs();
    auto* error = window.card()->findChild<QLabel*>("NotificationDialogError");
    ASSERT_TRUE(error && error->isVisible());
    const int lines = error->fontMetrics().lineSpacing();
    EXPECT_GE(error->height(), 2 * lines) << "the refusal is cut to one line";
    const QRect card = window.cardRect();
    EXPECT_GT(card.height(), before.height() + lines);
    // The label lies whole inside the card, above the buttons.
    const QRect label(error->mapTo(&window.widget, QPoint(0, 0)), error->size());
    EXPECT_TRUE(card.contains(label)) << "card " << card.height() << " label " << label.bottom();
    auto* confirm = window.card()->findChild<QAbstractButton*>("CONFIRM");
    ASSERT_NE(confirm, nullptr);
    EXPECT_GE(confirm->mapTo(&window.widget, QPoint(0, 0)).y(), label.bottom());
    testing_support::grabWidgetToPng(window.widget, "text_input_two_line_refusal");
    // Right again: the card shrinks back.
    field->selectAll();
    QTest::keyClicks(field, "5");
    settleDialogs();
    EXPECT_FALSE(error->isVisible());
    EXPECT_EQ(window.cardRect().height(), before.height());
    window.press("Cancel");
    ASSERT_TRUE(waitForEnd(ended));
}

TEST(TextInputTest, CancelAndATapOutsideLeaveTheControllerAsItWas)
{
    for (const QString way : {"Cancel", "outside"}) {
        DialogWindow window;
        TextController controller("Start");
        int calls = 0;
        bool ended = false;
        auto task = recordEnd(showTextInputNotification(window.screen, "START LABEL", &controller,
                                                        [&] { ++calls; }, {}),
                              &ended);
        settleDialogs();
        QTest::keyClicks(window.card()->findChild<QLineEdit*>(kTextInputFieldKey), "Go");
        if (way == "outside")
            window.tapOutside();
        else
            window.press(way);
        ASSERT_TRUE(waitForEnd(ended)) << way.toStdString();
        EXPECT_EQ(controller.text(), "Start") << way.toStdString();
        EXPECT_EQ(calls, 0);
    }
}

TEST(TextInputTest, AnEmptyFieldGoesToTheValidatorLikeAnyText)
{
    DialogWindow window;
    TextController controller("Stop");
    std::vector<QString> seen;
    bool ended = false;
    auto task =
        recordEnd(showTextInputNotification(window.screen, "STOP LABEL", &controller, {},
                                            [&](const QString& text) -> std::optional<QString> {
                                                seen.push_back(text);
                                                return std::nullopt;
                                            },
                                            {KeyboardType::text(), 5}),
                  &ended);
    settleDialogs();
    auto* field = window.card()->findChild<QLineEdit*>(kTextInputFieldKey);
    EXPECT_EQ(field->maxLength(), 5);
    field->clear();
    window.press("CONFIRM");
    ASSERT_TRUE(waitForEnd(ended));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "");
    EXPECT_EQ(controller.text(), "");
}

struct PlacementCase
{
    int width;
    int height;
    bool atTop;
};

class TextInputPlacementTest : public ::testing::TestWithParam<PlacementCase>
{};

TEST_P(TextInputPlacementTest, RoomyWindowsPutItAtTheTopOthersInTheCentre)
{
    const auto [width, height, atTop] = GetParam();
    DialogWindow window({width, height});
    TextController controller("5");
    auto task = showTextInputNotification(window.screen, "DECIMALS", &controller, {}, {});
    settleDialogs();
    const QRect card = window.cardRect();
    EXPECT_NEAR(card.center().x(), width / 2, 1);
    if (atTop) {
        EXPECT_EQ(card.top(), 80);
    } else {
        EXPECT_NEAR(card.center().y(), height / 2, 1);
        EXPECT_GE(card.left(), 40);
    }
    EXPECT_EQ(window.card()->findChild<QLineEdit*>(kTextInputFieldKey)->width(),
              detail::TextInputDialog::kFieldWidth);
    testing_support::grabWidgetToPng(window.widget,
                                     QString("text_input_%1x%2").arg(width).arg(height));
    window.tapOutside();
}

INSTANTIATE_TEST_SUITE_P(ShorterSides, TextInputPlacementTest,
                         ::testing::Values(PlacementCase{599, 900, false},
                                           PlacementCase{600, 900, true},
                                           PlacementCase{900, 599, false},
                                           PlacementCase{1280, 800, true}));

TEST(DialogGeometryTest, AShortWindowSqueezesTheCardWithinItsMargins)
{
    using detail::DialogPlacement;
    EXPECT_EQ(detail::dialogCardGeometry({599, 300}, {300, 500}, DialogPlacement::centred),
              QRect(149, 24, 300, 252));
    EXPECT_EQ(
        detail::dialogCardGeometry({700, 600}, {300, 700}, DialogPlacement::topOnRoomyWindows),
        QRect(200, 80, 300, 496));
    // A narrow card still gets the dialog's least width, a narrow window wins over it.
    EXPECT_EQ(detail::dialogCardGeometry({800, 600}, {100, 100}, DialogPlacement::centred).width(),
              detail::kDialogMinWidth);
    EXPECT_EQ(detail::dialogCardGeometry({300, 600}, {100, 100}, DialogPlacement::centred).width(),
              220);
}

// --- Options --------------------------------------------------------------

QStringList labels(int count)
{
    QStringList result;
    for (int i = 1; i <= count; ++i)
        result << QString("Option %1").arg(i);
    return result;
}

struct ListHeightCase
{
    int options;
    int windowHeight;
    int listHeight;
};

class OptionsHeightTest : public ::testing::TestWithParam<ListHeightCase>
{};

TEST_P(OptionsHeightTest, TheListIsAsHighAsTheSmallestOfRowsWindowAndLimit)
{
    const auto [count, windowHeight, listHeight] = GetParam();
    DialogWindow window({800, windowHeight});
    auto task = showOptionsNotification(window.screen, "DISPLAY", labels(count), {});
    settleDialogs();
    auto* list = window.card()->findChild<QScrollArea*>(kDialogListName);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->height(), listHeight);
    EXPECT_EQ(list->width(), 200);
    // Only a list longer than its area scrolls.
    EXPECT_EQ(list->verticalScrollBar()->maximum() > 0, 56 * count > listHeight);
    EXPECT_TRUE(window.cardRect().bottom() < windowHeight);
    window.tapOutside();
}

INSTANTIATE_TEST_SUITE_P(Sizes, OptionsHeightTest,
                         ::testing::Values(ListHeightCase{2, 480, 112},
                                           ListHeightCase{10, 480, 200},
                                           ListHeightCase{2, 400, 112},
                                           ListHeightCase{10, 400, 120},
                                           ListHeightCase{10, 900, 200}));

struct ListWidthCase
{
    const char* name;
    QStringList labels;
    int windowWidth;
    // Labels cut with "…": only those no window of this width can hold.
    int cut;
};

void PrintTo(const ListWidthCase& entry, std::ostream* out)
{
    *out << entry.name;
}

class OptionsWidthTest : public ::testing::TestWithParam<ListWidthCase>
{};

TEST_P(OptionsWidthTest, TheListIsAsWideAsItsWidestLabelWithinTheWindow)
{
    const ListWidthCase& entry = GetParam();
    DialogWindow window({entry.windowWidth, 600});
    auto task = showOptionsNotification(window.screen, "OPTIONS", entry.labels, {});
    settleDialogs();
    auto* list = window.card()->findChild<QScrollArea*>(kDialogListName);
    ASSERT_NE(list, nullptr);
    EXPECT_GE(list->width(), 200) << "short labels keep the least width";
    int cut = 0;
    for (auto* row : window.card()->findChildren<OptionRow*>()) {
        if (row->shownLabel() != row->label()) {
            ++cut;
            EXPECT_TRUE(row->shownLabel().endsWith(QChar(0x2026)));
        } else {
            EXPECT_GE(row->width(), row->wantedWidth()) << row->label().toStdString();
        }
    }
    EXPECT_EQ(cut, entry.cut);
    // The title and its divider span the card the list widened.
    EXPECT_EQ(window.card()->titleLabel()->width(),
              std::max(list->width(), detail::kDialogMinWidth - 2 * detail::kCardBodyMargin));
    EXPECT_TRUE(QRect(QPoint(), window.widget.size()).contains(window.cardRect()));
    testing_support::grabWidgetToPng(window.widget,
                                     QStringLiteral("options_width_%1").arg(entry.name));
    window.tapOutside();
}

INSTANTIATE_TEST_SUITE_P(
    Labels, OptionsWidthTest,
    ::testing::Values(
        // Four rows scroll: the bar takes its width beside the labels.
        ListWidthCase{"corners", {"TOP LEFT", "TOP RIGHT", "BOTTOM RIGHT", "BOTTOM LEFT"}, 800, 0},
        ListWidthCase{"fits",
                      {"FILL", "CONTAIN", "COVER", "FITWIDTH", "FITHEIGHT", "NONE", "SCALEDOWN"},
                      800,
                      0},
        ListWidthCase{"short", {"0", "1", "2"}, 800, 0},
        ListWidthCase{"narrow_window",
                      {"A", "QV-1001 / AI0 / A signal name far too long for a narrow window"},
                      480,
                      1}));

TEST(OptionsTest, TheListFollowsTheWindowHeight)
{
    DialogWindow window({800, 900});
    auto task = showOptionsNotification(window.screen, "DISPLAY", labels(10), {});
    settleDialogs();
    auto* list = window.card()->findChild<QScrollArea*>(kDialogListName);
    EXPECT_EQ(list->height(), 200);
    window.widget.resize(800, 400);
    settleDialogs();
    EXPECT_EQ(list->height(), 120);
    window.tapOutside();
}

TEST(OptionsTest, TheListFollowsTheWindowWidth)
{
    DialogWindow window({800, 600});
    const QString label = "QV-1001 / AI0 / A rather long signal name";
    auto task = showOptionsNotification(window.screen, "SIGNAL", {"A", label}, {});
    settleDialogs();
    auto* list = window.card()->findChild<QScrollArea*>(kDialogListName);
    auto* row = window.card()->findChild<OptionRow*>(kOptionKeyPrefix + label);
    ASSERT_TRUE(list && row);
    EXPECT_EQ(row->shownLabel(), label);
    const int wide = list->width();
    window.widget.resize(480, 600);
    settleDialogs();
    EXPECT_EQ(list->width(), 480 - 2 * (detail::kCentredSideMargin + detail::kCardBodyMargin));
    EXPECT_NE(row->shownLabel(), label);
    EXPECT_EQ(window.card()->titleLabel()->width(), list->width());
    window.widget.resize(800, 600);
    settleDialogs();
    EXPECT_EQ(list->width(), wide);
    EXPECT_EQ(row->shownLabel(), label);
    EXPECT_EQ(window.card()->titleLabel()->width(), wide);
    window.tapOutside();
}

TEST(OptionsTest, ChoosingARowCallsBackWithItsLabelAndAnswersTrue)
{
    DialogWindow window;
    std::vector<QString> chosen;
    bool ended = false;
    // The dialog's answer once it ended.
    std::optional<std::optional<bool>> result;
    auto task = recordEnd(showOptionsNotification(
                              window.screen, "INDICATOR", {"NONE", "CHEVRON"},
                              [&](const QString& label) { chosen.push_back(label); }, "CHEVRON"),
                          &ended, &result);
    settleDialogs();
    auto* none = window.card()->findChild<OptionRow*>("option_NONE");
    auto* chevron = window.card()->findChild<OptionRow*>("option_CHEVRON");
    ASSERT_TRUE(none && chevron);
    EXPECT_FALSE(none->isMarked());
    EXPECT_TRUE(chevron->isMarked());
    EXPECT_LT(none->y(), chevron->y());
    QTest::mouseClick(none, Qt::LeftButton);
    ASSERT_TRUE(waitForEnd(ended));
    EXPECT_EQ(chosen, std::vector<QString>{"NONE"});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, std::optional<bool>(true));
}

TEST(OptionsTest, CancelAndATapOutsideAnswerNothingWithoutACall)
{
    for (const QString way : {"Cancel", "outside"}) {
        DialogWindow window;
        int calls = 0;
        bool ended = false;
        std::optional<std::optional<bool>> result;
        auto task = recordEnd(showOptionsNotification(window.screen, "INDICATOR", {"NONE"},
                                                      [&](const QString&) { ++calls; }),
                              &ended, &result);
        settleDialogs();
        auto* cancel = window.card()->findChild<QPushButton*>("Cancel");
        // "Cancel" stands at the start of its row.
        EXPECT_LT(cancel->x(), window.card()->width() / 2);
        if (way == "outside")
            window.tapOutside();
        else
            window.press(way);
        ASSERT_TRUE(waitForEnd(ended));
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, std::nullopt) << way.toStdString();
        EXPECT_EQ(calls, 0);
    }
}

TEST(OptionsTest, TheDialogClosesWhenItsScreenGoes)
{
    DialogWindow window;
    bool ended = false;
    std::optional<std::optional<bool>> result;
    auto task = recordEnd(showOptionsNotification(window.screen, "INDICATOR", {"NONE"}, {}), &ended,
                          &result);
    settleDialogs();
    delete window.screen;
    ASSERT_TRUE(waitForEnd(ended));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, std::nullopt);
}

// --- Number of lines ------------------------------------------------------

struct LinesDialog
{
    DialogWindow window;
    TextController controller;
    std::vector<QString> submitted;
    bool ended = false;
    QCoro::Task<> task;
    detail::OptionsWithInputDialog* card = nullptr;

    explicit LinesDialog(QString text)
        : controller(std::move(text)),
          task(recordEnd(showOptionsWithInputNotification(
                             window.screen, {"256", "512", "1024", "2048", "4096"}, &controller,
                             [this](const QString& text) { submitted.push_back(text); },
                             digitsOnly()),
                         &ended))
    {
        settleDialogs();
        card = window.widget.findChild<detail::OptionsWithInputDialog*>();
    }
};

TEST(OptionsWithInputTest, OpensWithThePresetsShownAndTheFieldUnfocused)
{
    LinesDialog dialog("1024");
    ASSERT_NE(dialog.card, nullptr);
    EXPECT_EQ(dialog.card->titleLabel()->text(), "NUMBER OF LINES");
    EXPECT_FALSE(dialog.card->areOptionsHidden());
    EXPECT_TRUE(dialog.card->optionList()->isVisible());
    EXPECT_EQ(dialog.card->optionList()->objectName(), kOptionsInputListKey);
    EXPECT_EQ(dialog.card->optionList()->height(), 130);
    EXPECT_EQ(dialog.card->arrow()->text(), "arrow_drop_up");
    EXPECT_FALSE(dialog.card->field()->hasFocus());
    EXPECT_EQ(dialog.card->field()->objectName(), kOptionsInputFieldKey);
    EXPECT_EQ(dialog.card->field()->text(), "1024");
    dialog.window.tapOutside();
    ASSERT_TRUE(waitForEnd(dialog.ended));
    EXPECT_TRUE(dialog.submitted.empty());
}

TEST(OptionsWithInputTest, APresetClosesEvenWhenTheFieldWouldBeRejected)
{
    LinesDialog dialog("abc");
    QTest::mouseClick(dialog.card->findChild<OptionRow*>("option_512"), Qt::LeftButton);
    ASSERT_TRUE(waitForEnd(dialog.ended));
    EXPECT_EQ(dialog.submitted, std::vector<QString>{"512"});
}

TEST(OptionsWithInputTest, TheFieldHidesThePresetsAndTheArrowBringsThemBack)
{
    LinesDialog dialog("1024");
    QTest::mouseClick(dialog.card->field(), Qt::LeftButton);
    EXPECT_TRUE(dialog.card->areOptionsHidden());
    EXPECT_FALSE(dialog.card->optionList()->isVisible());
    EXPECT_EQ(dialog.card->arrow()->text(), "arrow_drop_down");
    EXPECT_TRUE(dialog.card->field()->hasFocus());
    dialog.card->arrow()->click();
    EXPECT_FALSE(dialog.card->areOptionsHidden());
    EXPECT_TRUE(dialog.card->optionList()->isVisible());
    EXPECT_FALSE(dialog.card->field()->hasFocus());
    dialog.card->arrow()->click();
    EXPECT_TRUE(dialog.card->areOptionsHidden());
    dialog.window.tapOutside();
}

TEST(OptionsWithInputTest, CancelKeepsWhatWasTypedInTheController)
{
    LinesDialog dialog("1024");
    QTest::mouseClick(dialog.card->field(), Qt::LeftButton);
    dialog.card->field()->selectAll();
    QTest::keyClicks(dialog.card->field(), "300");
    EXPECT_EQ(dialog.controller.text(), "300");
    dialog.window.press("Cancel");
    ASSERT_TRUE(waitForEnd(dialog.ended));
    EXPECT_EQ(dialog.controller.text(), "300");
    EXPECT_TRUE(dialog.submitted.empty());
}

TEST(OptionsWithInputTest, ConfirmSendsTheTypedTextOnlyOnceItIsValid)
{
    LinesDialog dialog("1024");
    dialog.card->field()->setText("12x");
    dialog.window.press("CONFIRM");
    settleDialogs();
    EXPECT_FALSE(dialog.ended);
    EXPECT_TRUE(dialog.card->errorLabel()->isVisible());
    EXPECT_EQ(dialog.card->errorLabel()->text(), "Enter a whole number");
    EXPECT_TRUE(dialog.submitted.empty());
    dialog.card->field()->setText("-300");
    QTest::keyClick(dialog.card->field(), Qt::Key_Return);
    ASSERT_TRUE(waitForEnd(dialog.ended));
    EXPECT_EQ(dialog.submitted, std::vector<QString>{"-300"});
}

} // namespace

namespace {

// A card narrower than it asks for (a narrow window) still gets the height its
// wrapped text needs there, and a wide one drops the scroll bar it needed while
// it was being laid out; only a window too short for the text scrolls it.
TEST(ConfirmationTest, WrappedTextIsWholeInNarrowAndWideWindows)
{
    const QString deleteAll = QStringLiteral(
        "This will remove every offline region and the browse cache, and free all disk space "
        "used by the map database.");
    const QString stale = QStringLiteral(
        "Stale tiles are map images cached during browsing that are not part of any offline "
        "download. Removing them frees disk space without affecting your saved offline regions.");
    struct Case
    {
        QSize window;
        QString text;
        bool scrolls;
    };
    for (const Case& one : {Case{{1280, 800}, deleteAll, false}, Case{{480, 800}, deleteAll, false},
                            Case{{360, 640}, deleteAll, false}, Case{{1280, 800}, stale, false},
                            Case{{480, 800}, stale, false}, Case{{480, 250}, stale, true}}) {
        const std::string name = std::to_string(one.window.width()) + "x" +
                                 std::to_string(one.window.height()) + " " +
                                 one.text.left(10).toStdString();
        bool ended = false;
        DialogWindow window(one.window);
        auto task = recordEnd(showConfirmationNotification(window.screen, "Delete all maps?", {},
                                                           one.text, {"Delete all", "Cancel", true}),
                              &ended);
        settleDialogs();
        DialogCard* card = window.card();
        ASSERT_NE(card, nullptr) << name;
        EXPECT_TRUE(QRect(QPoint(), one.window).contains(window.cardRect())) << name;
        auto* scroll = card->findChild<QScrollArea*>();
        auto* message = card->findChild<QLabel*>("NotificationDialogMessage");
        ASSERT_TRUE(scroll && message) << name;
        // The label is as tall as its text at the width it got.
        EXPECT_GE(message->height(), message->heightForWidth(message->width())) << name;
        const int range = scroll->verticalScrollBar()->maximum();
        EXPECT_EQ(range > 0, one.scrolls) << name << ": scroll range " << range;
        EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), one.scrolls) << name;
        if (!one.scrolls) {
            const QRect shown(message->mapTo(scroll->viewport(), QPoint()), message->size());
            EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << name;
            EXPECT_EQ(scroll->widget()->width(), scroll->viewport()->width()) << name;
        }
        for (const char* button : {"Delete all", "Cancel"}) {
            auto* face = card->findChild<QPushButton*>(button);
            ASSERT_NE(face, nullptr) << name;
            EXPECT_TRUE(card->rect().contains(face->geometry())) << name;
        }
        testing_support::savePng(window.widget.grab().toImage(),
                                 QStringLiteral("dialog_confirmation_%1x%2_%3")
                                     .arg(one.window.width())
                                     .arg(one.window.height())
                                     .arg(one.text == stale ? "stale" : "delete_all"));
        window.tapOutside();
        ASSERT_TRUE(waitForEnd(ended)) << name;
    }
}

} // namespace
