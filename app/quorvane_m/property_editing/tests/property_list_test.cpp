#include "property_rows.h"
#include "quorvane_m/property_editing/callable_result.h"
#include "quorvane_m/property_editing/property_list.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>
#include <quorvane/testing/widget_grab.h>
#include <quorvanem/ui_kit/collapsible_section.h>
#include <quorvanem/ui_kit/color_picker_dialog.h>
#include <quorvanem/ui_kit/notice_host.h>
#include <quorvanem/ui_kit/property_list_tile.h>

namespace {

using namespace property_editing;
using bridge::NodeProperty;
using connection::PropertyWriteFailed;
using connection::PropertyWriteOk;
using connection::PropertyWriteResult;

NodeProperty record(QString name, QString value, QString type, bool readOnly = false)
{
    return NodeProperty(std::move(name), std::move(value), std::move(type), readOnly, {}, {});
}

const QString plainFunction = R"({"arguments": [], "returnType": 3, "const": false})";
const QString constFunction = R"({"arguments": [], "returnType": 3, "const": true})";

// Opens once told to, so a test can act while a write is out.
class Gate : public QObject
{
    Q_OBJECT

public:
    bool shut = false;
    void open() { emit opened(); }

signals:
    void opened();
};

struct Call
{
    QString kind;
    QString path;
    QString name;
    QString value;
};

struct FakeDevice
{
    std::vector<Call> calls;
    PropertyWriteResult answer = PropertyWriteOk{true};
    bool raise = false;
    Gate gate;
    QString manufacturer = "Quorvane";
    int refreshes = 0;
    std::vector<std::pair<QString, NodeProperty>> replaced;

    PropertyListServices::Call call(QString kind)
    {
        return [this, kind](QString path, QString name,
                            QString value) -> QCoro::Task<PropertyWriteResult> {
            calls.push_back({kind, path, name, value});
            if (gate.shut)
                co_await qCoro(&gate, &Gate::opened);
            if (raise)
                throw std::runtime_error("Worker is gone");
            co_return answer;
        };
    }
    PropertyListServices services()
    {
        PropertyListServices s;
        s.setProperty = call("set");
        s.runFunction = call("function");
        s.runProcedure = call("procedure");
        s.currentDevice = [this] {
            connection::OpenDAQDevice device;
            device.deviceManufacturer = manufacturer;
            return std::optional(device);
        };
        return s;
    }
};

struct ListWindow
{
    QWidget window;
    FakeDevice device;
    QPointer<PropertyList> list;

    void show(std::vector<NodeProperty> properties, bool readOnly = false, int width = 640,
              QString localId = "Ch1")
    {
        window.resize(width, 700);
        auto* column = new QVBoxLayout(&window);
        bridge::TreeNode component("/root/Dev/IO/AI/Ch1");
        component.localId = localId;
        list = new PropertyList(
            std::move(properties), component, device.services(), readOnly,
            [this](const QString& name, const NodeProperty& p) {
                device.replaced.emplace_back(name, p);
            },
            [this]() -> QCoro::Task<> {
                ++device.refreshes;
                co_return;
            },
            &window);
        column->addWidget(list);
        column->addStretch();
        window.show();
        QCoreApplication::processEvents();
    }
    QString notice() { return ui_kit::NoticeHost::of(&window)->text(); }
    bool noticeShown() { return ui_kit::NoticeHost::of(&window)->isShowing(); }
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

struct SwitchCase
{
    const char* what;
    PropertyWriteResult answer;
    bool raise;
    bool kept;
    bool refreshed;
};

class SwitchWrite : public ::testing::TestWithParam<SwitchCase>
{};

TEST_P(SwitchWrite, KeepsOrRevertsByTheAcceptanceRule)
{
    const auto& c = GetParam();
    ListWindow w;
    w.device.answer = c.answer;
    w.device.raise = c.raise;
    w.device.gate.shut = true;
    w.show({record("Highpass", "false", "bool")});
    auto* button = w.window.findChild<detail::SwitchButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isChecked());
    button->click();
    EXPECT_TRUE(button->isChecked()) << "the new value shows at once";
    ASSERT_EQ(w.device.calls.size(), 1u);
    EXPECT_EQ(w.device.calls[0].path, "Dev/IO/AI/Ch1");
    EXPECT_EQ(w.device.calls[0].name, "Highpass");
    EXPECT_EQ(w.device.calls[0].value, "true");
    w.device.gate.open();
    w.settle();
    EXPECT_EQ(button->isChecked(), c.kept) << c.what;
    EXPECT_EQ(w.device.refreshes, c.refreshed ? 1 : 0) << c.what;
    EXPECT_EQ(w.noticeShown(), !c.kept) << c.what;
    if (!c.kept) {
        EXPECT_EQ(w.notice(), "Error setting the property");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwitchWrite,
    ::testing::Values(
        SwitchCase{"accepted", PropertyWriteOk{true}, false, true, true},
        SwitchCase{"same as default",
                   PropertyWriteFailed{"value is the same as the default", false, true}, false,
                   true, true},
        SwitchCase{"rejected", PropertyWriteFailed{"Device rejected the value", false, false},
                   false, false, false},
        SwitchCase{"timed out", PropertyWriteFailed{"Operation timed out", true, false}, false,
                   false, false},
        SwitchCase{"raised", PropertyWriteOk{true}, true, false, false}));

TEST(PropertyListRows, ARowGoneDuringItsWriteDropsTheOutcome)
{
    ListWindow w;
    w.device.gate.shut = true;
    w.device.answer = PropertyWriteFailed{"Device rejected the value", false, false};
    w.show({record("Highpass", "false", "bool")});
    w.window.findChild<detail::SwitchButton*>()->click();
    ASSERT_EQ(w.device.calls.size(), 1u);
    delete w.list;
    w.device.gate.open();
    w.settle();
    EXPECT_FALSE(w.noticeShown());
    EXPECT_EQ(w.device.refreshes, 0);
}

struct CallableCase
{
    const char* what;
    QString info;
    bool ownReadOnly;
    bool listReadOnly;
    bool runs;
};

class CallableRows : public ::testing::TestWithParam<CallableCase>
{};

TEST_P(CallableRows, AreDisabledOnlyInAReadOnlyListForANonConstCallable)
{
    const auto& c = GetParam();
    ListWindow w;
    w.device.answer = PropertyWriteOk{QString("42")};
    w.show({record("GetAnswer", c.info, "func", c.ownReadOnly)}, c.listReadOnly);
    auto* tile = w.window.findChild<ui_kit::PropertyListTile*>();
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->isEnabled(), c.runs) << c.what;
    QTest::mouseClick(tile, Qt::LeftButton);
    w.settle();
    EXPECT_EQ(w.device.calls.size(), c.runs ? 1u : 0u) << c.what;
    if (c.runs) {
        EXPECT_EQ(w.device.calls[0].kind, "function");
        EXPECT_EQ(w.device.calls[0].value, "");
        EXPECT_EQ(w.notice(), "Function result: 42");
        EXPECT_EQ(w.device.refreshes, 0) << "calls never refresh";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CallableRows,
                         ::testing::Values(CallableCase{"const in a read-only list", constFunction,
                                                        false, true, true},
                                           CallableCase{"non-const in a read-only list",
                                                        plainFunction, false, true, false},
                                           CallableCase{"own read-only flag in a writable list",
                                                        plainFunction, true, false, true}));

struct ProcedureCase
{
    PropertyWriteResult answer;
    bool raise;
    QString notice;
    ui_kit::NoticeColor color;
};

class ProcedureRows : public ::testing::TestWithParam<ProcedureCase>
{};

TEST_P(ProcedureRows, ReportTheOutcome)
{
    const auto& c = GetParam();
    ListWindow w;
    w.device.answer = c.answer;
    w.device.raise = c.raise;
    w.show({record("Reset", R"({"arguments": [], "returnType": 65535, "const": false})", "proc")});
    auto* icon = w.window.findChild<QLabel*>("propertyCallableIcon");
    EXPECT_EQ(icon->toolTip(), "Execute");
    QTest::mouseClick(w.window.findChild<ui_kit::PropertyListTile*>(), Qt::LeftButton);
    w.settle();
    ASSERT_EQ(w.device.calls.size(), 1u);
    EXPECT_EQ(w.device.calls[0].kind, "procedure");
    EXPECT_EQ(w.notice(), c.notice);
    EXPECT_EQ(ui_kit::NoticeHost::of(&w.window)->color(), c.color);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProcedureRows,
    ::testing::Values(ProcedureCase{PropertyWriteOk{true}, false, "Procedure executed successfully",
                                    ui_kit::NoticeColor::green},
                      ProcedureCase{PropertyWriteFailed{"Device failed to run procedure"}, false,
                                    "Error executing procedure", ui_kit::NoticeColor::red},
                      ProcedureCase{PropertyWriteOk{true}, true,
                                    "Error executing procedure: Worker is gone",
                                    ui_kit::NoticeColor::red}));

TEST(PropertyListRows, ACallableWithArgumentsOffersItsDialog)
{
    ListWindow w;
    w.show({record("Scale",
                   R"({"arguments": [{"name": "x", "type": 2}], "returnType": 2, "const": false})",
                   "func")});
    EXPECT_EQ(w.window.findChild<QLabel*>("propertyCallableIcon")->toolTip(), "Open dialog");
}

struct DividerCase
{
    const char* what;
    QString manufacturer;
    int dividers;
};

class TrailingDivider : public ::testing::TestWithParam<DividerCase>
{};

TEST_P(TrailingDivider, GoesWithASkippedLastProperty)
{
    const auto& c = GetParam();
    ListWindow w;
    w.device.manufacturer = c.manufacturer;
    auto configuration = record("Configuration", "", "object");
    configuration.children = {record("Name", "a", "string")};
    w.show({record("Rate", "5", "int"), record("Label", "x", "string"), configuration});
    EXPECT_EQ(w.list->findChildren<QFrame*>("propertyDivider", Qt::FindDirectChildrenOnly).size(),
              c.dividers)
        << c.what;
    EXPECT_EQ(w.list->findChildren<ui_kit::CollapsibleSection*>().size(),
              c.manufacturer == "Quorvane" ? 0 : 1)
        << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, TrailingDivider,
                         ::testing::Values(DividerCase{"the maker's device skips it", "Quorvane",
                                                       1},
                                           DividerCase{"another maker shows it", "Other", 2}));

TEST(PropertyListRows, NestedObjectsWriteUnderTheirDottedNameAndIndent)
{
    ListWindow w;
    auto inner = record("Filter", "", "object");
    inner.children = {record("Enabled", "false", "bool")};
    auto settings = record("Settings", "", "object");
    settings.children = {inner};
    w.show({settings});
    const auto lists = w.window.findChildren<PropertyList*>();
    ASSERT_EQ(lists.size(), 3);
    std::vector<std::pair<QString, int>> nesting;
    for (auto* list : lists)
        nesting.emplace_back(list->namePrefix(), list->indent());
    EXPECT_EQ(nesting, (std::vector<std::pair<QString, int>>{
                           {"", 0}, {"Settings", 20}, {"Settings.Filter", 30}}));
    for (auto* section : w.window.findChildren<ui_kit::CollapsibleSection*>())
        EXPECT_TRUE(section->isExpanded());
    w.window.findChild<detail::SwitchButton*>()->click();
    w.settle();
    ASSERT_EQ(w.device.calls.size(), 1u);
    EXPECT_EQ(w.device.calls[0].name, "Settings.Filter.Enabled");
}

QStringList tileTexts(QWidget& root)
{
    QStringList texts;
    for (auto* tile : root.findChildren<ui_kit::PropertyListTile*>()) {
        const auto* title = qobject_cast<QLabel*>(tile->title());
        const auto* value = qobject_cast<detail::ValueText*>(tile->value());
        texts << (title ? title->text() : QString()) + "=" +
                     (value ? value->fullText() : QString("-"));
    }
    return texts;
}

TEST(PropertyListRows, StructAndDictionarySections)
{
    ListWindow w;
    w.show({record("Point", R"({"__type": "Point", "xValue": 1.5, "Name": "p"})", "struct"),
            record("Broken", "{no", "struct"),
            record("Map", R"({"__type": "Dict", "values": [{"key": "k", "value": 2}]})", "dict"),
            record("Empty", R"({"__type": "Dict", "values": []})", "dict")});
    EXPECT_EQ(tileTexts(w.window),
              QStringList({"xValue=1.5", "Name=p", "Broken={no", "k=2", "Add=-"}))
        << "field names stay unconverted; an empty dictionary shows Add";
}

// A struct whose field "deep" holds lists nested until the value is `levels` deep.
QString structNesting(int levels)
{
    return R"({"__type": "Point", "xValue": 1.5, "deep": )" + QString(levels - 1, '[') +
           QString(levels - 1, ']') + "}";
}

TEST(PropertyListRows, ValuesNestedPastTheBoundShowAsTheyCame)
{
    const int bound = common::kMaxJsonNesting;
    for (const int levels : {bound - 1, bound, bound + 1, 100000}) {
        SCOPED_TRACE(levels);
        const bool readable = levels <= bound;
        const QString value = structNesting(levels);
        ListWindow w;
        w.show({record("Point", value, "struct")});
        const auto texts = tileTexts(w.window);
        ASSERT_EQ(texts.size(), readable ? 2 : 1);
        EXPECT_EQ(texts.front(), readable ? QString("xValue=1.5") : "Point=" + value);
        // A function that answers with the same text: read and shown
        // indented, or shown as it came.
        EXPECT_EQ(parseCallableResult(value).text == value, !readable);
    }
}

TEST(PropertyListRows, ValueTextsAlignRightOnlyAbove480)
{
    for (const int width : {480, 481}) {
        ListWindow w;
        w.show({record("SampleRate", "5", "int")}, false, width);
        auto* value = w.window.findChild<detail::ValueText*>();
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->fullText(), "5 ");
        EXPECT_EQ(bool(value->alignment() & Qt::AlignRight), width > 480) << width;
        EXPECT_EQ(w.window.findChild<QLabel*>("propertyName")->text(), "Sample rate");
    }
}

// A value over five lines ends the fifth with "…"; a word wider than the cell
// is broken, so its start shows.
TEST(PropertyListRows, ALongValueShowsFiveLinesTheLastCutWithAnEllipsis)
{
    ListWindow w;
    const QString word(90, 'X');
    w.show({record("Notes", word + QString(" lorem ipsum dolor").repeated(60), "string")}, false,
           800);
    w.settle();
    auto* value = w.window.findChild<detail::ValueText*>();
    ASSERT_NE(value, nullptr);
    const QStringList lines = value->text().split('\n');
    ASSERT_EQ(lines.size(), 5) << value->text().toStdString();
    EXPECT_TRUE(lines.front().startsWith("XXXX")) << "the long word from its start";
    EXPECT_TRUE(lines.back().endsWith(QChar(0x2026)));
    for (const QString& line : lines)
        EXPECT_LE(value->fontMetrics().horizontalAdvance(line), value->contentsRect().width());
    EXPECT_GE(value->height(), value->heightForWidth(value->width())) << "five lines in sight";
    testing_support::grabWidgetToPng(w.window, "property_list_five_lines");
}

struct ColorCase
{
    const char* what;
    QString value;
    bool change;
    PropertyWriteResult answer;
    QString written;
    QRgb shown;
};

class ColorRows : public ::testing::TestWithParam<ColorCase>
{};

TEST_P(ColorRows, WriteOnlyAfterChangeInTheFormTheValueHad)
{
    const auto& c = GetParam();
    ListWindow w;
    w.device.answer = c.answer;
    w.show({record("Color", c.value, "string")});
    auto* dot = w.window.findChild<detail::ColorDot*>();
    ASSERT_NE(dot, nullptr);
    const QRgb before = dot->color().rgba();
    QTest::mouseClick(w.window.findChild<ui_kit::PropertyListTile*>(), Qt::LeftButton);
    auto* panel = w.window.findChild<ui_kit::ColorPickerPanel*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->color().rgba(), before);
    QColor moved = QColor::fromRgba(0x4000FF00);
    panel->setColor(moved);
    EXPECT_EQ(dot->color().rgba(), moved.rgba()) << "the dot previews";
    w.window
        .findChild<QPushButton*>(c.change ? ui_kit::kColorPickerConfirmName
                                          : ui_kit::kColorPickerCancelName)
        ->click();
    w.settle();
    if (c.written.isEmpty()) {
        EXPECT_TRUE(w.device.calls.empty()) << c.what;
    } else {
        ASSERT_EQ(w.device.calls.size(), 1u) << c.what;
        EXPECT_EQ(w.device.calls[0].value, c.written) << c.what;
    }
    EXPECT_EQ(dot->color().rgba(), c.shown) << c.what;
    const bool accepted = !c.written.isEmpty() && writeAccepted(c.answer);
    EXPECT_EQ(w.device.replaced.size(), accepted ? 1u : 0u) << c.what;
    if (accepted) {
        EXPECT_EQ(w.device.replaced[0].second.value, c.written.mid(1, c.written.size() - 2));
        EXPECT_EQ(w.device.refreshes, 0);
    }
    EXPECT_EQ(w.noticeShown() && w.notice() == "Error setting the property",
              !c.written.isEmpty() && !accepted)
        << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColorRows,
    ::testing::Values(ColorCase{"cancel", "#80FF0000", false, PropertyWriteOk{true}, "",
                                0x80FF0000},
                      ColorCase{"eight digits stay eight", "#80FF0000", true, PropertyWriteOk{true},
                                "\"#4000FF00\"", 0x4000FF00},
                      ColorCase{"six digits stay six", "#3366CC", true, PropertyWriteOk{true},
                                "\"#00FF00\"", 0x4000FF00},
                      ColorCase{"a refusal puts the dot back", "#3366CC", true,
                                PropertyWriteFailed{"Device rejected the value", false, false},
                                "\"#00FF00\"", 0xFF3366CC}));

} // namespace

#include "property_list_test.moc"
