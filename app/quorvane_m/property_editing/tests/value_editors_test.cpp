// The scalar value editors through their own widgets: field texts, messages,
// choice lists, suggested values, Enter, Cancel and the size limits.

#include "quorvane_m/property_editing/value_editors.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace property_editing;
using bridge::DaqFloat;
using bridge::DaqInteger;
using bridge::DaqList;
using bridge::DaqString;

// A shown window of a given size that the editors measure themselves by.
std::unique_ptr<QWidget> editorWindow(int width = 480, int height = 640)
{
    auto host = std::make_unique<QWidget>();
    host->resize(width, height);
    host->show();
    return host;
}

QString messageOf(const QWidget& editor, const char* field = editor_names::field)
{
    auto* label =
        editor.findChild<QLabel*>(QString(field) + QLatin1String(editor_names::messageSuffix));
    return label && !label->isHidden() ? label->text() : QString();
}

void typeInto(QWidget& editor, const QString& text, const char* field = editor_names::field)
{
    auto* edit = editor.findChild<QLineEdit*>(field);
    ASSERT_NE(edit, nullptr) << field;
    edit->setText(text);
}

void press(QWidget& editor, const char* button)
{
    auto* target = editor.findChild<QPushButton*>(button);
    ASSERT_NE(target, nullptr) << button;
    target->click();
}

std::shared_ptr<const DaqList> textList(std::initializer_list<const char*> items)
{
    std::vector<bridge::DaqTypePtr> values;
    for (const char* item : items)
        values.push_back(std::make_shared<const DaqString>(QString::fromUtf8(item)));
    return std::make_shared<const DaqList>(std::move(values));
}

struct FloatCase
{
    const char* typed;
    std::optional<double> confirmed;
    const char* message;
};

TEST(ValueEditorsTest, TheFloatFieldTakesACommaAndNamesEveryBadText)
{
    const FloatCase cases[] = {
        {"1,5", 1.5, ""},
        {"1,5,0", std::nullopt, "Not a valid double!"},
        {"abc", std::nullopt, "Not a valid double!"},
        {"", std::nullopt, "Please enter a value!"},
        {" 3 ", 3.0, ""},
        {"-2e3", -2000.0, ""},
        {"NaN", std::nullopt, ""},
    };
    auto host = editorWindow();
    for (const auto& c : cases) {
        int calls = 0;
        std::optional<DaqFloat> got;
        EditFloatProperty editor(
            DaqFloat(2.0, bridge::DaqUnit{"V"}), {},
            [&](std::optional<DaqFloat> value) {
                ++calls;
                got = std::move(value);
            },
            host.get());
        typeInto(editor, c.typed);
        press(editor, editor_names::ok);
        EXPECT_EQ(messageOf(editor), QString(c.message)) << c.typed;
        if (QString(c.typed) == "NaN") {
            ASSERT_TRUE(got);
            EXPECT_TRUE(std::isnan(got->value()));
            continue;
        }
        EXPECT_EQ(calls, c.confirmed ? 1 : 0) << c.typed;
        if (c.confirmed) {
            ASSERT_TRUE(got) << c.typed;
            EXPECT_EQ(got->value(), *c.confirmed) << c.typed;
            EXPECT_EQ(got->unit()->symbol, "V") << "the unit stays";
        }
    }
}

TEST(ValueEditorsTest, TheFieldsStartWithTheNumberTextSelectedAndFocused)
{
    auto host = editorWindow();
    const std::pair<double, const char*> floats[] = {{2.0, "2.0"}, {1e-7, "1e-7"}, {0.25, "0.25"}};
    for (const auto& [number, text] : floats) {
        EditFloatProperty editor(
            DaqFloat(number), {}, [](auto) {}, host.get());
        auto* field = editor.findChild<QLineEdit*>(editor_names::field);
        EXPECT_EQ(field->text(), text);
        EXPECT_EQ(field->selectedText(), text) << "typing replaces the whole text";
        EXPECT_EQ(host->focusWidget(), field);
    }
    EditIntProperty integer(
        DaqInteger(-42), [](auto) {}, {}, host.get());
    EXPECT_EQ(integer.findChild<QLineEdit*>(editor_names::field)->text(), "-42");
}

struct IntCase
{
    const char* typed;
    std::optional<std::int64_t> confirmed;
    const char* message;
};

TEST(ValueEditorsTest, TheIntegerFieldReadsDecimalAndHexadecimal)
{
    const IntCase cases[] = {
        {"7", 7, ""},
        {" -12 ", -12, ""},
        {"0x1F", 31, ""},
        {"1.5", std::nullopt, "Not a valid integer!"},
        {"abc", std::nullopt, "Not a valid integer!"},
        {"", std::nullopt, "Please enter a value!"},
    };
    auto host = editorWindow();
    for (const auto& c : cases) {
        std::optional<std::int64_t> got;
        EditIntProperty editor(
            DaqInteger(5),
            [&](std::optional<DaqInteger> value) {
                if (value)
                    got = value->value();
            },
            {}, host.get());
        typeInto(editor, c.typed);
        // Enter in the field is "OK".
        QTest::keyClick(editor.findChild<QLineEdit*>(editor_names::field), Qt::Key_Return);
        EXPECT_EQ(messageOf(editor), QString(c.message)) << c.typed;
        EXPECT_EQ(got, c.confirmed) << c.typed;
    }
}

TEST(ValueEditorsTest, CancelGivesNothingAfterEdits)
{
    auto host = editorWindow();
    int calls = 0;
    bool gotValue = true;
    EditIntProperty editor(
        DaqInteger(5),
        [&](std::optional<DaqInteger> value) {
            ++calls;
            gotValue = value.has_value();
        },
        {}, host.get());
    typeInto(editor, "99");
    press(editor, editor_names::cancel);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(gotValue);

    std::optional<DaqString> text = DaqString("x");
    bool flag = true;
    EditStringProperty strings(
        DaqString("a"),
        [&](std::optional<DaqString> value, bool increment) {
            text = std::move(value);
            flag = increment;
        },
        true, {}, host.get());
    typeInto(strings, "changed");
    press(strings, editor_names::cancel);
    EXPECT_FALSE(text);
    EXPECT_FALSE(flag) << "cancel passes a cleared flag";
}

TEST(ValueEditorsTest, TheStringEditorConfirmsEmptyTextAndItsAutoIncrementFlag)
{
    auto host = editorWindow();
    std::optional<DaqString> got;
    bool flag = false;
    EditStringProperty editor(
        DaqString("Bench", bridge::DaqUnit{"m"}),
        [&](std::optional<DaqString> value, bool increment) {
            got = std::move(value);
            flag = increment;
        },
        true, {}, host.get());
    auto* box = editor.findChild<QCheckBox*>(editor_names::autoIncrement);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isChecked()) << "the box is ticked when the editor opens";
    typeInto(editor, "");
    press(editor, editor_names::ok);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->value(), "");
    EXPECT_EQ(got->unit()->symbol, "m");
    EXPECT_TRUE(flag);
    // The label toggles the box too.
    press(editor, editor_names::autoIncrementLabel);
    press(editor, editor_names::ok);
    EXPECT_FALSE(flag);

    EditStringProperty plain(
        DaqString("a"), [](auto, bool) {}, false, {}, host.get());
    EXPECT_EQ(plain.findChild<QCheckBox*>(editor_names::autoIncrement), nullptr);
}

TEST(ValueEditorsTest, ChoiceListsReturnTheValueUnchangedOrTheChosenIndexOrKey)
{
    auto host = editorWindow();
    std::optional<DaqInteger> got;
    const auto record = [&](std::optional<DaqInteger> value) {
        got = std::move(value);
    };

    DaqInteger indexed(1, textList({"slow", "fast", "max"}), bridge::DaqUnit{"Hz"});
    EditIntProperty list(indexed, record, {"5"}, host.get());
    ASSERT_TRUE(list.isChoiceList());
    EXPECT_EQ(list.field(), nullptr);
    EXPECT_EQ(list.findChild<QPushButton*>(QString(editor_names::suggestion) + "0"), nullptr)
        << "no suggested values in choice-list mode";
    ASSERT_EQ(list.choices().size(), 3u);
    EXPECT_EQ(list.choices()[0]->text(), "slowHz");
    EXPECT_TRUE(list.choices()[1]->isChecked());
    press(list, editor_names::ok);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->value(), 1) << "OK without a choice: unchanged";
    list.choices()[2]->click();
    press(list, editor_names::ok);
    EXPECT_EQ(got->value(), 2);
    EXPECT_EQ(got->unit()->symbol, "Hz");

    bridge::DaqDictionary::Entries entries;
    entries.insert_or_assign(common::Json(10), std::make_shared<const DaqString>("ten"));
    entries.insert_or_assign(common::Json(20), std::make_shared<const DaqString>("twenty"));
    DaqInteger keyed(10, std::make_shared<const bridge::DaqDictionary>(std::move(entries)));
    EditIntProperty dictionary(keyed, record, {}, host.get());
    ASSERT_EQ(dictionary.choices().size(), 2u);
    EXPECT_EQ(dictionary.choices()[1]->text(), "twenty");
    dictionary.choices()[1]->click();
    press(dictionary, editor_names::ok);
    EXPECT_EQ(got->value(), 20) << "the chosen key";

    std::optional<DaqString> text;
    bool flag = true;
    EditStringProperty strings(
        DaqString("b", {}, textList({" a ", "b"})),
        [&](std::optional<DaqString> value, bool increment) {
            text = std::move(value);
            flag = increment;
        },
        true, {}, host.get());
    EXPECT_EQ(strings.findChild<QCheckBox*>(editor_names::autoIncrement), nullptr);
    EXPECT_TRUE(strings.choices()[1]->isChecked());
    strings.choices()[0]->click();
    press(strings, editor_names::ok);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->value(), "a") << "a list entry's text is trimmed";
    EXPECT_FALSE(flag);

    std::optional<DaqFloat> number;
    EditFloatProperty floats(
        DaqFloat(0.5, {}, textList({"0.5", " 2 ", "n/a"})), {},
        [&](std::optional<DaqFloat> value) { number = std::move(value); }, host.get());
    EXPECT_TRUE(floats.choices()[0]->isChecked());
    EXPECT_FALSE(floats.choices()[2]->isEnabled()) << "an entry without a number";
    floats.choices()[1]->click();
    press(floats, editor_names::ok);
    ASSERT_TRUE(number);
    EXPECT_EQ(number->value(), 2.0);
}

TEST(ValueEditorsTest, ASuggestedValueFillsTheFieldAndConfirmsWhenValid)
{
    auto host = editorWindow();
    std::vector<std::int64_t> integers;
    EditIntProperty editor(
        DaqInteger(5), [&](std::optional<DaqInteger> value) { integers.push_back(value->value()); },
        {" 12 ", "many"}, host.get());
    auto* first = editor.findChild<QPushButton*>(QString(editor_names::suggestion) + "0");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(), "12");
    first->click();
    EXPECT_EQ(integers, std::vector<std::int64_t>{12});
    editor.findChild<QPushButton*>(QString(editor_names::suggestion) + "1")->click();
    EXPECT_EQ(editor.field()->text(), "many") << "an invalid one only fills the field";
    EXPECT_EQ(integers.size(), 1u);

    std::vector<double> floats;
    EditFloatProperty numbers(
        DaqFloat(1.0), {"2,5", "0.75"},
        [&](std::optional<DaqFloat> value) { floats.push_back(value->value()); }, host.get());
    numbers.findChild<QPushButton*>(QString(editor_names::suggestion) + "0")->click();
    EXPECT_TRUE(floats.empty()) << "no comma replacement on this path";
    numbers.findChild<QPushButton*>(QString(editor_names::suggestion) + "1")->click();
    EXPECT_EQ(floats, std::vector<double>{0.75});

    QStringList texts;
    EditStringProperty strings(
        DaqString("a"), [&](std::optional<DaqString> value, bool) { texts << value->value(); },
        false, {"  left "}, host.get());
    strings.findChild<QPushButton*>(QString(editor_names::suggestion) + "0")->click();
    EXPECT_EQ(texts, QStringList{"left"});
}

TEST(ValueEditorsTest, RangeChoicesAreLabelledInTheMeasurementsUnit)
{
    shell::RangeModifiers volts;
    volts.rangeUnit = "V";
    volts.measurement = "Voltage";
    EXPECT_EQ(EditRangeProperty::choiceLabel("-10..10", volts), "-10..10 V");
    EXPECT_EQ(EditRangeProperty::choiceLabel("10 ", volts), shell::transformRange(volts, 10));
    EXPECT_EQ(EditRangeProperty::choiceLabel("auto", volts), "auto");

    shell::RangeModifiers bridgeRange;
    bridgeRange.rangeUnit = "mV";
    bridgeRange.measurement = "Bridge";
    bridgeRange.excitationValue = 5;
    bridgeRange.excitationUnit = "V";
    auto host = editorWindow();
    std::vector<bridge::DaqTypePtr> ranges{std::make_shared<const DaqInteger>(10),
                                           std::make_shared<const DaqString>("-10..10")};
    EditRangeProperty editor(
        DaqInteger(0, std::make_shared<const DaqList>(ranges)), [](auto) {}, bridgeRange,
        host.get());
    ASSERT_EQ(editor.choices().size(), 2u);
    EXPECT_EQ(editor.choices()[0]->text(), "2.0 mV/V");
    EXPECT_EQ(editor.choices()[1]->text(), "-10..10 mV");
}

struct RatioCase
{
    common::Json num;
    const char* typed;
    const char* message;
};

TEST(ValueEditorsTest, TheRatioDecidesOnceWhetherItsPartsAreIntegers)
{
    const RatioCase cases[] = {
        {common::Json(1), "2.5", "Not a valid integer!"},
        {common::Json(1.5), "2.5", ""},
        {common::Json(1.5), "1,5", "Not a valid double!"},
        {common::Json(1), "", "Please enter a value!"},
        {common::Json(1), "0x10", ""},
    };
    auto host = editorWindow();
    for (const auto& c : cases) {
        std::optional<bridge::DaqRatio> got;
        EditRatioProperty editor(
            bridge::DaqRatio(c.num, common::Json(1000), bridge::DaqUnit{"s"}),
            [&](std::optional<bridge::DaqRatio> value) { got = std::move(value); }, host.get());
        typeInto(editor, c.typed, editor_names::numerator);
        QTest::keyClick(editor.denominator(), Qt::Key_Return);
        EXPECT_EQ(messageOf(editor, editor_names::numerator), QString(c.message)) << c.typed;
        EXPECT_EQ(got.has_value(), QString(c.message).isEmpty()) << c.typed;
        if (got) {
            EXPECT_EQ(got->num().is_number_integer(), c.num.is_number_integer());
            EXPECT_EQ(got->den().is_number_integer(), c.num.is_number_integer());
            EXPECT_EQ(got->unit()->symbol, "s");
        }
    }
}

TEST(ValueEditorsTest, TheComplexEditorRefusesWhatIsNoNumber)
{
    auto host = editorWindow();
    std::optional<bridge::DaqComplexNumber> got;
    EditComplexNumberProperty editor(
        bridge::DaqComplexNumber(1.0, 2.5),
        [&](std::optional<bridge::DaqComplexNumber> value) { got = std::move(value); }, host.get());
    EXPECT_EQ(editor.realField()->text(), "1.0");
    EXPECT_EQ(editor.imaginaryField()->text(), "2.5");
    typeInto(editor, "1,5", editor_names::real);
    typeInto(editor, "", editor_names::imaginary);
    press(editor, editor_names::ok);
    EXPECT_EQ(messageOf(editor, editor_names::real), "Not a valid number!");
    EXPECT_EQ(messageOf(editor, editor_names::imaginary), "Please enter a value!");
    EXPECT_FALSE(got);
    typeInto(editor, "-3", editor_names::real);
    typeInto(editor, "4e2", editor_names::imaginary);
    QTest::keyClick(editor.imaginaryField(), Qt::Key_Return);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->real(), -3.0);
    EXPECT_EQ(got->imaginary(), 400.0);
}

TEST(ValueEditorsTest, AnEnumerationChoiceGoesToTheCallbackAtOnce)
{
    auto host = editorWindow();
    bridge::DaqEnumeration::Enumerators names;
    names.insert_or_assign(common::Json("DC"), common::Json(0));
    names.insert_or_assign(common::Json("AC"), common::Json(1));
    std::vector<QString> chosen;
    EditEnumProperty editor(
        bridge::DaqEnumeration(names, "AC", "Coupling"),
        [&](bridge::DaqEnumeration value) {
            chosen.push_back(value.value());
            EXPECT_EQ(value.typeName(), "Coupling");
            EXPECT_EQ(value.enumerators().size(), 2u);
        },
        host.get());
    ASSERT_EQ(editor.choices().size(), 2u);
    EXPECT_TRUE(editor.choices()[1]->isChecked());
    editor.choices()[0]->click();
    EXPECT_EQ(chosen, std::vector<QString>{"DC"});
    EXPECT_TRUE(editor.choices()[0]->isChecked());
}

TEST(ValueEditorsTest, TheFieldAreaIsBoundedByTheWindowHeight)
{
    for (const auto& [height, limit] : {std::pair{640, 180}, std::pair{400, 120}}) {
        auto host = editorWindow(480, height);
        EXPECT_EQ(editorFieldAreaLimit(host.get()), limit);
        QStringList many;
        for (int i = 0; i < 20; ++i)
            many << QString::number(i);
        EditIntProperty editor(
            DaqInteger(0), [](auto) {}, many, host.get());
        auto* area = editor.findChild<QScrollArea*>();
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->maximumHeight(), limit) << height;
    }
}

// The area was fitted to the field alone: it grows for the message and
// shrinks again once the message goes.
TEST(ValueEditorsTest, TheFieldAreaFollowsItsMessage)
{
    auto host = editorWindow();
    std::vector<std::optional<DaqInteger>> confirmed;
    auto* editor = new EditIntProperty(
        DaqInteger(5), [&](auto value) { confirmed.push_back(value); }, {}, host.get());
    editor->show();
    auto* area = editor->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    const int fitted = area->height();
    typeInto(*editor, "");
    press(*editor, editor_names::ok);
    EXPECT_EQ(messageOf(*editor), "Please enter a value!");
    EXPECT_GT(area->height(), fitted);
    EXPECT_GE(area->height(), area->widget()->sizeHint().height()) << "no scrolling for it";
    typeInto(*editor, "7");
    press(*editor, editor_names::ok);
    EXPECT_EQ(messageOf(*editor), "");
    EXPECT_EQ(area->height(), fitted);
    ASSERT_EQ(confirmed.size(), 1u);
    EXPECT_EQ(confirmed[0]->value(), 7);
}

} // namespace
