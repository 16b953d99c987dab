// The component views' rules over hand-made components: the sections per
// kind, the banner, the read-only rules, the live value slots, the catalogue
// reload latch, the scope's labels and the signal list's rows and diffs.

#include "views_bench.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <quorvane_m/component/component_cubit.h>
#include <quorvane_m/component_views/fb_signal_list.h>
#include <quorvane_m/component_views/output_signal_scope.h>
#include <quorvanem/bridge/fetch_data.h>
#include <quorvanem/ui_kit/theme.h>

namespace component_views {
namespace {

using testing::bench;

// Builds small component trees and signal entries by hand, then checks the views against tables of
// expected results. Pure helpers are called directly. Whole views go through HandView, which feeds
// a tree to a ComponentCubit, runs it to completion on the shared bench and only then draws. The
// bench's signal store is what tells a known signal from a missing one, so the order in which a
// test fills, clears and redraws is part of the check. Registering the environment in a static
// initialiser gets it in place before the tests run, and GoogleTest owns the object from then on.
const auto* const g_viewsEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing::ViewsBenchEnvironment);

// Derives the ids from the path: "/quorvanem/Dev/QV/FB/stat" gets the localId "stat", and the same
// text as its name unless one is passed.
bridge::TreeNode node(QString globalId, QString interfaceType, QString name = {})
{
    bridge::TreeNode made(std::move(globalId));
    made.interfaceType = std::move(interfaceType);
    // Reads made.globalId, not the parameter, which was moved from two lines above.
    made.name = name.isEmpty() ? made.globalId.section(QLatin1Char('/'), -1) : name;
    made.localId = made.globalId.section(QLatin1Char('/'), -1);
    return made;
}

// The value is the text "1" whatever the type, so a test can tell properties apart by name and
// type alone.
bridge::NodeProperty property(QString name, QString type = QStringLiteral("int"))
{
    return bridge::NodeProperty(std::move(name), QStringLiteral("1"), std::move(type), false, {},
                                std::nullopt);
}

// Makes a dictionary with the single key "ComponentStatus". The enumeration carries its value
// without a list of enumerators, so even a made-up status such as "Unknown" can be built.
std::shared_ptr<const bridge::DaqDictionary> statuses(const QString& value)
{
    bridge::DaqDictionary::Entries entries;
    entries.emplace(
        common::Json("ComponentStatus"),
        std::make_shared<bridge::DaqEnumeration>(bridge::DaqEnumeration::Enumerators{}, value,
                                                 QStringLiteral("ComponentStatusType")));
    return std::make_shared<bridge::DaqDictionary>(std::move(entries));
}

// Uses the same key as statuses(), which is how a message is paired with its status.
std::shared_ptr<const bridge::DaqDictionary> messages(const QString& text)
{
    bridge::DaqDictionary::Entries entries;
    entries.emplace(common::Json("ComponentStatus"), std::make_shared<bridge::DaqString>(text));
    return std::make_shared<bridge::DaqDictionary>(std::move(entries));
}

// Ids here are written without the leading "/quorvanem/" that tree nodes carry. The defaults
// describe a signal that can be scoped; passing delta 0 makes one that cannot.
common::SignalInfo signalInfo(std::string id, std::string name, std::int64_t delta = 1,
                              std::int64_t dimensions = 0)
{
    common::SignalInfo info;
    info.id = std::move(id);
    info.name = std::move(name);
    info.unit = "V";
    info.color = 0xFF00FF00;
    info.delta = delta;
    info.dimensionCount = dimensions;
    return info;
}

// A view over a state holder that reads `shown` each time.
struct HandView
{
    // Shared with the fetch function inside the cubit. Write through the pointer to change what
    // the cubit reads next; pointing it at another node would leave the cubit on the old one. It
    // must stay declared before the cubit, whose initialiser uses it.
    std::shared_ptr<bridge::TreeNode> shown;
    component::ComponentCubit cubit;
    // Empty unless a test fills it, which has to happen before the draw that should see it.
    bridge::DaqFunctionBlockTypeList types;
    std::unique_ptr<GenericComponentView> view;

    explicit HandView(bridge::TreeNode component)
        : shown(std::make_shared<bridge::TreeNode>(std::move(component))),
          cubit([shown = shown](QString) -> QCoro::Task<bridge::TreeNode> { co_return *shown; },
                bench().repository.facade(), shown->globalId, bench().clock)
    {
        // The first read has to finish here so that the cubit holds a component before draw()
        // builds a view on it.
        EXPECT_TRUE(bench().run(cubit.get()));
    }
    // The view is built on the cubit, so it goes first. Left to the automatic member destruction
    // it would still be alive while the cubit closes.
    ~HandView()
    {
        view.reset();
        cubit.close();
    }

    // The first call creates and shows the view; later calls push new inputs into the same one.
    // References from earlier draws therefore stay valid, and counters such as signalRefreshes()
    // add up across draws. Leaving out the details argument passes null, even if an earlier draw
    // had a widget.
    GenericComponentView& draw(bool disconnected = false, bool readOnly = false,
                               QWidget* details = nullptr)
    {
        const component::ComponentBodyInputs inputs{component::FunctionBlockType::generic,
                                                    cubit,
                                                    disconnected,
                                                    readOnly,
                                                    shown->globalId,
                                                    types,
                                                    details};
        if (!view) {
            view = std::make_unique<GenericComponentView>(bench().deps(), inputs);
            view->resize(800, 700);
            view->show();
        } else {
            view->setInputs(inputs);
        }
        return *view;
    }
    // Replaces the node's content and makes the cubit read it again. The view is not given new
    // inputs here, so tests follow up with draw(). The cubit keeps the id it was built with, so
    // the new component should have the same one.
    void reread(bridge::TreeNode component)
    {
        *shown = std::move(component);
        EXPECT_TRUE(bench().run(cubit.getComponent()));
    }
};

class ComponentViewsTest : public testing::ViewsTest
{};

TEST(ScopeLabelsTest, FormatsValuesIdsAndWindows)
{
    // The cases pin the bands: 0 and 0.5 get six decimals, 2.5 and 3.14159 four, 150 two, while
    // 0.00005 and 100000 go to exponent form. Zero must not fall into the band for tiny values,
    // 100000 itself is already past the upper edge, and the sign does not change the band.
    const std::vector<std::pair<double, QString>> cases{
        {150, "150.00"},       {3.14159, "3.1416"}, {0.5, "0.500000"},
        {0, "0.000000"},       {123456, "1.23e+5"}, {0.00005, "5.00e-5"},
        {-123456, "-1.23e+5"}, {100000, "1.00e+5"}, {-2.5, "-2.5000"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(formatY(value), text) << value;

    // The component id keeps its leading slash and the signal id has none; they are joined by an
    // underscore.
    EXPECT_EQ(scopeWidgetId("/quorvanem/Dev/A1/FB/fb1", "Dev/A1/FB/fb1/Sig/out"),
              "config_scope_/quorvanem/Dev/A1/FB/fb1_Dev/A1/FB/fb1/Sig/out");
    // Live values follow their own format, with five decimals here where formatY gives 2.5 only
    // four.
    EXPECT_EQ(latestValueText(
                  {QStringLiteral("V"), QVariant(1.5), bridge::LatestSignalValueType::floating}),
              "1.50000 V");
    EXPECT_EQ(latestValueText({QStringLiteral("V"), QVariant(QStringLiteral("Used by a Reader")),
                               bridge::LatestSignalValueType::string}),
              "Used by a Reader");
    // Without a unit there must be no trailing space either.
    EXPECT_EQ(
        latestValueText({std::nullopt, QVariant(2.0), bridge::LatestSignalValueType::floating}),
        "2.00000");
    EXPECT_EQ(scopeWindows().front().first, "0.1s");
    // Spans are in microseconds: 10 s is 10,000,000.
    EXPECT_EQ(scopeWindowSpan("10s"), 10000000);
}

TEST_F(ComponentViewsTest, SectionsFollowTheKindOfComponent)
{
    // The root has the same interface type as an ordinary device, plus a property and a function
    // block, and still its expected plan is empty.
    auto root = node("/quorvanem", "IDevice");
    root.properties = {property("UserName", "string")};
    root.children = {node("/quorvanem/FB/fb", "IFunctionBlock")};
    auto device = node("/quorvanem/Dev/QV", "IDevice");
    device.properties = {property("Rate")};
    device.children = {node("/quorvanem/Dev/QV/FB/fb", "IFunctionBlock")};
    auto channel = node("/quorvanem/Dev/QV/IO/AI/AI0", "IChannel");
    channel.properties = {property("Range")};
    channel.outputSignals = {node("/quorvanem/Dev/QV/IO/AI/AI0/Sig/AI0", "ISignal")};
    auto block = node("/quorvanem/Dev/QV/FB/stat", "IFunctionBlock");
    block.inputPorts = {node("/quorvanem/Dev/QV/FB/stat/IP/in", "IInputPort")};

    struct Case
    {
        const char* what;
        // Holds a reference, so the nodes above must outlive the table.
        const bridge::TreeNode& component;
        bool offered;
        detail::SectionPlan plan;
    };
    // The flags have no names here, but the cases show their positions: the first goes with an
    // input port, the third with properties, the fourth with offered types, the fifth with output
    // signals, and the sixth is set for everything but the root.
    const std::vector<Case> cases{
        {"root", root, true, {false, false, false, false, false, false}},
        {"device", device, true, {false, false, true, false, false, true}},
        {"channel with offered types", channel, true, {false, false, true, true, true, true}},
        {"channel without", channel, false, {false, false, true, false, true, true}},
        {"block with a port", block, false, {true, false, false, false, false, true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detail::planSections(c.component, false, c.offered, true), c.plan) << c.what;

    // A block in a folder in a folder is listed in place; a channel is not.
    auto folder = node("/quorvanem/Dev/QV/FB", "IFolder");
    // The search is expected to go depth first in child order, so "deep" from the nested folder
    // lands between "first" and "last". Both channels, the one beside the folder and the one
    // inside it, stay out.
    auto inner = node("/quorvanem/Dev/QV/FB/sub", "IFolder");
    inner.children = {node("/quorvanem/Dev/QV/FB/sub/deep", "IFunctionBlock")};
    folder.children = {node("/quorvanem/Dev/QV/FB/first", "IFunctionBlock"), inner,
                       node("/quorvanem/Dev/QV/FB/ch", "IChannel"),
                       node("/quorvanem/Dev/QV/FB/last", "IFunctionBlock")};
    auto holder = node("/quorvanem/Dev/QV/IO/AI/AI1", "IChannel");
    holder.children = {node("/quorvanem/Dev/QV/IO/AI/AI1/x", "IChannel"), folder};
    QStringList names;
    for (const auto& found : detail::directFunctionBlocks(holder))
        names << found.name;
    EXPECT_EQ(names, QStringList({"first", "deep", "last"}));

    // The configuration test needs a device of the maker and the object property.
    auto configured = device;
    // Starts from a device that meets every condition; each refusal below then breaks one of them:
    // another manufacturer, no such property, no connected device, and the root.
    configured.properties.push_back(property("Configuration", "object"));
    connection::OpenDAQDevice maker;
    maker.deviceManufacturer = QStringLiteral("Quorvane");
    connection::OpenDAQDevice other;
    other.deviceManufacturer = QStringLiteral("Other");
    EXPECT_TRUE(detail::configurationTest(configured, maker));
    EXPECT_FALSE(detail::configurationTest(configured, other));
    EXPECT_FALSE(detail::configurationTest(device, maker));
    EXPECT_FALSE(detail::configurationTest(configured, std::nullopt));
    auto rootConfigured = root;
    rootConfigured.properties.push_back(property("Configuration", "object"));
    EXPECT_FALSE(detail::configurationTest(rootConfigured, maker));
}

TEST_F(ComponentViewsTest, TheViewDrawsItsSectionsAndBanner)
{
    auto channel = node("/quorvanem/Dev/QV/IO/AI/AI0", "IChannel", "AI0");
    channel.properties = {property("Range")};
    channel.outputSignals = {node("/quorvanem/Dev/QV/IO/AI/AI0/Sig/AI0", "ISignal", "AI0")};
    // No types are offered in this test, so it is this child that brings up the FUNCTION BLOCKS
    // section.
    channel.children = {node("/quorvanem/Dev/QV/IO/AI/AI0/FB/avg", "IFunctionBlock", "Average")};
    HandView hand(channel);
    auto* details = new QLabel("details");
    auto& view = hand.draw(false, false, details);
    EXPECT_EQ(view.sectionTitles(),
              QStringList({"PROPERTIES", "FUNCTION BLOCKS", "OUTPUT SIGNALS", "<details>"}));
    EXPECT_TRUE(view.banner()->isHidden());

    struct Case
    {
        const char* status;
        bool shown;
        QString color;
    };
    // The order matters, as the same view goes through all four: the banner starts hidden, opens
    // for the warning and changes colour while open. "Unknown" shows that a status with no colour
    // of its own ends up red.
    const std::vector<Case> cases{{"Ok", false, {}},
                                  {"Warning", true, ui_kit::colors::orange.name()},
                                  {"Error", true, ui_kit::colors::red.name()},
                                  {"Unknown", true, ui_kit::colors::red.name()}};
    for (const auto& c : cases) {
        auto changed = channel;
        changed.statuses = statuses(c.status);
        // "Ok" gets a message as well, which proves that the status and not the presence of text
        // decides whether the banner shows.
        changed.statusMessages = messages(QStringLiteral("Message of ") + c.status);
        hand.reread(changed);
        hand.draw();
        // The banner grows or shrinks over 200 ms.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // Visibility alone is not enough, because a banner that is just opening can be
                // visible at height zero.
                return c.shown ? view.banner()->isVisible() && view.banner()->height() > 0
                               : view.banner()->isHidden();
            },
            20000))
            << c.status;
        if (c.shown) {
            EXPECT_EQ(view.bannerText()->text(), QStringLiteral("Message of ") + c.status);
            EXPECT_TRUE(view.banner()->styleSheet().contains(c.color)) << c.status;
        }
    }

    // The root shows neither properties nor details; a device no function blocks.
    auto root = node("/quorvanem", "IDevice", "QuorvaneM");
    root.properties = {property("UserName", "string")};
    root.children = {node("/quorvanem/FB/fb", "IFunctionBlock")};
    HandView rootHand(root);
    // Offers a type and passes a details widget, so an empty list of titles cannot come from
    // having nothing to show.
    rootHand.types = {std::make_shared<bridge::DaqFunctionBlockType>("T", "T", "")};
    EXPECT_TRUE(rootHand.draw(false, false, new QLabel("details")).sectionTitles().isEmpty());
}

TEST_F(ComponentViewsTest, ReadOnlyAndDisconnectedRows)
{
    auto block = node("/quorvanem/Dev/QV/FB/stat", "IFunctionBlock", "Statistics");
    block.inputPorts = {node("/quorvanem/Dev/QV/FB/stat/IP/in", "IInputPort", "Input")};
    block.children = {node("/quorvanem/Dev/QV/FB/stat/FB/inner", "IFunctionBlock", "Inner")};
    HandView hand(block);
    hand.types = {std::make_shared<bridge::DaqFunctionBlockType>("A", "A", ""),
                  std::make_shared<bridge::DaqFunctionBlockType>("B", "B", "")};
    struct Case
    {
        const char* what;
        bool disconnected;
        bool readOnly;
        bool portIcon;
        bool addButton;
        bool moreButton;
    };
    // The two states differ: read-only takes away the add button and keeps the "more" button,
    // while disconnected does the reverse. The port icon needs a view that is both connected and
    // editable.
    const std::vector<Case> cases{{"editable", false, false, true, true, true},
                                  {"read-only", false, true, false, false, true},
                                  {"disconnected", true, false, false, true, false}};
    for (const auto& c : cases) {
        auto& view = hand.draw(c.disconnected, c.readOnly);
        EXPECT_EQ(view.findChild<QWidget*>("InputPortIcon") != nullptr, c.portIcon) << c.what;
        EXPECT_EQ(view.addFunctionBlockButton() != nullptr, c.addButton) << c.what;
        EXPECT_EQ(view.findChild<QWidget*>("FunctionBlockMore") != nullptr, c.moreButton) << c.what;
        // Widgets given to deleteLater() can still be found by findChild until the event loop
        // deletes them. Flushing them here keeps leftovers of this case from being counted in the
        // next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ComponentViewsTest, SlotsAreMadeOnDemandAndKeepTheirIndex)
{
    LiveSignalValues values({bench().repository.facade(), bench().merger, bench().signalStore, {}},
                            "test_values");
    // Each new id takes the next free index. Asking again for S100 and S3 afterwards returns the
    // old slots, so the count stays at 150.
    for (int i = 0; i < 150; ++i)
        EXPECT_EQ(values.slotFor(QStringLiteral("Dev/S%1").arg(i))->index(), i);
    EXPECT_EQ(values.slotFor("Dev/S100")->index(), 100);
    EXPECT_EQ(values.slotFor("Dev/S3")->index(), 3);
    EXPECT_EQ(values.slotCount(), 150);
    // slotIndex answers -1 for an id without a slot, where slotFor would make one.
    EXPECT_EQ(values.slotIndex("Dev/unknown"), -1);
}

// Packs one numeric and one text signal in wire form and runs them through the real materialize
// step. For {1.0, 2.0} the buffer length is 2, counted in doubles and not bytes, and the slice
// covers the whole block from 0.
bridge::FetchData fetchOf(const QString& numericId, std::vector<double> numbers,
                          const QString& textId, QStringList texts, bool error = false)
{
    bridge::FetchDataWire wire;
    // The array form of shared_ptr is needed so that the block is released with delete[].
    auto block = std::shared_ptr<double[]>(new double[numbers.size()]);
    std::copy(numbers.begin(), numbers.end(), block.get());
    wire.buffer = std::make_shared<bridge::WireBuffer>(bridge::WireBuffer{block});
    wire.bufferLength = std::int64_t(numbers.size());
    wire.slices.emplace_back(numericId, bridge::WireSlice{0, std::int64_t(numbers.size())});
    wire.strings.emplace_back(textId, std::move(texts));
    wire.hasError = error;
    return bridge::FetchDataWireMaterialize::materialize(wire);
}

TEST_F(ComponentViewsTest, FetchesPublishTheNewestValuePerSlot)
{
    // Only the numeric signal is in the catalogue, which is why its value gets the unit "V" below
    // and the text value gets none.
    bench().signalStore.addAllSignals({signalInfo("Dev/num", "num")});
    for (const bool numericOnly : {false, true}) {
        LiveSignalValues values(
            {bench().repository.facade(), bench().merger, bench().signalStore, {}}, "test_fetch",
            numericOnly);
        auto* number = values.slotFor("Dev/num");
        auto* text = values.slotFor("Dev/text");
        values.setCurrentIds({"Dev/num", "Dev/text"});
        values.onFetch(fetchOf("Dev/num", {1.0, 2.0}, "Dev/text", {"{\"a\": 1}"}, true));
        EXPECT_TRUE(values.pending().empty()) << "an error flag publishes nothing";
        values.onFetch(fetchOf("Dev/num", {1.0, 2.0}, "Dev/text", {"{\"a\": 1}"}));
        // A second fetch arrives before anything is published, so the newer one has to replace
        // what is pending. Within a fetch the last entry counts: 4.5 and not 3.0, and the JSON
        // object and not "first", which also makes the type a structure.
        values.onFetch(fetchOf("Dev/num", {3.0, 4.5}, "Dev/text", {"first", "{\"b\": 2}"}));
        values.publish();
        ASSERT_TRUE(number->last());
        EXPECT_EQ(number->last()->value.toDouble(), 4.5);
        EXPECT_EQ(number->last()->unit, QStringLiteral("V"));
        EXPECT_EQ(number->last()->type, bridge::LatestSignalValueType::floating);
        if (numericOnly) {
            // In numeric-only mode the text slot stays empty although its id is among the current
            // ones.
            EXPECT_FALSE(text->last());
        } else {
            ASSERT_TRUE(text->last());
            EXPECT_EQ(text->last()->value.toString(), "{\"b\": 2}");
            EXPECT_EQ(text->last()->type, bridge::LatestSignalValueType::structure);
            EXPECT_FALSE(text->last()->unit);
        }
        EXPECT_TRUE(values.pending().empty());
        text->close();
        // Both ids are in this fetch, but only the number may become pending.
        values.onFetch(fetchOf("Dev/num", {5.0}, "Dev/text", {"later"}));
        EXPECT_EQ(values.pending().size(), 1u) << "a closed slot is skipped";
    }
}

TEST_F(ComponentViewsTest, OneCatalogueReloadPerSpellAndTextValuesShowView)
{
    auto block = node("/quorvanem/Dev/QV/FB/stat", "IFunctionBlock", "Statistics");
    block.outputSignals = {node("/quorvanem/Dev/QV/FB/stat/Sig/text", "ISignal", "Text"),
                           node("/quorvanem/Dev/QV/FB/stat/Sig/avg", "ISignal", "Avg")};
    // Only "Text" is entered, so the first draw finds "Avg" missing and asks for a reload.
    bench().signalStore.addAllSignals({signalInfo("Dev/QV/FB/stat/Sig/text", "Text", 1, 0)});
    HandView hand(block);
    auto& view = hand.draw();
    EXPECT_EQ(view.signalRefreshes(), 1) << "Avg is missing";
    hand.draw();
    hand.draw();
    EXPECT_EQ(view.signalRefreshes(), 1) << "one reload per spell";
    bench().signalStore.addAllSignals({signalInfo("Dev/QV/FB/stat/Sig/avg", "Avg", 0, 0)});
    // This draw finds both signals known and releases the latch. That is what lets the gap after
    // clearSignals() count as a new spell.
    hand.draw();
    EXPECT_FALSE(view.refreshLatch());
    bench().signalStore.clearSignals();
    hand.draw();
    EXPECT_EQ(view.signalRefreshes(), 2) << "missing again: a new spell";

    // None while the component reports an error.
    auto failing = block;
    // The store is still empty at this point, so both signals are missing and only the error
    // status holds the reload back.
    failing.statuses = statuses("Error");
    HandView failingHand(failing);
    EXPECT_EQ(failingHand.draw().signalRefreshes(), 0);

    // Slots keep their index across redraws; a text sample shows "View".
    bench().signalStore.addAllSignals({signalInfo("Dev/QV/FB/stat/Sig/text", "Text", 1, 0),
                                       signalInfo("Dev/QV/FB/stat/Sig/avg", "Avg", 0, 0)});
    hand.draw();
    // Indexes follow the order of the component's output signals.
    EXPECT_EQ(view.liveValues().slotIndex("Dev/QV/FB/stat/Sig/text"), 0);
    EXPECT_EQ(view.liveValues().slotIndex("Dev/QV/FB/stat/Sig/avg"), 1);
    auto* scope = view.scope("Dev/QV/FB/stat/Sig/text");
    ASSERT_NE(scope, nullptr);
    EXPECT_TRUE(scope->inputs().scopeable);
    EXPECT_FALSE(view.scope("Dev/QV/FB/stat/Sig/avg")->inputs().scopeable) << "delta 0";
    EXPECT_TRUE(view.scope("Dev/QV/FB/stat/Sig/avg")->expandButton()->isHidden());
    // Puts the sample straight into the slot, bypassing fetch and publish, so only the label's
    // reaction is tested.
    view.liveValues()
        .slotFor("Dev/QV/FB/stat/Sig/text")
        ->add({std::nullopt, QVariant(QStringLiteral("{\"x\": 1}")),
               bridge::LatestSignalValueType::structure});
    EXPECT_FALSE(scope->viewButton()->isHidden());
    EXPECT_EQ(scope->viewButton()->text(), "View");
    EXPECT_TRUE(scope->valueLabel()->isHidden());
    // Appending a signal must leave existing scopes and slots alone: the first scope is the same
    // object afterwards, and the new signal takes index 2.
    auto grown = block;
    grown.outputSignals.push_back(node("/quorvanem/Dev/QV/FB/stat/Sig/third", "ISignal", "Third"));
    hand.reread(grown);
    hand.draw();
    EXPECT_EQ(view.scope("Dev/QV/FB/stat/Sig/text"), scope) << "kept by key";
    EXPECT_EQ(view.liveValues().slotIndex("Dev/QV/FB/stat/Sig/third"), 2);
    EXPECT_EQ(view.liveValues().slotIndex("Dev/QV/FB/stat/Sig/text"), 0);
}

TEST_F(ComponentViewsTest, SignalListRowsPlaceholderAndHeights)
{
    bench().signalStore.addAllSignals({signalInfo("Dev/A/IO/AI/AI0/Sig/AI0", "AI0"),
                                       signalInfo("Dev/A/IO/AI/AI1/Sig/AI1", "AI1")});
    // The two kinds of key differ: assigned ids have no "/quorvanem/" prefix, while the fault map
    // uses full global ids. The list has to match them up.
    const auto list = [](QStringList ids, bool readOnly = false,
                         QMap<QString, QStringList> faults = {}) {
        FBSignalListInputs inputs;
        inputs.assignedIds = std::move(ids);
        inputs.faults = std::move(faults);
        inputs.readOnly = readOnly;
        return std::make_unique<FBSignalList>(
            FBSignalListDeps{bench().signalStore, bench().signalsBloc}, std::move(inputs));
    };
    // A row takes 58 pixels, so three need 174. Five would need 290 and are cut to the limit of
    // 200, after which the list scrolls.
    const std::vector<std::pair<int, int>> heights{{1, 58}, {3, 174}, {5, 200}};
    for (const auto& [rows, height] : heights) {
        QStringList ids;
        // None of these ids is in the catalogue, so placeholder rows count towards the height as
        // well.
        for (int i = 0; i < rows; ++i)
            ids << QStringLiteral("Dev/X/IO/AI/Ch%1/Sig/s").arg(i);
        const auto made = list(ids);
        EXPECT_EQ(made->list()->height(), height) << rows;
        EXPECT_EQ(made->list()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }
    // The name for an unknown signal is the segment before "Sig", here the channel. An id without
    // that shape is returned whole.
    EXPECT_EQ(detail::placeholderName("Dev/A1/IO/AI/Ch1/Sig/ai1"), "Ch1");
    EXPECT_EQ(detail::placeholderName("Dev/ai1"), "Dev/ai1");
    EXPECT_EQ(detail::placeholderSignal("Dev/A1/IO/AI/Ch1/Sig/ai1").color, 0xFFFFFFFFu);

    const auto faulty = list({"Dev/A/IO/AI/AI0/Sig/AI0", "Dev/A1/IO/AI/Ch1/Sig/ai1"}, false,
                             {{"/quorvanem/Dev/A/IO/AI/AI0/Sig/AI0", {"Overload", "No sync"}}});
    faulty->resize(800, 300);
    faulty->show();
    // Lets the pending layout run; the row's size read below would not be settled before that.
    QApplication::processEvents();
    const auto* firstRow = faulty->findChild<QWidget*>("signal_row_Dev/A/IO/AI/AI0/Sig/AI0");
    ASSERT_NE(firstRow, nullptr);
    EXPECT_EQ(firstRow->height(), FBSignalList::kRowHeight);
    EXPECT_GT(firstRow->width(), 600)
        << firstRow->parentWidget()->width() << " " << firstRow->parentWidget()->height();
    EXPECT_EQ(faulty->rows().at(0).name, "AI0");
    EXPECT_EQ(faulty->rows().at(1).name, "Ch1");
    const auto* fault = faulty->findChild<QLabel*>("SignalRowFaults");
    ASSERT_NE(fault, nullptr);
    EXPECT_EQ(fault->text(), "Overload, No sync");
    // Only the first row has faults, and the other one gets no empty label.
    EXPECT_EQ(faulty->findChildren<QLabel*>("SignalRowFaults").size(), 1);
    EXPECT_NE(faulty->findChild<QWidget*>("remove_Dev/A/IO/AI/AI0/Sig/AI0"), nullptr);
    EXPECT_NE(faulty->addButton(), nullptr);

    const auto readOnly = list({"Dev/A/IO/AI/AI0/Sig/AI0"}, true);
    EXPECT_EQ(readOnly->addButton(), nullptr);
    EXPECT_EQ(readOnly->findChild<QWidget*>("remove_Dev/A/IO/AI/AI0/Sig/AI0"), nullptr);
}

TEST_F(ComponentViewsTest, SignalListReportsTheDifference)
{
    const auto a = signalInfo("Dev/a", "a");
    const auto b = signalInfo("Dev/b", "b");
    const auto c = signalInfo("Dev/c", "c");
    const auto ids = [](const SignalInfos& list) {
        QStringList out;
        for (const auto& info : list)
            out << QString::fromStdString(info.id);
        return out;
    };
    struct Case
    {
        const char* what;
        SignalInfos rows;
        SignalInfos returned;
        QStringList added;
        QStringList removed;
    };
    // Order alone is no difference, as "same" shows. In "both ways" b is on both sides and drops
    // out, c is new and a is gone. Added signals keep the order of the returned list, removed ones
    // that of the rows.
    const std::vector<Case> cases{{"same", {a, b}, {b, a}, {}, {}},
                                  {"nothing chosen", {a, b}, {}, {}, {"Dev/a", "Dev/b"}},
                                  {"both ways", {a, b}, {c, b}, {"Dev/c"}, {"Dev/a"}},
                                  {"returned order", {}, {c, a}, {"Dev/c", "Dev/a"}, {}}};
    for (const auto& k : cases) {
        const auto [added, removed] = detail::signalDiff(k.rows, k.returned);
        EXPECT_EQ(ids(added), k.added) << k.what;
        EXPECT_EQ(ids(removed), k.removed) << k.what;
    }

    // The road through the picker: an answer reports, none does nothing.
    bench().signalStore.addAllSignals({a, b});
    for (const bool storing : {false, true}) {
        int calls = 0;
        SignalInfos lastRemoved;
        // An empty list and no value mean different things: the empty list is an answer that
        // deselects everything, so both signals are reported as removed, while no value means the
        // page closed without an answer.
        std::optional<SignalInfos> answer = SignalInfos{};
        std::optional<signals_page::SignalsPageOptions> asked;
        FBSignalListInputs inputs;
        inputs.assignedIds = {"Dev/a", "Dev/b"};
        inputs.storingMode = storing;
        inputs.onChange = [&](const SignalInfos&, const SignalInfos& removed) {
            ++calls;
            lastRemoved = removed;
        };
        // The picker is a coroutine that captures locals by reference, so it has to finish while
        // they are alive; bench().run() sees to that. It also means that resetting the answer
        // later changes what the second call returns.
        FBSignalListDeps deps{bench().signalStore, bench().signalsBloc,
                              [&](QWidget*, const signals_page::SignalsPageOptions& options)
                                  -> QCoro::Task<std::optional<SignalInfos>> {
                                  // Copied out, because the options are only passed by reference.
                                  asked = options;
                                  co_return answer;
                              }};
        FBSignalList made(deps, inputs);
        ASSERT_TRUE(bench().run(made.addSignals()));
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->maximum, 10000);
        EXPECT_TRUE(asked->noSelectedSignal);
        // Selecting everything is offered in storing mode alone, which is why the loop runs both
        // ways.
        EXPECT_EQ(asked->canSelectAll, storing);
        EXPECT_EQ(ids(asked->initialSelection), QStringList({"Dev/a", "Dev/b"}));
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(ids(lastRemoved), QStringList({"Dev/a", "Dev/b"}));
        answer.reset();
        ASSERT_TRUE(bench().run(made.addSignals()));
        EXPECT_EQ(calls, 1) << "a page gone without an answer does nothing";
    }
}

} // namespace
} // namespace component_views

namespace component_views {
namespace {

TEST_F(ComponentViewsTest, ALateCatalogueEntryRestartsTheScopeOnce)
{
    OutputSignalScopeInputs inputs;
    inputs.componentId = "/quorvanem/Dev/QV/FB/late";
    inputs.signalId = "Dev/QV/FB/late/Sig/out";
    inputs.signalNode = node("/quorvanem/Dev/QV/FB/late/Sig/out", "ISignal", "out");
    inputs.scopeable = true;
    inputs.componentName = "late";
    OutputSignalScope scope(
        {bench().repository, bench().signalStore, bench().signalsBloc, bench().hub, {}}, inputs);
    scope.resize(700, 400);
    scope.show();
    // Starting is asynchronous, and the redraw timer is the sign that the scope is up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scope.hasRedrawTimer(); }, 20000));
    EXPECT_TRUE(scope.recorder()->knownSignals.empty()) << "unknown when it started";
    // The event is not about this signal. It serves to make the bloc run, so that the scope gets a
    // reason to look at the catalogue again.
    bench().signalsBloc.add(signals_feature::ClearFilterSignalsByUsedEvent{});
    // A restart that must not happen cannot be waited for, so the test gives it a short fixed
    // time.
    QTest::qWait(50);
    EXPECT_EQ(scope.restarts(), 0) << "still unknown";

    bench().signalStore.addAllSignals({signalInfo("Dev/QV/FB/late/Sig/out", "out")});
    bench().signalsBloc.add(signals_feature::ClearFilterSignalsByUsedEvent{});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The recorder can be null while the scope is being restarted, so it is checked before
            // its signals are read.
            return scope.recorder() && !scope.recorder()->knownSignals.empty() &&
                   scope.hasRedrawTimer();
        },
        20000));
    // The signal is known by now, so one more event must not cause a second restart.
    bench().signalsBloc.add(signals_feature::ClearFilterSignalsByUsedEvent{});
    QTest::qWait(50);
    EXPECT_EQ(scope.restarts(), 1) << "once";

    // No longer scopeable: the reconciliation stops it; scopeable again: it runs.
    inputs.scopeable = false;
    scope.setInputs(inputs);
    // Stopping takes time too. Without this wait the scope could be asked to run again before it
    // had stopped, and the restart would not be tested.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scope.isRunning(); }, 20000));
    EXPECT_TRUE(scope.expandButton()->isHidden());
    inputs.scopeable = true;
    scope.setInputs(inputs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scope.hasRedrawTimer(); }, 20000));
    // The id is built from the component and signal ids, so stopping and starting leave it
    // unchanged.
    EXPECT_EQ(scope.widgetId(), "config_scope_/quorvanem/Dev/QV/FB/late_Dev/QV/FB/late/Sig/out");
}

} // namespace
} // namespace component_views
