// The list, dictionary and struct editors through their own widgets, with
// the nested dialog opened over them.

#include "quorvane_m/property_editing/container_editors.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <quorvane/testing/widget_grab.h>
#include <quorvanem/ui_kit/modal_overlay.h>

namespace {

using namespace property_editing;
using bridge::DaqKind;

// A shown window to put the editors in. Nested dialogs are looked up among its children, and a
// widget inside it can only count as visible while the window itself is shown.
struct ContainerHost
{
    QWidget window;
    ContainerHost()
    {
        window.resize(640, 800);
        window.show();
    }
};

bridge::DaqTypePtr integer(std::int64_t value)
{
    return std::make_shared<const bridge::DaqInteger>(value);
}

bridge::DaqTypePtr text(const char* value)
{
    return std::make_shared<const bridge::DaqString>(QString::fromUtf8(value));
}

// Entries keep the order in which they are listed, which the row numbers in the tests depend on. A
// key listed twice would keep only its last value.
bridge::DaqDictionary
dictionaryOf(std::initializer_list<std::pair<common::Json, bridge::DaqTypePtr>> entries)
{
    bridge::DaqDictionary::Entries map;
    for (const auto& [key, value] : entries)
        map.insert_or_assign(key, value);
    return bridge::DaqDictionary(std::move(map));
}

// A missing chooser gives an empty list, so a comparison fails instead of reading through a null
// pointer.
QStringList chooserItems(const QComboBox* chooser)
{
    QStringList items;
    for (int i = 0; chooser && i < chooser->count(); ++i)
        items << chooser->itemText(i);
    return items;
}

// Searches for any kind of button, so it serves switches as well as push buttons. The failed
// assertion leaves only this helper; the calling test goes on. Events are processed afterwards so
// that work posted by the click is done before the next check.
void clickNamed(QWidget& editor, const QString& name)
{
    auto* button = editor.findChild<QAbstractButton*>(name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    button->click();
    QCoreApplication::processEvents();
}

TEST(ContainerEditorsTest, AnEmptyListOffersTheKindsUntilItHasARow)
{
    ContainerHost host;
    EditListProperty editor(
        bridge::DaqList({}), [](auto) {}, std::nullopt, &host.window);
    auto* chooser = editor.findChild<QComboBox*>(container_names::listElementType);
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->currentText(), "String");
    EXPECT_EQ(chooserItems(chooser), (QStringList{"Integer", "Float", "String", "Boolean"}));
    // The chosen kind decides the new row: an integer starts as "0". Once a row exists it fixes
    // the kind, and the chooser gives way to plain text in the header.
    chooser->setCurrentIndex(chooser->findText("Integer"));
    editor.addButton()->click();
    EXPECT_EQ(editor.elementTypeChooser(), nullptr) << "a kind is known now";
    EXPECT_EQ(editor.headerValueText(), "Integer");
    ASSERT_EQ(editor.rowCount(), 1);
    EXPECT_EQ(editor.valueField(0)->text(), "0");
    // Row widgets are named by a common prefix and the row number, here row 0.
    clickNamed(editor, QString(container_names::listDelete) + "0");
    EXPECT_EQ(editor.rowCount(), 0);
    ASSERT_NE(editor.elementTypeChooser(), nullptr) << "the chooser is back";
    EXPECT_EQ(editor.elementTypeChooser()->currentText(), "Integer") << "with the last kind";
}

// "Add" in a dialog: the card is laid out again around the longer list, and the new row
// takes the focus and is scrolled into view, however many rows came before it.
TEST(ContainerEditorsTest, AnAddedRowIsFocusedAndShownInsideTheDialog)
{
    ContainerHost host;
    // The kind is passed in because an empty list has no row to tell it, so "Add" gives integers
    // without a choice.
    auto* editor = new EditListProperty(
        bridge::DaqList({}), [](auto) {}, DaqKind::integer, nullptr);
    QPointer<ui_kit::ModalOverlay> overlay =
        ui_kit::OverlayDialog::open(&host.window, editor, false);
    QApplication::processEvents();
    const int firstHeight = editor->height();
    // The checks are repeated after each click, since a row may be in view while the list is short
    // and drop out of it once the list has to scroll. The trace names the row that failed.
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        editor->addButton()->click();
        // The second pass handles what the first one posted, such as layout requests, so focus,
        // scrolling and sizes have settled before they are checked.
        QApplication::processEvents();
        QApplication::processEvents();
        ASSERT_EQ(editor->rowCount(), i + 1);
        QLineEdit* field = editor->valueField(i);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(host.window.focusWidget(), field) << "the new row has the focus";
        // Climbs from the field through its parents to the nearest scroll area, and stops with
        // null if there is none.
        QScrollArea* area = nullptr;
        for (QWidget* up = field->parentWidget(); up && !area; up = up->parentWidget())
            area = qobject_cast<QScrollArea*>(up);
        ASSERT_NE(area, nullptr);
        // Both the row and the whole card are checked in the coordinates of what surrounds them:
        // the field within the viewport, the editor within the window.
        const QRect inArea(field->mapTo(area->viewport(), QPoint(0, 0)), field->size());
        EXPECT_TRUE(area->viewport()->rect().contains(inArea))
            << "and is in view: field at " << inArea.top() << ".." << inArea.bottom()
            << ", viewport " << area->viewport()->height() << ", scrolled "
            << area->verticalScrollBar()->value() << " of " << area->verticalScrollBar()->maximum();
        const QRect inWindow(editor->mapTo(&host.window, QPoint(0, 0)), editor->size());
        EXPECT_TRUE(host.window.rect().contains(inWindow)) << "the card stays on screen";
        EXPECT_GE(editor->height(), editor->minimumSizeHint().height()) << "laid out again";
    }
    EXPECT_GT(editor->height(), firstHeight) << "the card grew with its rows";
    testing_support::grabWidgetToPng(host.window, "container_list_added_rows");
    if (overlay)
        overlay->finish(QVariant());
}

TEST(ContainerEditorsTest, ListRowsAreCheckedByTheirKindAndComeBackInOrder)
{
    ContainerHost host;
    // Stays empty as long as the editor refuses to confirm, so it also shows that the callback was
    // not called.
    std::optional<bridge::DaqList> got;
    bridge::DaqList input(
        {std::make_shared<const bridge::DaqFloat>(1.5),
         std::make_shared<const bridge::DaqFloat>(2.0)},
        QString::fromLatin1(bridge::floatIntfId.data(), qsizetype(bridge::floatIntfId.size())));
    // The kind is not passed in, so the header takes it from the list, and 2.0 is shown with its
    // point.
    EditListProperty editor(
        input, [&](std::optional<bridge::DaqList> value) { got = value; }, std::nullopt,
        &host.window);
    EXPECT_EQ(editor.headerValueText(), "Float");
    EXPECT_EQ(editor.valueField(1)->text(), "2.0");
    editor.valueField(0)->setText("1,5");
    editor.valueField(1)->setText("");
    // Both rows are checked in one pass, so the first failure does not hide the second. "1,5" is
    // refused here although the arguments dialog accepts it.
    clickNamed(editor, editor_names::ok);
    EXPECT_FALSE(got);
    EXPECT_EQ(editor.valueMessage(0)->text(), "Not a valid float!") << "no decimal comma here";
    EXPECT_EQ(editor.valueMessage(1)->text(), "Please enter a value!");
    editor.valueField(0)->setText("-0.5");
    editor.valueField(1)->setText("3");
    // Return in a field confirms like the OK button. The typed "3" is stored as the float 3.0,
    // because the list's kind decides and not the look of the text.
    QTest::keyClick(editor.valueField(1), Qt::Key_Return);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->items().size(), 2u);
    // This form of writing carries the element interface ID, which shows that the edited list
    // still has the ID of the one passed in.
    EXPECT_EQ(common::writeJson(got->toSerializedMap()), R"({"__type":"List","itemIntfID":")" +
                                                             std::string(bridge::floatIntfId) +
                                                             R"(","values":[-0.5,3.0]})");
}

TEST(ContainerEditorsTest, AListOfStructsCannotGrow)
{
    ContainerHost host;
    bridge::DaqStruct::Values values;
    values.insert_or_assign("a", common::Json(1));
    bridge::DaqList input({std::make_shared<const bridge::DaqStruct>(
        "Point", std::nullopt, bridge::DaqTypePtr(), values)});
    // The one row already fixes the kind, so there is no chooser, and a struct is not among the
    // kinds that can be added, so there is no button either.
    EditListProperty editor(
        input, [](auto) {}, std::nullopt, &host.window);
    EXPECT_EQ(editor.addButton(), nullptr);
    EXPECT_EQ(editor.elementTypeChooser(), nullptr);
}

TEST(ContainerEditorsTest, AddTakesTheSmallestFreeIntegerKey)
{
    ContainerHost host;
    // The keys 0, 1 and 3 leave a gap: the first added key is 2, and with 0 to 3 taken the next is
    // 4. New rows go to the end whatever their key, so key 2 stands in row 3.
    EditDictionaryProperty editor(
        dictionaryOf({{common::Json(0), text("a")},
                      {common::Json(1), text("b")},
                      {common::Json(3), text("c")}}),
        [](auto) {}, std::nullopt, std::nullopt, &host.window);
    EXPECT_EQ(editor.keyTypeChooser(), nullptr);
    editor.addButton()->click();
    EXPECT_EQ(editor.keyField(3)->text(), "2");
    editor.addButton()->click();
    EXPECT_EQ(editor.keyField(4)->text(), "4");
    EXPECT_EQ(editor.valueField(4)->text(), "") << "a text value, as the first row's";
}

struct KeyCase
{
    const char* name;
    // Sets the kind by which both typed keys are checked.
    common::Json firstKey;
    const char* typedFirst;
    const char* typedSecond;
    // The message expected under each key; an empty text means none.
    const char* firstMessage;
    const char* secondMessage;
};

TEST(ContainerEditorsTest, KeysAreCheckedByTheirKindAndMustDiffer)
{
    // Keys are compared by the value read, not by their spelling: "1" and "01" are both the
    // integer 1, and "1" and "1.0" the same float. Both rows of a duplicate are marked. Strings
    // are compared exactly, so "K" and "k" may stand side by side.
    const KeyCase cases[] = {
        {"1 and 01 collide", common::Json(5), "1", "01", "Duplicate key!", "Duplicate key!"},
        {"bad integer", common::Json(5), "x", "2", "Not a valid integer!", ""},
        {"1 and 1.0 collide", common::Json(0.5), "1", "1.0", "Duplicate key!", "Duplicate key!"},
        {"bad float", common::Json(0.5), "1,5", "2", "Not a valid float!", ""},
        {"bad boolean", common::Json(true), "yes", "false", "Not a valid boolean!", ""},
        {"empty", common::Json("a"), "", "b", "Please enter a value!", ""},
        {"texts differ by case", common::Json("a"), "K", "k", "", ""},
    };
    for (const auto& c : cases) {
        ContainerHost host;
        std::optional<bridge::DaqDictionary> got;
        // The second key must be of the first one's kind but differ from it, or the dictionary
        // would start with one row instead of two. For example, 5 is paired with 6 and 0.5 with
        // 0.75.
        common::Json secondKey = c.firstKey.is_number_integer() ? common::Json(6)
                                 : c.firstKey.is_number_float() ? common::Json(0.75)
                                 : c.firstKey.is_boolean()      ? common::Json(false)
                                                                : common::Json("b");
        EditDictionaryProperty editor(
            dictionaryOf({{c.firstKey, text("x")}, {secondKey, text("y")}}),
            [&](std::optional<bridge::DaqDictionary> value) { got = value; }, std::nullopt,
            std::nullopt, &host.window);
        editor.keyField(0)->setText(c.typedFirst);
        editor.keyField(1)->setText(c.typedSecond);
        clickNamed(editor, editor_names::ok);
        // A hidden label counts as no message, whatever text it still holds.
        const auto message = [&](int row) {
            return editor.keyMessage(row)->isHidden() ? QString() : editor.keyMessage(row)->text();
        };
        EXPECT_EQ(message(0), QString(c.firstMessage)) << c.name;
        EXPECT_EQ(message(1), QString(c.secondMessage)) << c.name;
        // Each refused case has a message in its first row, so an empty first message is enough to
        // tell that the dictionary must be accepted.
        EXPECT_EQ(got.has_value(), QString(c.firstMessage).isEmpty()) << c.name;
    }
}

TEST(ContainerEditorsTest, ABooleanKeyInCapitalsIsStoredAsTrue)
{
    ContainerHost host;
    std::optional<bridge::DaqDictionary> got;
    EditDictionaryProperty editor(
        dictionaryOf({{common::Json(false), integer(1)}}),
        [&](std::optional<bridge::DaqDictionary> value) { got = value; }, std::nullopt,
        std::nullopt, &host.window);
    // The boolean is read regardless of case and stored as a real boolean, so it is written as
    // true without quotes. Integer values here also take hexadecimal: "0x10" becomes 16, which the
    // callable arguments refuse.
    editor.keyField(0)->setText("TRUE");
    editor.valueField(0)->setText("0x10");
    clickNamed(editor, editor_names::ok);
    ASSERT_TRUE(got);
    EXPECT_EQ(common::writeJson(got->toSerializedMap()),
              R"({"__type":"Dict","values":[{"key":true,"value":16}]})");
}

TEST(ContainerEditorsTest, AnEmptyDictionaryChoosesKeysAmongIntegerAndStringOnly)
{
    ContainerHost host;
    std::optional<bridge::DaqDictionary> got;
    // With no row and no kinds passed in, both kinds are open and each has its own chooser,
    // starting at String.
    EditDictionaryProperty editor(
        bridge::DaqDictionary({}), [&](std::optional<bridge::DaqDictionary> value) { got = value; },
        std::nullopt, std::nullopt, &host.window);
    EXPECT_EQ(chooserItems(editor.keyTypeChooser()), (QStringList{"Integer", "String"}));
    EXPECT_EQ(chooserItems(editor.valueTypeChooser()),
              (QStringList{"Integer", "Float", "String", "Boolean"}));
    EXPECT_EQ(editor.keyTypeChooser()->currentText(), "String");
    editor.addButton()->click();
    EXPECT_EQ(editor.keyField(0)->text(), "") << "a new text key starts empty";
    // Both the key and the value are empty here, but only the key is refused. After the key is
    // filled in, the same empty value is accepted and written as "".
    clickNamed(editor, editor_names::ok);
    EXPECT_FALSE(got);
    EXPECT_EQ(editor.keyMessage(0)->text(), "Please enter a value!");
    editor.keyField(0)->setText("gain");
    clickNamed(editor, editor_names::ok);
    ASSERT_TRUE(got);
    EXPECT_EQ(common::writeJson(got->toMap()),
              R"({"__type":"Dict","values":[{"key":"gain","value":""}]})");
}

// Finds the nested dialog's editor of a type, once it is open.
template <typename Editor>
Editor* nestedEditor(QWidget& window)
{
    // Finished overlays are skipped because a closed one may still be a child of the window.
    // Without this, a lookup could return an editor from a dialog that is already over. Null means
    // that no open dialog holds such an editor.
    for (auto* overlay : window.findChildren<ui_kit::ModalOverlay*>())
        if (!overlay->isFinished())
            if (auto* editor = overlay->findChild<Editor*>())
                return editor;
    return nullptr;
}

QString nestedTitle(QWidget& window)
{
    // Skips finished overlays for the same reason as the lookup above; the result is empty when no
    // open dialog has a title.
    for (auto* overlay : window.findChildren<ui_kit::ModalOverlay*>())
        if (!overlay->isFinished())
            if (auto* title = overlay->findChild<QLabel*>("dialogTitle"))
                return title->text();
    return {};
}

// A nested value is shown in a read-only field that opens its dialog on a click. The check guards
// against clicking a field that could be typed into directly.
void tapNested(QWidget& editor, const QString& name)
{
    auto* field = editor.findChild<QLineEdit*>(name);
    ASSERT_NE(field, nullptr) << name.toStdString();
    EXPECT_TRUE(field->isReadOnly());
    QTest::mouseClick(field, Qt::LeftButton);
}

TEST(ContainerEditorsTest, ARangeInADictionaryComesBackAsARangeWithItsIntegerLimits)
{
    ContainerHost host;
    std::optional<bridge::DaqDictionary> got;
    EditDictionaryProperty editor(
        dictionaryOf({{common::Json("span"), std::make_shared<const bridge::DaqRange>(
                                                 common::Json(-10), common::Json(10))}}),
        [&](std::optional<bridge::DaqDictionary> value) { got = value; }, std::nullopt,
        std::nullopt, &host.window);
    EXPECT_EQ(editor.addButton(), nullptr) << "a range is no kind to add";
    // The range is edited as a struct with the two rows "low" and "high", under the key as the
    // dialog's title. Rows are looked up by field name, so the test does not rely on their order.
    tapNested(editor, QString(container_names::dictNested) + "0");
    auto* inner = nestedEditor<EditStructProperty>(host.window);
    ASSERT_NE(inner, nullptr);
    EXPECT_TRUE(inner->isVisible());
    EXPECT_EQ(nestedTitle(host.window), "span");
    ASSERT_EQ(inner->rowCount(), 2);
    EXPECT_EQ(inner->valueField(inner->fieldRow("low"))->text(), "-10");
    inner->valueField(inner->fieldRow("high"))->setText("20");
    clickNamed(*inner, editor_names::ok);
    // The inner result must reach the outer row before the outer editor is confirmed, or the old
    // limit would be written.
    QCoreApplication::processEvents();
    clickNamed(editor, editor_names::ok);
    ASSERT_TRUE(got);
    // The edited value is still a range and not a plain struct, and both limits are still
    // integers, -10 and 20, without a decimal point.
    EXPECT_EQ(
        common::writeJson(got->toMap()),
        R"({"__type":"Dict","values":[{"key":"span","value":{"__type":"Range","low":-10,"high":20}}]})");
}

TEST(ContainerEditorsTest, ANestedDialogCancelledKeepsTheRow)
{
    ContainerHost host;
    std::vector<bridge::DaqTypePtr> lists;
    // Builds [0,1], [1,2] and [2,3], which all differ, so a result put into the wrong row would
    // show.
    for (int i = 0; i < 3; ++i)
        lists.push_back(bridge::DaqList::fromList(common::Json::array({i, i + 1})));
    std::optional<bridge::DaqList> got;
    EditListProperty editor(
        bridge::DaqList(lists), [&](std::optional<bridge::DaqList> value) { got = value; },
        std::nullopt, &host.window);
    tapNested(editor, QString(container_names::listNested) + "2");
    // An element of a list has no name, so its dialog is titled with its index in brackets.
    EXPECT_EQ(nestedTitle(host.window), "[2]");
    auto* inner = nestedEditor<EditListProperty>(host.window);
    ASSERT_NE(inner, nullptr);
    inner->valueField(0)->setText("99");
    // The typed 99 is dropped with the inner dialog, and the outer list is later written just as
    // it was passed in.
    clickNamed(*inner, editor_names::cancel);
    QCoreApplication::processEvents();
    EXPECT_EQ(nestedEditor<EditListProperty>(host.window), nullptr);
    // Confirming does not use up the editor. It is opened and confirmed again below, and the
    // second result replaces the first.
    clickNamed(editor, editor_names::ok);
    ASSERT_TRUE(got);
    EXPECT_EQ(common::writeJson(got->toMap()), "[[0,1],[1,2],[2,3]]");

    tapNested(editor, QString(container_names::listNested) + "0");
    // The pointer is looked up anew because the earlier one belongs to the dialog that was
    // cancelled.
    inner = nestedEditor<EditListProperty>(host.window);
    ASSERT_NE(inner, nullptr);
    inner->valueField(1)->setText("7");
    clickNamed(*inner, editor_names::ok);
    QCoreApplication::processEvents();
    EXPECT_EQ(editor.findChild<QLineEdit*>(QString(container_names::listNested) + "0")->text(),
              "0 ,7 ")
        << "a list shows its text form, integers with their unit blank";
    clickNamed(editor, editor_names::ok);
    // Only the element edited in the second dialog differs: 7 replaces 1 in the first list.
    EXPECT_EQ(common::writeJson(got->toMap()), "[[0,7],[1,2],[2,3]]");
    // Runs what is still pending from the closed dialogs while the host and the editor exist.
    testing_support::drainEvents();
}

TEST(ContainerEditorsTest, AStructKeepsWhatItCannotEdit)
{
    ContainerHost host;
    // The fields are put in an order that is not alphabetical, so the result below also shows that
    // the order is kept.
    bridge::DaqDictionary::Entries fields;
    fields.insert_or_assign(common::Json("Gain"), std::make_shared<const bridge::DaqFloat>(1.5));
    bridge::DaqEnumeration::Enumerators names;
    names.insert_or_assign(common::Json("DC"), common::Json(0));
    fields.insert_or_assign(
        common::Json("Coupling"),
        std::make_shared<const bridge::DaqEnumeration>(names, "DC", "Coupling"));
    fields.insert_or_assign(common::Json("On"), bridge::DaqBoolean::make(false));
    // The fields are held in a dictionary with interface IDs of its own, besides the plain values
    // that the second struct uses. The IDs are there to see whether they survive the editing.
    bridge::DaqStruct typed("Settings", QStringLiteral("Settings"),
                            std::make_shared<const bridge::DaqDictionary>(
                                std::move(fields), QString("{key}"), QString("{value}")),
                            {});
    std::optional<bridge::DaqStruct> got;
    EditStructProperty editor(
        typed, [&](std::optional<bridge::DaqStruct> value) { got = value; }, &host.window);
    // An enumeration appears as read-only text made of its type name and value, and must come back
    // unchanged.
    auto* coupling = editor.valueField(editor.fieldRow("Coupling"));
    ASSERT_NE(coupling, nullptr);
    EXPECT_TRUE(coupling->isReadOnly());
    EXPECT_EQ(coupling->text(), "Coupling.DC");
    // A boolean has no line edit, so its field is null and the row is changed through a switch
    // named after the field. One click turns false into true.
    EXPECT_EQ(editor.valueField(editor.fieldRow("On")), nullptr) << "a switch";
    clickNamed(editor, QString(container_names::rowSwitch) + "On");
    editor.valueField(editor.fieldRow("Gain"))->setText("2");
    clickNamed(editor, editor_names::ok);
    ASSERT_TRUE(got);
    // "2" is written as 2.0 because "Gain" was a float. The enumeration keeps its place between
    // the two edited fields.
    EXPECT_EQ(common::writeJson(got->toMap()),
              R"({"__type":"Settings","typeName":"Settings","fields":{"__type":"Dict","values":[)"
              R"({"key":"Gain","value":2.0},{"key":"Coupling","value":{"__type":"Enumeration",)"
              R"("typeName":"Coupling","value":"DC"}},{"key":"On","value":true}]}})");
    // The interface ID does not show in the written text, so it is read from the dictionary
    // itself.
    const auto dictionary = bridge::daqCast<bridge::DaqDictionary>(got->fields());
    EXPECT_EQ(dictionary->keyIntfId(), QString("{key}"));

    bridge::DaqStruct::Values plain;
    plain.insert_or_assign("count", common::Json(3));
    plain.insert_or_assign("label", common::Json("x"));
    plain.insert_or_assign("tags", common::Json::array({1, 2}));
    // With neither a type name nor a field dictionary, the kind of each row follows from its plain
    // value: 3 makes "count" an integer, and the array can only be shown.
    EditStructProperty untyped(
        bridge::DaqStruct("Thing", std::nullopt, {}, plain),
        [&](std::optional<bridge::DaqStruct> value) { got = value; }, &host.window);
    EXPECT_TRUE(untyped.valueField(untyped.fieldRow("tags"))->isReadOnly());
    EXPECT_EQ(untyped.valueField(untyped.fieldRow("tags"))->text(), "[1, 2]");
    untyped.valueField(untyped.fieldRow("count"))->setText("x");
    clickNamed(untyped, editor_names::ok);
    // "count" was inserted first, so its message is in row 0.
    EXPECT_EQ(untyped.valueMessage(0)->text(), "Not a valid integer!");
    untyped.valueField(untyped.fieldRow("count"))->setText("4");
    // An empty text is a valid value for a string field, unlike an empty dictionary key, so the
    // struct is accepted.
    untyped.valueField(untyped.fieldRow("label"))->setText("");
    clickNamed(untyped, editor_names::ok);
    // The number stays a number, and the array that could not be edited is carried over as it was.
    EXPECT_EQ(common::writeJson(got->toMap()),
              R"({"__type":"Thing","count":4,"label":"","tags":[1,2]})");
}

} // namespace
