// The edit dialogs over a scriptable device: what they write, when they close,
// what they answer and which notice they leave.

#include "dialog_window.h"
#include "quorvane_m/property_editing/callable_arguments.h"
#include "quorvane_m/property_editing/container_editors.h"
#include "quorvane_m/property_editing/property_list.h"
#include "quorvane_m/property_editing/value_editors.h"
#include "quorvane_m/shell/app_localizations.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>
#include <quorvane/testing/widget_grab.h>
#include <quorvanem/common/async.h>
#include <quorvanem/ui_kit/busy_overlay.h>
#include <quorvanem/ui_kit/modal_overlay.h>
#include <quorvanem/ui_kit/notice_host.h>

namespace {

using namespace property_editing;
using namespace std::chrono_literals;
using bridge::NodeProperty;
using connection::PropertyWriteFailed;
using connection::PropertyWriteOk;
using connection::PropertyWriteResult;

struct DialogCall
{
    QString kind;
    QString path;
    QString name;
    QString text;
};

// Answers every write and call as told, optionally only once let through.
struct ScriptedDevice
{
    std::vector<DialogCall> calls;
    PropertyWriteResult answer = PropertyWriteOk{true};
    bool raise = false;
    bool held = false;

    PropertyListServices services()
    {
        const auto call = [this](QString kind) {
            return [this, kind](QString path, QString name,
                                QString text) -> QCoro::Task<PropertyWriteResult> {
                calls.push_back({kind, path, name, text});
                while (held)
                    co_await QCoro::sleepFor(5ms);
                if (raise)
                    throw std::runtime_error("worker gone");
                // A copy: the task moves from what it is given.
                PropertyWriteResult copy = answer;
                co_return copy;
            };
        };
        PropertyListServices services;
        services.setProperty = call("set");
        services.runFunction = call("function");
        services.runProcedure = call("procedure");
        return services;
    }
};

NodeProperty shown(QString name, QString value, QString type,
                   std::optional<common::Json> unit = std::nullopt)
{
    return NodeProperty(std::move(name), std::move(value), std::move(type), false, {},
                        std::move(unit));
}

bridge::TreeNode channel()
{
    return bridge::TreeNode("/quorvanem/Dev/QV-1001/IO/AI3");
}

class EditDialogsTest : public property_editing::testing::DialogWindowTest
{
public:
    QString title()
    {
        auto* label = overlay() ? overlay()->findChild<QLabel*>("dialogTitle") : nullptr;
        return label ? label->text() : QString();
    }
    void clickIn(const char* name)
    {
        auto* button = inDialog<QPushButton>(name);
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }

    ScriptedDevice m_device;
};

TEST_F(EditDialogsTest, EachDialogWritesTheTextOfItsKind)
{
    const common::Json volt{{"symbol", "V"}};
    // Each case opens its dialog, edits and confirms; the table holds the text written.
    const auto typeAndOk = [](const char* field, const char* text) {
        return [field, text](EditDialogsTest& test) {
            auto* edit = test.inDialog<QLineEdit>(field);
            ASSERT_NE(edit, nullptr) << field;
            edit->setText(text);
            QTest::keyClick(edit, Qt::Key_Return);
        };
    };
    {
        const auto got =
            run(PropertyList::stringDialog(&m_window, shown("Label", "old", "string"), channel(),
                                           std::nullopt, m_device.services(),
                                           PropertyList::errorSnackBar(), {}),
                [&] { typeAndOk(editor_names::field, "say \"hi\"")(*this); });
        ASSERT_TRUE(got);
        EXPECT_EQ(got->first.value(), "say \"hi\"");
        EXPECT_FALSE(got->second) << "no auto-increment offered";
    }
    {
        const auto got =
            run(PropertyList::stringDialog(&m_window, shown("Label", "old", "string"), channel(),
                                           std::nullopt, m_device.services(),
                                           PropertyList::errorSnackBar(), {}),
                [&] { typeAndOk(editor_names::field, "")(*this); });
        ASSERT_TRUE(got);
    }
    {
        const auto got =
            run(PropertyList::floatDialog(&m_window, shown("Gain", "1.5", "float", volt), {},
                                          channel(), m_device.services(), QString("Filter"),
                                          PropertyList::errorSnackBar()),
                [&] {
                    EXPECT_EQ(title(), "Gain (V)");
                    typeAndOk(editor_names::field, "2")(*this);
                });
        ASSERT_TRUE(got);
        EXPECT_EQ(got->value(), 2.0);
    }
    {
        const auto got = run(PropertyList::intDialog(&m_window, shown("SampleRate", "1000", "int"),
                                                     channel(), std::nullopt, m_device.services(),
                                                     PropertyList::errorSnackBar(), {}),
                             [&] {
                                 EXPECT_EQ(title(), "Sample rate");
                                 typeAndOk(editor_names::field, "7")(*this);
                             });
        ASSERT_TRUE(got);
        EXPECT_EQ(got->value(), 7);
    }
    {
        const auto got = run(
            PropertyList::ratioDialog(
                &m_window, shown("Resolution", R"({"__type":"Ratio","num":1,"den":1000})", "ratio"),
                channel(), std::nullopt, m_device.services()),
            [&] { typeAndOk(editor_names::denominator, "3")(*this); });
        ASSERT_TRUE(got);
    }
    {
        const auto got =
            run(PropertyList::complexNumberDialog(
                    &m_window,
                    shown("Impedance", R"({"__type":"ComplexNumber","real":1.0,"imaginary":2.5})",
                          "complex"),
                    channel(), std::nullopt, m_device.services()),
                [&] { typeAndOk(editor_names::imaginary, "-1")(*this); });
        ASSERT_TRUE(got);
    }
    {
        const auto got =
            run(PropertyList::listDialog(
                    &m_window, shown("Labels", R"({"__type":"List","values":["a","b"]})", "list"),
                    channel(), std::nullopt, m_device.services()),
                [&] { typeAndOk("list_value_1", "c")(*this); });
        ASSERT_TRUE(got);
    }
    {
        const auto got =
            run(PropertyList::dictDialog(
                    &m_window,
                    shown("Limits", R"({"__type":"Dict","values":[{"key":"Low","value":-5.0}]})",
                          "dict"),
                    channel(), std::nullopt, m_device.services()),
                [&] { typeAndOk("dict_value_0", "-6")(*this); });
        ASSERT_TRUE(got);
    }
    {
        const auto got = run(
            PropertyList::structDialog(
                &m_window, shown("Position", R"({"__type":"Point","X":1.5,"Y":-0.5})", "struct"),
                channel(), std::nullopt, m_device.services()),
            [&] { typeAndOk("struct_value_Y", "0.25")(*this); });
        ASSERT_TRUE(got);
    }
    const std::vector<std::pair<QString, QString>> written = {
        {"Label", R"("say \"hi\"")"},
        {"Label", R"("")"},
        {"Filter.Gain", "2.0"},
        {"SampleRate", "7"},
        {"Resolution", R"({"__type":"Ratio","num":1,"den":3})"},
        {"Impedance", R"({"__type":"ComplexNumber","real":1.0,"imaginary":-1.0})"},
        {"Labels", R"({"__type":"List","values":["a","c"]})"},
        {"Limits", R"({"__type":"Dict","values":[{"key":"Low","value":-6.0}]})"},
        {"Position", R"({"__type":"Point","X":1.5,"Y":0.25})"},
    };
    ASSERT_EQ(m_device.calls.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(m_device.calls[i].kind, "set");
        EXPECT_EQ(m_device.calls[i].path, "Dev/QV-1001/IO/AI3");
        EXPECT_EQ(m_device.calls[i].name, written[i].first);
        EXPECT_EQ(m_device.calls[i].text, written[i].second) << written[i].first.toStdString();
    }
}

TEST_F(EditDialogsTest, OnlyTheDismissibleDialogsCloseOnATapOutside)
{
    const auto tapOutside = [this] {
        ASSERT_NE(overlay(), nullptr);
        EXPECT_TRUE(overlay()->content()->isVisible()) << "the card shows over the scrim";
        QTest::mouseClick(overlay(), Qt::LeftButton, {}, QPoint(5, 5));
    };
    const auto list =
        run(PropertyList::listDialog(&m_window,
                                     shown("Labels", R"({"__type":"List","values":["a"]})", "list"),
                                     channel(), std::nullopt, m_device.services()),
            tapOutside);
    EXPECT_FALSE(list);

    std::optional<std::optional<bridge::DaqInteger>> integer;
    common::runDetached(
        [](EditDialogsTest* test, auto& out) -> QCoro::Task<> {
            auto intDialogTask = PropertyList::intDialog(
                &test->m_window, shown("Count", "1", "int"), channel(), std::nullopt,
                test->m_device.services(), PropertyList::errorSnackBar(), {});
            out.emplace(co_await std::move(intDialogTask));
        }(this, integer),
        {});
    tapOutside();
    QTest::qWait(50);
    EXPECT_FALSE(integer) << "the integer dialog stays open";
    ASSERT_NE(overlay(), nullptr);
    EXPECT_FALSE(overlay()->isDismissible());
    clickIn(editor_names::cancel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return integer.has_value(); }, 20000));
    EXPECT_FALSE(*integer);
    EXPECT_TRUE(m_device.calls.empty()) << "neither wrote";
}

TEST_F(EditDialogsTest, CancelAfterEditsWritesNothing)
{
    const auto got = run(PropertyList::floatDialog(&m_window, shown("Gain", "1.5", "float"), {},
                                                   channel(), m_device.services(), std::nullopt,
                                                   PropertyList::errorSnackBar()),
                         [&] {
                             inDialog<QLineEdit>(editor_names::field)->setText("9");
                             clickIn(editor_names::cancel);
                         });
    EXPECT_FALSE(got);
    EXPECT_TRUE(m_device.calls.empty());
}

// A refused text leaves the dialog open with its message under the field, in
// sight: inside the field area the dialog fitted to its fields before, and
// inside the dialog.
struct MessageCase
{
    const char* what;
    std::function<QCoro::Task<>(QWidget*, PropertyListServices)> open;
    std::vector<std::pair<const char*, const char*>> typed;
    std::vector<std::pair<const char*, QString>> messages;
};

void PrintTo(const MessageCase& c, std::ostream* out)
{
    *out << c.what;
}

// The answer of any dialog, dropped.
template <typename T>
QCoro::Task<> dropped(QCoro::Task<T> task)
{
    co_await std::move(task);
}

std::vector<MessageCase> messageCases()
{
    using Texts = shell::AppLocalizations;
    QStringList many;
    for (int i = 0; i < 12; ++i)
        many << QString::number(i * 100);
    const bridge::TreeNode node = channel();
    return {
        {"float",
         [node](QWidget* w, PropertyListServices s) {
             return dropped(PropertyList::floatDialog(w, shown("Gain", "1.5", "float"), {}, node, s,
                                                      std::nullopt, PropertyList::errorSnackBar()));
         },
         {{editor_names::field, "abc"}},
         {{"editor_field_message", Texts::notAValidDouble}}},
        {"integer emptied",
         [node](QWidget* w, PropertyListServices s) {
             return dropped(PropertyList::intDialog(w, shown("SampleRate", "1000", "int"), node,
                                                    std::nullopt, s, PropertyList::errorSnackBar(),
                                                    {}));
         },
         {{editor_names::field, ""}},
         {{"editor_field_message", Texts::valueRequired}}},
        {"integer under its suggested values",
         [node, many](QWidget* w, PropertyListServices s) {
             return dropped(PropertyList::intDialog(w, shown("SampleRate", "1000", "int"), node,
                                                    std::nullopt, s, PropertyList::errorSnackBar(),
                                                    many));
         },
         {{editor_names::field, "x"}},
         {{"editor_field_message", Texts::notAValidInteger}}},
        {"range",
         [node](QWidget* w, PropertyListServices s) {
             shell::RangeModifiers volts;
             volts.rangeUnit = "V";
             volts.measurement = "Voltage";
             return dropped(PropertyList::rangeDialog(w, shown("Range", "10", "int"), volts, node,
                                                      std::nullopt, s));
         },
         {{editor_names::field, ""}},
         {{"editor_field_message", Texts::valueRequired}}},
        {"ratio",
         [node](QWidget* w, PropertyListServices s) {
             return dropped(PropertyList::ratioDialog(
                 w, shown("Resolution", R"({"__type":"Ratio","num":1,"den":1000})", "ratio"), node,
                 std::nullopt, s));
         },
         {{editor_names::numerator, ""}, {editor_names::denominator, "2.5"}},
         {{"ratio_numerator_message", Texts::valueRequired},
          {"ratio_denominator_message", Texts::notAValidInteger}}},
        {"complex",
         [node](QWidget* w, PropertyListServices s) {
             return dropped(PropertyList::complexNumberDialog(
                 w,
                 shown("Impedance", R"({"__type":"ComplexNumber","real":1.0,"imaginary":2.5})",
                       "complex"),
                 node, std::nullopt, s));
         },
         {{editor_names::imaginary, "abc"}},
         {{"complex_imaginary_message", Texts::notAValidNumber}}},
        {"list",
         [node](QWidget* w, PropertyListServices s) {
             return dropped(PropertyList::listDialog(
                 w, shown("Limits", R"({"__type":"List","values":[1.5,2.5]})", "list"), node,
                 std::nullopt, s));
         },
         {{"list_value_1", "abc"}},
         {{"list_value_1_message", Texts::notAValidFloat}}},
        {"dictionary",
         [node](QWidget* w, PropertyListServices s) {
             return dropped(PropertyList::dictDialog(
                 w,
                 shown("Limits",
                       R"({"__type":"Dict","values":[{"key":"Low","value":-5.0},)"
                       R"({"key":"High","value":5.0}]})",
                       "dict"),
                 node, std::nullopt, s));
         },
         {{"dict_key_1", "Low"}},
         {{"dict_key_0_message", Texts::duplicateKey},
          {"dict_key_1_message", Texts::duplicateKey}}},
        {"struct",
         [node](QWidget* w, PropertyListServices s) {
             return dropped(PropertyList::structDialog(
                 w, shown("Position", R"({"__type":"Point","X":1.5,"Y":-0.5})", "struct"), node,
                 std::nullopt, s));
         },
         {{"struct_value_Y", ""}},
         {{"struct_value_Y_message", Texts::valueRequired}}},
    };
}

class DialogMessages : public EditDialogsTest, public ::testing::WithParamInterface<MessageCase>
{};

TEST_P(DialogMessages, TheMessageShowsWholeInsideTheDialog)
{
    const auto& c = GetParam();
    bool closed = false;
    common::runDetached(
        [](QCoro::Task<> dialog, bool& closed) -> QCoro::Task<> {
            co_await std::move(dialog);
            closed = true;
        }(c.open(&m_window, m_device.services()), closed),
        {});
    ASSERT_TRUE(QTest::qWaitFor([this] { return overlay() != nullptr; }, 20000));
    for (const auto& [field, text] : c.typed) {
        auto* edit = inDialog<QLineEdit>(field);
        ASSERT_NE(edit, nullptr) << field;
        edit->setText(text);
    }
    QAbstractButton* ok = inDialog<QAbstractButton>(editor_names::ok);
    ASSERT_NE(ok, nullptr);
    ok->click();
    const auto cutOff = [&] {
        QStringList cut;
        for (const auto& [name, text] : c.messages) {
            auto* message = inDialog<QLabel>(name);
            if (!message || message->text() != text) {
                cut << QString(name) + " reads " + (message ? message->text() : "nothing");
                continue;
            }
            // Laid out under its field, which a layout still to come has not done.
            const QString fieldName =
                QString(name).chopped(int(strlen(editor_names::messageSuffix)));
            auto* field = inDialog<QLineEdit>(fieldName);
            if (!field || message->y() < field->geometry().bottom()) {
                cut << QString(name) + " not yet under its field";
                continue;
            }
            if (const QWidget* by = testing_support::clippingAncestor(*message))
                cut << QString(name) + " cut off by " + by->metaObject()->className() + ' ' +
                           by->objectName();
        }
        if (const QWidget* by = testing_support::clippingAncestor(*ok))
            cut << QString("OK cut off by ") + by->metaObject()->className() + ' ' +
                       by->objectName();
        return cut;
    };
    // The dialog lays itself out again after the message came.
    const bool whole = QTest::qWaitFor([&] { return cutOff().isEmpty(); }, 5000);
    EXPECT_TRUE(whole) << cutOff().join("; ").toStdString();
    EXPECT_TRUE(m_device.calls.empty());
    testing_support::grabWidgetToPng(m_window, QStringLiteral("edit_dialog_message_") +
                                                   QString(c.what).replace(' ', '_'));
    inDialog<QAbstractButton>(editor_names::cancel)->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, 20000));
}

INSTANTIATE_TEST_SUITE_P(Editors, DialogMessages, ::testing::ValuesIn(messageCases()),
                         [](const auto& info) {
                             std::string name = info.param.what;
                             std::ranges::replace(name, ' ', '_');
                             return name;
                         });

struct RejectionCase
{
    const char* name;
    PropertyWriteResult answer;
    bool raise;
    bool accepted;
};

TEST_F(EditDialogsTest, ARejectedWriteShowsTheDialogsNoticeAndAnswersNothing)
{
    const RejectionCase cases[] = {
        {"rejected", PropertyWriteFailed{"Device rejected the value", false, false}, false, false},
        {"timed out", PropertyWriteFailed{"Operation timed out", true, false}, false, false},
        {"same as default", PropertyWriteFailed{"value is the same as the default", false, true},
         false, true},
        {"raised", PropertyWriteOk{true}, true, false},
        {"ok without true", PropertyWriteOk{QVariant("done")}, false, false},
    };
    for (const auto& c : cases) {
        notices().hide();
        m_device.answer = c.answer;
        m_device.raise = c.raise;
        const auto got =
            run(PropertyList::intDialog(&m_window, shown("Count", "1", "int"), channel(),
                                        std::nullopt, m_device.services(),
                                        ErrorBar{"Error", ui_kit::NoticeColor::red}, {}),
                [&] { clickIn(editor_names::ok); });
        EXPECT_EQ(got.has_value(), c.accepted) << c.name;
        EXPECT_EQ(noticeText(), c.accepted ? QString() : QString("Error")) << c.name;
        EXPECT_EQ(overlay(), nullptr) << c.name << ": closed either way";
    }
    notices().hide();
    m_device.answer = PropertyWriteFailed{"Device rejected the value", false, false};
    m_device.raise = false;
    const auto list =
        run(PropertyList::listDialog(&m_window,
                                     shown("Labels", R"({"__type":"List","values":["a"]})", "list"),
                                     channel(), std::nullopt, m_device.services()),
            [&] { clickIn(editor_names::ok); });
    EXPECT_FALSE(list);
    EXPECT_EQ(noticeText(), "Error setting the property");
}

TEST_F(EditDialogsTest, ADialogClosedWhileItsWriteRunsDropsTheOutcome)
{
    m_device.held = true;
    m_device.answer = PropertyWriteFailed{"Device rejected the value", false, false};
    const auto got =
        run(PropertyList::ratioDialog(
                &m_window, shown("Resolution", R"({"__type":"Ratio","num":1,"den":2})", "ratio"),
                channel(), std::nullopt, m_device.services()),
            [&] {
                clickIn(editor_names::ok);
                ASSERT_EQ(m_device.calls.size(), 1u);
                auto* busy = overlay()->findChild<ui_kit::BusyOverlay*>();
                ASSERT_NE(busy, nullptr);
                EXPECT_TRUE(busy->isBusy()) << "the editor is covered while the write runs";
                testing_support::grabWidgetToPng(m_window, "edit_dialog_busy");
                // A tap outside the dismissible dialog closes it meanwhile.
                QTest::mouseClick(overlay(), Qt::LeftButton, {}, QPoint(5, 5));
            });
    EXPECT_FALSE(got);
    m_device.held = false;
    QTest::qWait(60);
    EXPECT_FALSE(notices().isShowing()) << "no notice for a closed dialog";
}

TEST_F(EditDialogsTest, TheEnumerationIsWrittenAtTheChoice)
{
    auto property =
        shown("Coupling", R"({"__type":"Enumeration","typeName":"Coupling","value":"AC"})", "enum");
    property.selectionValues =
        R"({"__type":"EnumerationType","enumerators":{"__type":"Dict","values":[{"key":"DC","value":0},{"key":"AC","value":1}]}})";
    const auto got = run(PropertyList::enumSelectionValuesDialog(&m_window, property, channel(),
                                                                 std::nullopt, m_device.services()),
                         [&] {
                             auto* dc = inDialog<QRadioButton>(QString(editor_names::choice) + "0");
                             ASSERT_NE(dc, nullptr);
                             dc->click();
                         });
    ASSERT_TRUE(got);
    EXPECT_EQ(got->value(), "DC");
    ASSERT_EQ(m_device.calls.size(), 1u);
    EXPECT_EQ(m_device.calls[0].text,
              R"({"__type":"Enumeration","typeName":"Coupling","value":"DC"})");

    const auto cancelled =
        run(PropertyList::enumSelectionValuesDialog(&m_window, property, channel(), std::nullopt,
                                                    m_device.services()),
            [&] { clickIn(editor_names::cancel); });
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(m_device.calls.size(), 1u);
}

const QString twoArguments =
    R"({"arguments":[{"name":"count","type":1},{"name":"loud","type":0}],"returnType":3,"const":false})";

TEST_F(EditDialogsTest, TheFunctionDialogClosesWithTheValueAndThenShowsIt)
{
    m_device.answer = PropertyWriteOk{QVariant(QString("7 loud"))};
    const auto got =
        run(PropertyList::funcDialog(&m_window, shown("Describe", twoArguments, "func"), channel(),
                                     QString("Tools"), m_device.services()),
            [&] {
                EXPECT_EQ(title(), "Describe");
                auto* form = inDialog<EditCallableInfoValue>();
                ASSERT_NE(form, nullptr);
                form->field(0)->setText("7");
                form->field(1)->setText("True");
                QTest::keyClick(form->field(1), Qt::Key_Return);
            });
    ASSERT_TRUE(got);
    EXPECT_EQ(got->toString(), "7 loud");
    ASSERT_EQ(m_device.calls.size(), 1u);
    EXPECT_EQ(m_device.calls[0].kind, "function");
    EXPECT_EQ(m_device.calls[0].name, "Tools.Describe");
    EXPECT_EQ(m_device.calls[0].text, "[7,true]");
    EXPECT_EQ(noticeText(), "Function result: 7 loud");

    notices().hide();
    m_device.answer = PropertyWriteFailed{"boom", false, false};
    const auto failed =
        run(PropertyList::funcDialog(&m_window, shown("Describe", twoArguments, "func"), channel(),
                                     std::nullopt, m_device.services()),
            [&] {
                auto* form = inDialog<EditCallableInfoValue>();
                form->field(0)->setText("1");
                form->field(1)->setText("false");
                form->run();
            });
    EXPECT_FALSE(failed);
    EXPECT_EQ(noticeText(), "Error executing function");
}

TEST_F(EditDialogsTest, TheProcedureDialogIsTitledWithTheFullNameAndReportsItself)
{
    const QString oneArgument =
        R"({"arguments":[{"name":"label","type":3}],"returnType":65535,"const":false})";
    struct Case
    {
        PropertyWriteResult answer;
        bool raise;
        const char* notice;
    };
    const Case cases[] = {
        {PropertyWriteOk{true}, false, "Procedure executed successfully"},
        {PropertyWriteFailed{"Device failed to run procedure", false, false}, false,
         "Error executing procedure"},
        {PropertyWriteOk{true}, true, "Error executing procedure: worker gone"},
    };
    for (const auto& c : cases) {
        notices().hide();
        m_device.answer = c.answer;
        m_device.raise = c.raise;
        std::optional<bool> done;
        common::runDetached(
            [](EditDialogsTest* test, QString value, std::optional<bool>& done) -> QCoro::Task<> {
                const QString prefix = "Settings";
                co_await PropertyList::procDialog(&test->m_window, shown("Reset", value, "proc"),
                                                  channel(), prefix, test->m_device.services());
                done = true;
            }(this, oneArgument, done),
            {});
        EXPECT_EQ(title(), shell::convertPascalCase("Settings.Reset"));
        auto* form = inDialog<EditCallableInfoValue>();
        ASSERT_NE(form, nullptr);
        form->field(0)->setText("mark");
        form->run();
        ASSERT_TRUE(QTest::qWaitFor([&] { return done.has_value(); }, 20000));
        EXPECT_EQ(noticeText(), QString(c.notice));
        EXPECT_EQ(m_device.calls.back().name, "Settings.Reset");
        EXPECT_EQ(m_device.calls.back().text, R"("mark")");
    }
}

} // namespace
