/*
 * Checks how the raw result of a call becomes something to show, and how it is then shown. Parsing
 * gives either one text or a list of key and value rows, and decides from them whether a dialog is
 * needed. A short text appears as a notice that does not wait, while the dialog ends its task only
 * when it is closed. The window tests start these tasks through a small helper that raises a flag
 * at the end, so they can tell a task that has finished from one still waiting.
 */
#include "quorvane/testing/widget_grab.h"
#include "quorvane_m/property_editing/callable_result.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>
#include <quorvanem/ui_kit/modal_overlay.h>
#include <quorvanem/ui_kit/notice_host.h>

namespace {

using namespace property_editing;

struct ParseCase
{
    const char* what;
    QVariant raw;
    // Text and rows are alternatives: a case that expects rows expects an empty text.
    QString text;
    DisplayEntries rows;
    // True when there are rows or when the text is longer than 40 characters. Line breaks do not
    // count: the unreadable ratio below becomes four lines, but only 37 characters, so it needs no
    // dialog.
    bool dialog;
};

class ParseCallableResult : public ::testing::TestWithParam<ParseCase>
{};

TEST_P(ParseCallableResult, GivesTheDisplayForm)
{
    const auto& c = GetParam();
    const auto result = parseCallableResult(c.raw);
    EXPECT_EQ(result.text, c.text) << c.what;
    EXPECT_EQ(result.rows, c.rows) << c.what;
    EXPECT_EQ(result.needsDialog(), c.dialog) << c.what;
}

// The two sides of the length limit: 40 characters still fit a notice, 41 need the dialog.
const QString forty(40, 'x');
const QString fortyOne(41, 'x');

// A raw string is read as JSON where possible: "\"ok\"" loses its quotes and "[1,2]" becomes rows
// numbered from 0. Text that is not JSON is kept with its leading blanks. For objects "__type"
// decides: known types get their own form, an unknown one lists its fields as rows, and one whose
// fields do not fit its type falls back to indented JSON. Values that are already decoded lists or
// maps give rows in the same way.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCallableResult,
    ::testing::Values(
        ParseCase{"nothing", QVariant(), "", {}, false},
        ParseCase{"40 characters", forty, forty, {}, false},
        ParseCase{"41 characters", fortyOne, fortyOne, {}, true},
        ParseCase{"empty text", QString(""), "", {}, false},
        ParseCase{"null", QString("null"), "null", {}, false},
        ParseCase{"a JSON string loses its quotes", QString("\"ok\""), "ok", {}, false},
        ParseCase{"a number keeps its kind", QString("1.0"), "1.0", {}, false},
        ParseCase{"an array", QString("[1,2]"), "", {{"0", "1"}, {"1", "2"}}, true},
        ParseCase{"an object without type", QString(R"({"a":1})"), "{\n  \"a\": 1\n}", {}, false},
        ParseCase{"a ratio", QString(R"({"__type":"Ratio","num":1,"den":3})"), "1/3", {}, false},
        ParseCase{"a complex number",
                  QString(R"({"__type":"ComplexNumber","real":1.0,"imaginary":2.5})"),
                  "1.0 + 2.5i",
                  {},
                  false},
        ParseCase{"an enumeration",
                  QString(R"({"__type":"Enumeration","typeName":"M","value":"Fast"})"),
                  "Fast",
                  {},
                  false},
        ParseCase{"a list object",
                  QString(R"({"__type":"List","values":["a","b"]})"),
                  "",
                  {{"0", "a"}, {"1", "b"}},
                  true},
        ParseCase{"a dictionary",
                  QString(R"({"__type":"Dict","values":[{"key":"k","value":2}]})"),
                  "",
                  {{"k", "2"}},
                  true},
        ParseCase{"text with leading blanks", QString("  not json"), "  not json", {}, false},
        ParseCase{"an unknown type is a struct",
                  QString(R"({"__type":"Point","x":1.5})"),
                  "",
                  {{"x", "1.5"}},
                  true},
        ParseCase{"an unreadable typed object is indented JSON",
                  QString(R"({"__type":"Ratio","num":"a"})"),
                  "{\n  \"__type\": \"Ratio\",\n  \"num\": \"a\"\n}",
                  {},
                  false},
        ParseCase{"a decoded list", QVariantList{1, "b"}, "", {{"0", "1"}, {"1", "b"}}, true},
        ParseCase{"a decoded map", QVariantMap{{"k", true}}, "", {{"k", "true"}}, true},
        ParseCase{"a boolean", QVariant(true), "true", {}, false},
        ParseCase{"a double", QVariant(2.0), "2.0", {}, false}));

TEST(PrettyJson, KeepsKeyOrderAndNumberKinds)
{
    // "b" stands before "a" to show that keys are not sorted, and 1.0 must not shrink to 1. An
    // empty object stays on one line.
    EXPECT_EQ(detail::prettyJson(common::parseJson(R"({"b":1.0,"a":[1,{"c":null}],"e":{}})")),
              "{\n  \"b\": 1.0,\n  \"a\": [\n    1,\n    {\n      \"c\": null\n    }\n  ],\n"
              "  \"e\": {}\n}");
}

TEST(StructTypeLabel, IsView)
{
    EXPECT_EQ(structTypeLabel(), "View");
}

struct ResultWindow
{
    QWidget widget;
    bool ended = false;
    explicit ResultWindow(QSize size)
    {
        widget.resize(size);
        widget.show();
    }
    // Runs a task and sets the flag after it. The lambda captures nothing: the task is moved into
    // the coroutine's frame, where it lives as long as it is awaited. The window is only
    // referenced, so it must outlive the task.
    template <typename Task>
    void start(Task task)
    {
        [](ResultWindow& window, Task task) -> QCoro::Task<> {
            co_await std::move(task);
            window.ended = true;
        }(*this, std::move(task));
    }
};

TEST(ShowCallableResult, AShortResultIsANoticeAlsoWhenEmpty)
{
    for (const QString& raw : {QString("42"), QString("")}) {
        ResultWindow window({800, 600});
        window.start(showCallableResult(&window.widget, "Answer", raw));
        // No events are processed between the start and this check, so the task must already have
        // finished by the time start() returns.
        ASSERT_TRUE(window.ended) << "a notice does not wait";
        auto* notice = ui_kit::NoticeHost::of(&window.widget);
        EXPECT_EQ(notice->text(), "Function result: " + raw);
        EXPECT_EQ(notice->color(), ui_kit::NoticeColor::green);
    }
}

struct DialogCase
{
    QSize window;
    QString name;
    // A title replaces the whole heading. Without one, the heading is "Function result", followed
    // by a dash and the name if the name is not empty.
    std::optional<QString> title;
    QString heading;
    int width;
    int heightLimit;
};

class ResultDialog : public ::testing::TestWithParam<DialogCase>
{};

TEST_P(ResultDialog, IsSizedByThePageAndClosesWithOkOrATapOutside)
{
    const auto& c = GetParam();
    for (const bool outside : {false, true}) {
        ResultWindow window(c.window);
        CallableResult rows;
        // Enough rows to make the content taller than any of the limits, so its height shows the
        // limit itself.
        for (int i = 0; i < 40; ++i)
            rows.rows.emplace_back(QString::number(i), "value");
        window.start(showCallableResultDialog(&window.widget, c.name, rows, c.title));
        auto* dialog = window.widget.findChild<ui_kit::OverlayDialog*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(window.widget.findChild<QLabel*>("callableResultTitle")->text(), c.heading);
        auto* content = window.widget.findChild<QScrollArea*>("callableResultContent");
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->widget()->width(), c.width);
        EXPECT_EQ(content->height(), c.heightLimit) << "forty rows reach the limit";
        EXPECT_FALSE(window.ended);
        // The dialog widget covers more than its card, so a click near its corner lands outside
        // the card.
        if (outside)
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
        else
            window.widget.findChild<QPushButton*>("OK")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.ended; }, 20000));
    }
}

// In the two smaller windows the content is 96 narrower than the window: 400 gives 304 and 480
// gives 384. At 1280 it stays at 400, so the width has an upper bound.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResultDialog,
    ::testing::Values(DialogCase{{1280, 800},
                                 "Get info",
                                 std::nullopt,
                                 QString::fromUtf8("Function result — Get info"),
                                 400,
                                 360},
                      DialogCase{{400, 500}, "", std::nullopt, "Function result", 304, 220},
                      DialogCase{{480, 300}, "x", QString("Status"), "Status", 384, 120}));

} // namespace
