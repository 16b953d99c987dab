// Reading and encoding callable arguments, the arguments dialog and the form
// that the function and procedure dialogs embed.

#include "quorvane_m/property_editing/callable_arguments.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>
#include <quorvane/testing/run_to_end.h>
#include <quorvane/testing/widget_grab.h>
#include <quorvanem/common/async.h>
#include <quorvanem/ui_kit/modal_overlay.h>

namespace {

using namespace property_editing;
using bridge::CoreType;

// One reading to check: the typed text, the type name that picks the rule, and the expected value.
// A nullopt value means the text must be refused.
struct ArgumentParseCase
{
    const char* text;
    const char* type;
    std::optional<CallableArgumentValue> value;
};

TEST(CallableArgumentsTest, EachTypeReadsItsTextByItsOwnRule)
{
    // Numbers and booleans are read with the blanks around them dropped, so " 42 " gives 42 and
    // "TRUE " gives true. An integer may carry a sign but no hexadecimal prefix and no fraction,
    // and a float takes a comma as its decimal point, so " 1,5 " gives 1.5. A string keeps its
    // blanks. The type "list" has no reading of its own here: its text comes back unchanged as a
    // string.
    const ArgumentParseCase cases[] = {
        {" 42 ", "integer", CallableArgumentValue(std::int64_t(42))},
        {"-7", "integer", CallableArgumentValue(std::int64_t(-7))},
        {"+3", "integer", CallableArgumentValue(std::int64_t(3))},
        {"0x10", "integer", std::nullopt},
        {"1.5", "integer", std::nullopt},
        {"", "integer", std::nullopt},
        {" 1,5 ", "float", CallableArgumentValue(1.5)},
        {"2", "float", CallableArgumentValue(2.0)},
        {"x", "float", std::nullopt},
        {"TRUE ", "boolean", CallableArgumentValue(true)},
        {"False", "boolean", CallableArgumentValue(false)},
        {"yes", "boolean", std::nullopt},
        {" padded ", "string", CallableArgumentValue(QString(" padded "))},
        {"[1]", "list", CallableArgumentValue(QString("[1]"))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseCallableArgument(c.text, c.type), c.value) << c.text << " as " << c.type;
}

struct ArgumentEncodeCase
{
    CallableArgumentValues values;
    const char* text;
};

TEST(CallableArgumentsTest, NoneOneOrSeveralValuesMakeOneText)
{
    const auto list = bridge::DaqList::fromList(common::Json::array({1, 2}));
    // No value gives the empty text, one value gives its bare JSON, and two or more are wrapped in
    // an array. The float 2.0 must keep its point, because "2" would read back as an integer. A
    // list among several values stays nested, as in [1,[1,2],"z"].
    const ArgumentEncodeCase cases[] = {
        {{}, ""},
        {{QString("say \"hi\"")}, R"("say \"hi\"")"},
        {{std::int64_t(7)}, "7"},
        {{2.0}, "2.0"},
        {{true}, "true"},
        {{std::make_shared<const bridge::DaqString>("a")}, R"("a")"},
        {{std::int64_t(3), 2.5}, "[3,2.5]"},
        // One list is written as the list itself, as a call of several arguments.
        {{bridge::DaqTypePtr(list)}, "[1,2]"},
        {{std::int64_t(1), bridge::DaqTypePtr(list), QString("z")}, R"([1,[1,2],"z"])"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encodeCallableArguments(c.values), QString(c.text)) << c.text;
}

// Keeps the pairs in the order given. The tests rely on that order, since fields, messages and
// results are all looked up by position.
bridge::CallableArgumentList
argumentList(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    bridge::CallableArgumentList arguments;
    for (const auto& [name, type] : pairs)
        arguments.append(bridge::CallableArgument{name, type});
    return arguments;
}

TEST(CallableArgumentsTest, TheDialogFormChecksEveryFieldAndTakesADecimalComma)
{
    QWidget host;
    host.resize(640, 480);
    host.show();
    std::optional<CallableArgumentValues> done;
    int calls = 0;
    // The starting texts are matched to arguments by name, not by order: "Loud" is listed first
    // yet fills position 3, and "Count" fills position 1. A starting text is not checked on entry,
    // so the unreadable "x" stands in its field until the form is confirmed.
    CallableArgumentsForm form(
        "Scale",
        argumentList(
            {{"Factor", "float"}, {"Count", "integer"}, {"Label", "string"}, {"Loud", "boolean"}}),
        {{"Loud", " TRUE "}, {"Count", "x"}},
        [&](std::optional<CallableArgumentValues> values) {
            ++calls;
            done = std::move(values);
        },
        &host);
    // focusWidget() on the host names the child that last asked for the focus, so this check holds
    // even if the window is not the active one.
    EXPECT_EQ(host.focusWidget(), form.field(0)) << "the first field takes the focus";
    EXPECT_EQ(form.field(1)->text(), "x");
    auto* toggle = form.findChild<QCheckBox*>("argument_toggle_3");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->text(), "Loud (boolean)");
    EXPECT_TRUE(toggle->isChecked());
    // A boolean is shown as a check box and has no line edit, but it still uses up its position,
    // so field(3) is null instead of shifting later fields.
    EXPECT_EQ(form.field(3), nullptr);
    EXPECT_EQ(form.findChild<QLabel*>("argument_field_0_label")->text(), "Factor (float)");

    form.field(0)->setText("abc");
    // Return in one field confirms the whole form. All the failing fields get their message in the
    // same pass, and the callback is not called while any of them fails.
    QTest::keyClick(form.field(2), Qt::Key_Return);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(form.message(0)->text(), "Not a valid double!");
    EXPECT_EQ(form.message(1)->text(), "Not a valid integer!");
    EXPECT_EQ(form.message(2)->text(), "Please enter a value!") << "a text cannot be empty";

    form.field(0)->setText(" 1,5 ");
    form.field(1)->setText(" 3 ");
    form.field(2)->setText("mark");
    // The box started checked from " TRUE ", so one click makes the last expected value false.
    toggle->click();
    QTest::keyClick(form.field(0), Qt::Key_Return);
    ASSERT_EQ(calls, 1);
    ASSERT_TRUE(done);
    EXPECT_EQ(*done, (CallableArgumentValues{1.5, std::int64_t(3), QString("mark"), false}));

    // Cancelling uses the same callback as confirming, with nullopt in place of the values. The
    // form itself does not stop after a confirmation, which is why a second call can still arrive.
    form.findChild<QPushButton*>("arguments_cancel")->click();
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(done);
}

TEST(CallableArgumentsTest, TheDialogAnswersTheValuesOrNothing)
{
    QWidget host;
    host.resize(640, 480);
    host.show();
    for (const bool accept : {true, false}) {
        // The outer optional tells whether the dialog has ended, the inner one whether it gave
        // values. A single optional could not tell a cancelled dialog from one that is still open.
        std::optional<std::optional<CallableArgumentValues>> answer;
        // The host and the answer are passed as parameters instead of captured, because a
        // coroutine reads captures through the lambda object, which is gone after this statement,
        // while parameters live in the coroutine's frame. The answer is still a reference, so this
        // turn of the loop must not end before the coroutine has written it.
        common::runDetached(
            [](QWidget* host, auto& answer) -> QCoro::Task<> {
                auto showCallableArgumentsDialogTask = showCallableArgumentsDialog(
                    host, "Set", argumentList({{"Value", "integer"}}), {{"Value", "12"}});
                answer = co_await std::move(showCallableArgumentsDialogTask);
            }(&host, answer),
            {});
        auto* overlay = host.findChild<ui_kit::ModalOverlay*>();
        ASSERT_NE(overlay, nullptr);
        EXPECT_FALSE(overlay->isDismissible());
        EXPECT_TRUE(overlay->content()->isVisible());
        auto* form = overlay->findChild<CallableArgumentsForm*>();
        ASSERT_NE(form, nullptr);
        if (accept)
            QTest::keyClick(form->field(0), Qt::Key_Return);
        else
            form->findChild<QPushButton*>("arguments_cancel")->click();
        // The answer may arrive only once the event loop runs, so the test polls for it, for at
        // most 20 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 20000));
        if (accept)
            EXPECT_EQ(*answer, CallableArgumentValues{std::int64_t(12)});
        else
            EXPECT_FALSE(*answer);
        // Both turns share one host, so pending events are run here before the next turn searches
        // it for an overlay and could meet the one just closed.
        testing_support::drainEvents();
    }
}

std::shared_ptr<const bridge::DaqCallableInfo>
callableInfo(std::initializer_list<std::pair<const char*, CoreType>> arguments)
{
    std::vector<std::shared_ptr<const bridge::DaqArgumentInfo>> list;
    for (const auto& [name, type] : arguments)
        list.push_back(std::make_shared<const bridge::DaqArgumentInfo>(name, type));
    // The return type is the same for every callable built here; the tests vary the arguments
    // only.
    return std::make_shared<const bridge::DaqCallableInfo>(std::move(list), CoreType::ctString,
                                                           false);
}

TEST(CallableArgumentsTest, TheEmbeddedFormKeepsEveryArgumentInItsPlace)
{
    QWidget host;
    host.resize(640, 480);
    host.show();
    // Collects each call of the callback in order: a text for a run, nullopt for a close.
    std::vector<std::optional<QString>> results;
    EditCallableInfoValue form(
        callableInfo({{"count", CoreType::ctInt},
                      {"loud", CoreType::ctBool},
                      {"items", CoreType::ctList},
                      {"factor", CoreType::ctFloat},
                      {"label", CoreType::ctString}}),
        [&](std::optional<QString> text) { results.push_back(std::move(text)); }, CoreType::ctFunc,
        &host);
    EXPECT_EQ(form.findChild<QLabel*>("callable_field_0_label")->text(), "(Int)count");
    EXPECT_EQ(form.findChild<QLabel*>("callable_field_1_label")->text(), "(Bool)loud");
    // Here even the boolean has a line edit, unlike in the dialog form, so all five positions have
    // a field.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(form.field(i)->text(), "") << "every field starts empty";

    // Each text breaks the rule of the argument at its position: a fraction for the integer, a
    // word for the boolean, nothing for the list, a comma in the float and nothing for the string.
    const char* bad[] = {"1.5", "yes", "", "1,5", ""};
    for (int i = 0; i < 5; ++i)
        form.field(i)->setText(bad[i]);
    form.run();
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(form.message(0)->text(), "Not a valid integer!");
    EXPECT_EQ(form.message(1)->text(), "Not a valid boolean!");
    EXPECT_EQ(form.message(2)->text(), "Please enter a value!");
    EXPECT_EQ(form.message(3)->text(), "Not a valid float!") << "no comma here";
    EXPECT_EQ(form.message(4)->text(), "Please enter a value!");

    // The list argument's text is not split or parsed: "a,b" goes out as one quoted string. "2" is
    // written as 2.0 because its argument is a float.
    const char* good[] = {"7", "TRUE", "a,b", "2", "go"};
    for (int i = 0; i < 5; ++i)
        form.field(i)->setText(good[i]);
    QTest::keyClick(form.field(4), Qt::Key_Return);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], QString(R"([7,true,"a,b",2.0,"go"])"));

    form.findChild<QPushButton*>("callable_close")->click();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[1]);
}

// The messages under the fields make them taller: the list grows up to its bound and
// shows the first message, inside a dialog placed anew around it.
TEST(CallableArgumentsTest, TheEmbeddedFormRefitsForItsMessages)
{
    QWidget host;
    host.resize(640, 480);
    host.show();
    // The form starts without a parent and is handed to the overlay. It has to be inside the host
    // afterwards, since mapTo(&host) below works only towards an ancestor.
    auto* form = new EditCallableInfoValue(
        callableInfo({{"count", CoreType::ctInt}}), [](std::optional<QString>) {}, CoreType::ctProc,
        nullptr);
    // The pointer turns null if the overlay is deleted meanwhile, and the closing step at the end
    // is then skipped.
    QPointer<ui_kit::ModalOverlay> overlay = ui_kit::OverlayDialog::open(&host, form, false);
    QApplication::processEvents();
    // Measured after the first layout has run, so that the comparison below shows growth caused by
    // the message alone.
    const int before = form->area()->height();
    form->run();
    // Handling events can post further ones, such as layout requests, so a second pass lets the
    // new sizes settle before they are measured.
    QApplication::processEvents();
    QApplication::processEvents();
    QLabel* message = form->message(0);
    EXPECT_EQ(message->text(), "Please enter a value!");
    EXPECT_GT(form->area()->height(), before);
    EXPECT_LE(form->area()->height(), EditCallableInfoValue::kListMaxHeight);
    // The label's rectangle is moved into viewport coordinates, so contains() demands that the
    // whole message is visible, not just part of it.
    const QRect inArea(message->mapTo(form->area()->viewport(), QPoint(0, 0)), message->size());
    EXPECT_TRUE(form->area()->viewport()->rect().contains(inArea)) << "the message is in view";
    const QRect inHost(form->mapTo(&host, QPoint(0, 0)), form->size());
    EXPECT_TRUE(host.rect().contains(inHost));
    EXPECT_GE(form->height(), form->minimumSizeHint().height()) << "the dialog was refitted";
    testing_support::grabWidgetToPng(host, "callable_form_message");
    if (overlay)
        overlay->finish(QVariant());
}

TEST(CallableArgumentsTest, ACallableWithoutArgumentsPassesTheEmptyText)
{
    std::vector<std::optional<QString>> results;
    EditCallableInfoValue form(
        callableInfo({}), [&](std::optional<QString> text) { results.push_back(std::move(text)); },
        CoreType::ctProc);
    form.findChild<QPushButton*>("callable_run")->click();
    ASSERT_EQ(results.size(), 1u);
    // Running without arguments gives an empty text, not nullopt, which stands for closing the
    // form.
    EXPECT_EQ(results[0], QString(""));

    EditCallableInfoValue single(
        callableInfo({{"name", CoreType::ctString}}),
        [&](std::optional<QString> text) { results.push_back(std::move(text)); }, CoreType::ctProc);
    single.field(0)->setText("q\"t");
    single.run();
    // A single argument goes out as bare JSON with its quote escaped, not as an array of one.
    EXPECT_EQ(results.back(), QString(R"("q\"t")"));
}

} // namespace
