// The edit dialogs end to end: the real bridge, plug-in and simulated bench
// on its manual clock, QV-1001 connected, the dialogs' own widgets. What a
// dialog writes is read back from the device.

#include "dialog_window.h"
#include "quorvane_m/property_editing/callable_arguments.h"
#include "quorvane_m/property_editing/container_editors.h"
#include "quorvane_m/property_editing/property_list.h"
#include "quorvane_m/property_editing/value_editors.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <quorvane/testing/run_to_end.h>
#include <quorvane/testing/widget_grab.h>
#include <quorvane_m/connection/testing/connection_bench.h>
#include <quorvanem/common/async.h>
#include <quorvanem/common/number_text.h>
#include <quorvanem/common/utf8.h>
#include <quorvanem/ui_kit/modal_overlay.h>
#include <quorvanem/ui_kit/notice_host.h>
#include <quorvanem/ui_kit/property_list_tile.h>
#include <quorvanem/ui_kit/theme.h>

namespace property_editing {
namespace {

using namespace std::chrono_literals;

struct DialogRoadBench : connection::testing::ConnectionBench
{
    QString deviceId;

    DialogRoadBench()
    {
        if (!started)
            return;
        connection::ConnectToDeviceEvent event;
        event.connectionString = QStringLiteral("daq.nd://127.0.0.1:7420");
        run(connectBloc.add(event));
        if (connectBloc.isConnected() && devices.device() && devices.device()->id)
            deviceId = *devices.device()->id;
    }
    template <typename T>
    T run(QCoro::Task<T> task)
    {
        std::optional<T> out;
        EXPECT_TRUE(testing_support::runToEnd(
            [](QCoro::Task<T> task, std::optional<T>& out) -> QCoro::Task<> {
                out.emplace(co_await std::move(task));
            }(std::move(task), out),
            30s));
        return out.value_or(T{});
    }
    void run(QCoro::Task<> task) { EXPECT_TRUE(testing_support::runToEnd(std::move(task), 30s)); }
    bridge::TreeNode component(const QString& id) { return run(repository.getComponent(id)); }
};

DialogRoadBench*& dialogBenchSlot()
{
    static DialogRoadBench* bench = nullptr;
    return bench;
}

struct DialogRoadEnvironment : ::testing::Environment
{
    void TearDown() override
    {
        delete dialogBenchSlot();
        dialogBenchSlot() = nullptr;
    }
};

const auto* const g_dialogRoadEnvironment =
    ::testing::AddGlobalTestEnvironment(new DialogRoadEnvironment);

DialogRoadBench& dialogBench()
{
    if (!dialogBenchSlot())
        dialogBenchSlot() = new DialogRoadBench();
    return *dialogBenchSlot();
}

class EditDialogsRoadTest : public testing::DialogWindowTest
{
public:
    static void SetUpTestSuite() { ui_kit::applyDarkTheme(*qApp); }

    void SetUp() override
    {
        ASSERT_TRUE(dialogBench().started);
        ASSERT_FALSE(dialogBench().deviceId.isEmpty());
        DialogWindowTest::SetUp();
    }

    QString ai3() const { return dialogBench().deviceId + "/IO/AI3"; }
    // Read afresh; a read during the mirror's resync after a change may come
    // back without properties, so it is asked again for a while.
    bridge::NodeProperty property(const QString& componentId, const QString& name)
    {
        std::optional<bridge::NodeProperty> found;
        const bool read = QTest::qWaitFor(
            [&] {
                for (const auto& entry : dialogBench().component(componentId).properties)
                    if (entry.name == name)
                        found = entry;
                return found.has_value();
            },
            20000);
        if (!read)
            ADD_FAILURE() << "no property " << name.toStdString() << " in "
                          << componentId.toStdString();
        return found.value_or(bridge::NodeProperty());
    }
    PropertyListServices services()
    {
        return PropertyListServices::of(dialogBench().repository, dialogBench().devices);
    }
    void typeAndEnter(const QString& field, const QString& text)
    {
        auto* edit = inDialog<QLineEdit>(field);
        ASSERT_NE(edit, nullptr) << field.toStdString();
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    void restore(const QString& id, const QString& name, const QString& text)
    {
        dialogBench().run(dialogBench().repository.setProperty(devicePath(id), name, text));
    }
};

TEST_F(EditDialogsRoadTest, AQuotedTextAFloatAndAnIntegerAreWrittenAndReadBack)
{
    const auto module = property(ai3(), "ModuleName");
    const auto text =
        run(PropertyList::stringDialog(&m_window, module, dialogBench().component(ai3()),
                                       std::nullopt, services(), PropertyList::errorSnackBar(), {}),
            [&] { typeAndEnter(editor_names::field, "Bench \"Q\""); });
    ASSERT_TRUE(text);
    EXPECT_EQ(property(ai3(), "ModuleName").value, "Bench \"Q\"");

    // A float inside the object Filter, named through the prefix.
    const auto filter = property(ai3(), "Filter");
    const auto cutoff = filter.children.at(1);
    ASSERT_EQ(cutoff.name, "Cutoff");
    const auto number =
        run(PropertyList::floatDialog(&m_window, cutoff, {}, dialogBench().component(ai3()),
                                      services(), QString("Filter"), PropertyList::errorSnackBar()),
            [&] { typeAndEnter(editor_names::field, "2"); });
    ASSERT_TRUE(number);
    EXPECT_EQ(property(ai3(), "Filter").children.at(1).value, "2.0");

    const QString device = dialogBench().deviceId;
    const auto rate = property(device, "SampleRate");
    const auto integer =
        run(PropertyList::intDialog(&m_window, rate, dialogBench().component(device), std::nullopt,
                                    services(), PropertyList::errorSnackBar(), {}),
            [&] { typeAndEnter(editor_names::field, "7"); });
    ASSERT_TRUE(integer);
    EXPECT_EQ(property(device, "SampleRate").value, "7");
    EXPECT_FALSE(notices().isShowing());

    restore(ai3(), "ModuleName", "\"" + module.value + "\"");
    restore(ai3(), "Filter.Cutoff", cutoff.value);
    restore(device, "SampleRate", rate.value);
}

TEST_F(EditDialogsRoadTest, AnEnumerationChoiceIsWrittenAtOnce)
{
    const auto coupling = property(ai3(), "Coupling");
    const auto chosen =
        run(PropertyList::enumSelectionValuesDialog(
                &m_window, coupling, dialogBench().component(ai3()), std::nullopt, services()),
            [&] {
                auto* dc = inDialog<QRadioButton>(QString(editor_names::choice) + "0");
                ASSERT_NE(dc, nullptr);
                EXPECT_EQ(dc->text(), "DC");
                dc->click();
            });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->value(), "DC");
    const auto read = common::parseJson(common::encodeUtf8(property(ai3(), "Coupling").value));
    EXPECT_EQ(read["value"], "DC");
    restore(ai3(), "Coupling", coupling.value);
}

TEST_F(EditDialogsRoadTest, ListDictionaryAndStructEditsReadBackEqual)
{
    const auto component = dialogBench().component(ai3());
    const auto labels = property(ai3(), "Labels");
    const auto list =
        run(PropertyList::listDialog(&m_window, labels, component, std::nullopt, services()),
            [&] { typeAndEnter("list_value_1", "up"); });
    ASSERT_TRUE(list);
    const auto readList = bridge::DaqList::fromMap(
        common::parseJson(common::encodeUtf8(property(ai3(), "Labels").value)));
    EXPECT_TRUE(readList->equals(*list)) << property(ai3(), "Labels").value.toStdString();

    const auto limits = property(ai3(), "Limits");
    const auto dictionary =
        run(PropertyList::dictDialog(&m_window, limits, component, std::nullopt, services()),
            [&] { typeAndEnter("dict_value_1", "7.5"); });
    ASSERT_TRUE(dictionary);
    const auto readDictionary = bridge::DaqDictionary::fromMap(
        common::parseJson(common::encodeUtf8(property(ai3(), "Limits").value)));
    EXPECT_EQ(common::writeJson(readDictionary->toMap()), common::writeJson(dictionary->toMap()));
    EXPECT_EQ(
        common::writeJson(dictionary->toMap()),
        R"({"__type":"Dict","values":[{"key":"Low","value":-5.0},{"key":"High","value":7.5}]})");

    const auto position = property(ai3(), "Position");
    const auto structure = run(
        PropertyList::structDialog(&m_window, position, component, std::nullopt, services()), [&] {
            auto* editor = inDialog<EditStructProperty>();
            ASSERT_NE(editor, nullptr);
            auto* x = editor->valueField(editor->fieldRow("X"));
            ASSERT_NE(x, nullptr);
            x->setText("-2.25");
            QTest::keyClick(x, Qt::Key_Return);
        });
    ASSERT_TRUE(structure);
    const auto readStruct = bridge::DaqStruct::fromMap(
        common::parseJson(common::encodeUtf8(property(ai3(), "Position").value)));
    EXPECT_EQ(common::writeJson(readStruct->toMap()), common::writeJson(structure->toMap()));

    restore(ai3(), "Labels", labels.value);
    restore(ai3(), "Limits", limits.value);
    restore(ai3(), "Position", position.value);
}

TEST_F(EditDialogsRoadTest, AFunctionAndAProcedureWithArgumentsRunFromTheirDialogs)
{
    const auto component = dialogBench().component(ai3());
    const auto result =
        run(PropertyList::funcDialog(&m_window, property(ai3(), "Describe"), component,
                                     std::nullopt, services()),
            [&] {
                auto* form = inDialog<EditCallableInfoValue>();
                ASSERT_NE(form, nullptr);
                form->field(0)->setText("7");
                form->field(1)->setText("TRUE");
                testing_support::grabWidgetToPng(m_window, "edit_dialogs_function_road");
                QTest::keyClick(form->field(1), Qt::Key_Return);
            });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->toString(), "\"7 loud\"") << "the value as the device answered it";
    EXPECT_EQ(notices().text(), "Function result: 7 loud");

    notices().hide();
    bool done = false;
    common::runDetached(
        [](QWidget* screen, bridge::NodeProperty procedure, bridge::TreeNode node,
           PropertyListServices calls, bool& done) -> QCoro::Task<> {
            co_await PropertyList::procDialog(screen, procedure, node, std::nullopt, calls);
            done = true;
        }(&m_window, property(ai3(), "StoreMarker"), component, services(), done),
        {});
    auto* form = inDialog<EditCallableInfoValue>();
    ASSERT_NE(form, nullptr);
    form->field(0)->setText("lap");
    form->run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    EXPECT_EQ(notices().text(), "Procedure executed successfully");
}

TEST_F(EditDialogsRoadTest, AWriteRefusedOnALockedDeviceShowsTheNoticeAndAnswersNothing)
{
    DialogRoadBench& b = dialogBench();
    const auto rate = property(b.deviceId, "SampleRate");
    ASSERT_TRUE(b.run(b.repository.setDeviceLock(b.deviceId, true)));
    const auto integer =
        run(PropertyList::intDialog(&m_window, rate, b.component(b.deviceId), std::nullopt,
                                    services(), PropertyList::errorSnackBar(), {}),
            [&] { typeAndEnter(editor_names::field, "11"); });
    EXPECT_FALSE(integer);
    EXPECT_EQ(notices().text(), "Error setting the property");
    EXPECT_EQ(property(b.deviceId, "SampleRate").value, rate.value);
    ASSERT_TRUE(b.run(b.repository.setDeviceLock(b.deviceId, false)));
}

// The list's rows open the dialogs: a tap on a value row edits it, the
// accepted integer runs the refresh, a string's entry takes the new text, and
// a cancelled dialog changes nothing.
TEST_F(EditDialogsRoadTest, TappedListRowsOpenTheirDialogs)
{
    const QString device = dialogBench().deviceId;
    const auto rate = property(device, "SampleRate");
    const auto module = property(ai3(), "ModuleName");
    int refreshes = 0;
    const auto refresh = [&refreshes]() -> QCoro::Task<> {
        ++refreshes;
        co_return;
    };
    const auto tap = [](PropertyList& list, const QString& title) {
        for (auto* tile : list.findChildren<ui_kit::PropertyListTile*>()) {
            auto* label = qobject_cast<QLabel*>(tile->title());
            if (label && label->text() == title) {
                QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(5, 5));
                return true;
            }
        }
        return false;
    };
    const auto waitForField = [this] {
        return QTest::qWaitFor([this] { return inDialog<QLineEdit>(editor_names::field); }, 20000);
    };

    auto* deviceList = new PropertyList(dialogBench().component(device).properties,
                                        dialogBench().component(device), services(), false, {},
                                        refresh, &m_window);
    deviceList->resize(700, 600);
    deviceList->show();
    ASSERT_TRUE(tap(*deviceList, "Sample rate"));
    ASSERT_TRUE(waitForField());
    typeAndEnter(editor_names::field, "9");
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshes == 1; }, 20000));
    EXPECT_EQ(property(device, "SampleRate").value, "9");

    ASSERT_TRUE(tap(*deviceList, "Sample rate"));
    ASSERT_TRUE(waitForField());
    auto* cancel = inDialog<QPushButton>(editor_names::cancel);
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return overlay() == nullptr; }, 20000));
    QTest::qWait(50);
    EXPECT_EQ(refreshes, 1);
    delete deviceList;

    auto* channelList =
        new PropertyList(dialogBench().component(ai3()).properties, dialogBench().component(ai3()),
                         services(), false, {}, refresh, &m_window);
    channelList->resize(700, 600);
    channelList->show();
    ASSERT_TRUE(tap(*channelList, "Module name"));
    ASSERT_TRUE(waitForField());
    typeAndEnter(editor_names::field, "Rowed");
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshes == 2; }, 20000));
    const auto entry =
        std::find_if(channelList->properties().begin(), channelList->properties().end(),
                     [](const auto& p) { return p.name == "ModuleName"; });
    ASSERT_NE(entry, channelList->properties().end());
    EXPECT_EQ(entry->value, "Rowed");
    EXPECT_EQ(property(ai3(), "ModuleName").value, "Rowed");
    delete channelList;

    restore(device, "SampleRate", rate.value);
    restore(ai3(), "ModuleName", "\"" + module.value + "\"");
}

} // namespace
} // namespace property_editing
