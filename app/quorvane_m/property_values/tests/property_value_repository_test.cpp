// The property value repository over a scripted device layer: the rules of
// registration, the value and metadata reported per property kind, the event
// handlers, the revalidation and its node cache, and registrations that end
// while a fetch or a subscription is out.

#include "quorvane/testing/run_to_end.h"
#include "quorvane_m/property_values/property_value_repository.h"
#include "quorvanem/common/clock.h"

#include <QCoreApplication>
#include <QTest>
#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <map>
#include <qcoro/qcorosignal.h>

namespace {

using namespace instruments;
using property_values::PropertyValueRepository;
using property_values::PropertyValueSource;

// Answers from its tables; getComponent waits while held.
class ScriptedSource final : public PropertyValueSource
{
    Q_OBJECT

public:
    // Ids absent here make getComponent throw, so leaving an entry out is how a test scripts a
    // failed fetch.
    std::map<QString, bridge::TreeNode> components;
    std::map<QString, bridge::ComponentPathEntryList> paths;
    // Only the presence of a key counts: isComponentChainVisible answers false for any id found
    // here, whichever bool is stored with it.
    std::map<QString, bool> hiddenChains;
    std::optional<QString> groupId;
    bool failSubscribe = false;
    // Read once at the start of each getComponent call. Setting it back to false by hand wakes
    // nobody; a fetch that already waits needs release().
    bool held = false;
    // Counted when a call begins, so reads that are still held and reads that end in a throw are
    // included.
    int componentReads = 0;
    // "+id::path" per subscribe, "-id::path" per unsubscribe, in order.
    QStringList subscriptions;

    // The flag is cleared before the signal goes out, so a getComponent call made by a coroutine
    // that wakes during the emit no longer waits.
    void release()
    {
        held = false;
        Q_EMIT released();
    }
    // Subscriptions minus unsubscriptions of a key.
    int references(const QString& key) const
    {
        // Zero means either never subscribed or evenly released. Clearing the log in the middle of
        // a test also drops the earlier "+" entries from this sum.
        return int(subscriptions.count("+" + key) - subscriptions.count("-" + key));
    }

    QCoro::Task<bridge::TreeNode> getComponent(QString globalId) override
    {
        ++componentReads;
        if (held)
            co_await qCoro(this, &ScriptedSource::released);
        // The lookup comes after the wait, so a held fetch sees the tables as they stand at
        // release. A throw here is kept in the task and reaches whoever awaits it.
        const auto it = components.find(globalId);
        if (it == components.end())
            throw std::runtime_error("Get component " + globalId.toStdString() + " failed!");
        // A task's co_return moves from what it is given.
        bridge::TreeNode copy = it->second;
        co_return copy;
    }
    QCoro::Task<bridge::ComponentPathEntryList> getComponentPath(QString globalId) override
    {
        const auto it = paths.find(globalId);
        if (it == paths.end())
            throw std::runtime_error("no path");
        bridge::ComponentPathEntryList copy = it->second;
        co_return copy;
    }
    QCoro::Task<bool> isComponentChainVisible(QString globalId) override
    {
        co_return !hiddenChains.contains(globalId);
    }
    QCoro::Task<> subscribePropertyWrite(QString globalId, QString propertyPath) override
    {
        // Thrown before the log entry is made, so a refused subscription never counts as a
        // reference.
        if (failSubscribe)
            throw std::runtime_error("refused");
        subscriptions << "+" + globalId + "::" + propertyPath;
        co_return;
    }
    QCoro::Task<> unsubscribePropertyWrite(QString globalId, QString propertyPath) override
    {
        // Logged without checking for an earlier subscribe. An unsubscribe too many would
        // therefore show up as a negative count in references().
        subscriptions << "-" + globalId + "::" + propertyPath;
        co_return;
    }
    std::optional<QString> deviceGroupId() const override { return groupId; }

Q_SIGNALS:
    void released();
};

// What one channel received, as short texts.
struct Received
{
    // Shared because the same channel is handed to register_. Tests look at it through this
    // pointer to see whether the repository closed it.
    std::shared_ptr<GeneralPropertyEventChannel> channel =
        std::make_shared<GeneralPropertyEventChannel>();
    std::vector<GeneralPropertyEvent> events;

    Received()
    {
        // The lambda keeps the address of this object, so a Received must stay where it was built.
        // Emitted from the same thread, the slot runs within the emit, and tests can look at
        // events straight afterwards.
        QObject::connect(channel.get(), &GeneralPropertyEventChannel::delivered, channel.get(),
                         [this](const GeneralPropertyEvent& event) { events.push_back(event); });
    }
    // One text per event, in order of arrival. A value with an empty display text comes out as
    // "value " with its trailing space, which is what a callable gives.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const auto& event : events) {
            if (const auto* value = std::get_if<GeneralPropertyValue>(&event))
                out.push_back("value " + displayValueText(value->value));
            else if (const auto* name = std::get_if<GeneralPropertyComponentName>(&event))
                out.push_back("name " + name->name);
            else
                out.push_back("unavailable");
        }
        return out;
    }
    // Searches backwards past names and unavailable reports, so an older value is still found
    // after the property has become unavailable. The reference points into events and holds only
    // until the next event is appended.
    const GeneralPropertyValue& lastValue() const
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (const auto* value = std::get_if<GeneralPropertyValue>(&*it))
                return *value;
        throw std::runtime_error("no value");
    }
};

// Leaving min and max at their defaults gives 0 and 0, which the repository reports as no limits
// at all; a range such as 0 to 10 is reported as given.
bridge::NodeProperty property(QString name, QString value, QString type, QString selection = {},
                              double min = 0, double max = 0, std::optional<common::Json> unit = {})
{
    return bridge::NodeProperty(std::move(name), std::move(value), std::move(type), false,
                                std::move(selection), std::move(unit), {}, {}, min, max);
}

bridge::TreeNode component(QString id, QString name, std::vector<bridge::NodeProperty> properties)
{
    bridge::TreeNode node(std::move(id));
    node.name = std::move(name);
    node.properties = std::move(properties);
    return node;
}

// Other ids are built from this one: adding "/Sig" makes a child, while adding "0" makes a sibling
// that merely begins with the same characters.
const QString kChannel = "/root/Dev/IO/AI0";

struct Fixture
{
    // Declared before the repository, which is handed the clock and is therefore also destroyed
    // before it. Time moves only when a test calls advance().
    common::ManualClock clock;
    // The unique_ptr built on the next line takes ownership. This raw pointer stays behind for
    // scripting and is valid while the repository keeps its source; it must be declared first,
    // since members are initialised in order of declaration.
    ScriptedSource* source = new ScriptedSource();
    PropertyValueRepository repository{std::unique_ptr<PropertyValueSource>(source), clock};

    Fixture()
    {
        // One channel with a property of each behaviour the tests need: a ranged scalar with a
        // unit, a list and a callable.
        source->components[kChannel] =
            component(kChannel, "AI0",
                      {property("Gain", "2.5", "float", {}, 0, 10, common::Json{{"symbol", "V"}}),
                       property("Labels", R"({"__type":"List","values":["a","b"]})", "list"),
                       property("Reset", "", "proc")});
        // The kinds matter as much as the names. With no device group set, the device entries are
        // dropped from the display path, so these four entries become "IO / AI0".
        source->paths[kChannel] = {
            {"device", "root"}, {"device", "Dev"}, {"folder", "IO"}, {"channel", "AI0"}};
    }

    // A failed ASSERT_TRUE returns from this helper only. The calling test runs on and has to
    // notice the missing events itself.
    void registerIt(const std::string& id, PropertyBinding binding, Received& received)
    {
        ASSERT_TRUE(testing_support::runToEnd(
            repository.register_(id, std::move(binding), received.channel)));
    }
};

PropertyBinding bound(std::string path, QString id = kChannel,
                      PropertyBindingKind kind = PropertyBindingKind::property)
{
    return {kind, id.toStdString(), std::move(path)};
}

bridge::PropertyWriteEvent written(QString path, bridge::SendableValue value, QString id = kChannel)
{
    return {std::move(id), std::move(path), std::move(value)};
}

TEST(PropertyValueRepository, RegisteringReportsPathValueAndSubscribesOnce)
{
    Fixture f;
    Received received;
    f.registerIt("gp", bound("Gain"), received);
    // The name comes ahead of the value, and the comparison of the whole list also rules out any
    // extra event.
    EXPECT_EQ(received.texts(), (std::vector<std::string>{"name IO / AI0", "value 2.5"}));
    EXPECT_EQ(received.lastValue().unit, "V");
    EXPECT_EQ(received.lastValue().min, 0.0);
    EXPECT_EQ(received.lastValue().max, 10.0);
    EXPECT_TRUE(f.repository.isListening());
    // The same id, binding and channel again: name and value once more, no second reference.
    f.registerIt("gp", bound("Gain"), received);
    EXPECT_EQ(received.texts().size(), 4u);
    EXPECT_EQ(f.source->references(kChannel + "::Gain"), 1);

    // A new channel closes the old one and takes the reference over.
    Received second;
    f.registerIt("gp", bound("Gain"), second);
    EXPECT_TRUE(received.channel->isClosed());
    // The count is net, so it comes out as 1 whether the reference was carried over or released
    // and taken again; a leaked one would give 2.
    EXPECT_EQ(f.source->references(kChannel + "::Gain"), 1);
    EXPECT_EQ(second.texts(), (std::vector<std::string>{"name IO / AI0", "value 2.5"}));

    // Another binding: the old property is unsubscribed before the new one is read.
    f.source->subscriptions.clear();
    f.registerIt("gp", bound("Labels"), second);
    // Compared as an ordered list: the "-" of Gain has to stand before the "+" of Labels. The log
    // was cleared first so that Gain's original "+" does not appear.
    EXPECT_EQ(f.source->subscriptions,
              (QStringList{"-" + kChannel + "::Gain", "+" + kChannel + "::Labels"}));
    EXPECT_EQ(second.texts().back(), "value [a, b]");

    ASSERT_TRUE(testing_support::runToEnd(f.repository.unregister("gp")));
    EXPECT_EQ(f.source->references(kChannel + "::Labels"), 0);
    // Unregistering leaves the channel open, unlike replacing it with another channel, which
    // closes the old one.
    EXPECT_FALSE(second.channel->isClosed());
    EXPECT_FALSE(f.repository.isRegistered("gp"));
}

struct ValueCase
{
    // Becomes part of the test's name, so labels must still differ after their spaces have been
    // turned into underscores.
    const char* label;
    bridge::NodeProperty property;
    std::string shown;
    // An empty optional means that no limit may be reported, which is not the same as a limit of
    // 0.
    std::optional<double> min;
    std::optional<double> max;
    bool hasSelection;
};

class PropertyKinds : public ::testing::TestWithParam<ValueCase>
{};

TEST_P(PropertyKinds, ReportTheirDisplayValueAndLimits)
{
    const ValueCase& c = GetParam();
    Fixture f;
    // Replaces the whole property list, so the component holds nothing but the property of this
    // case.
    f.source->components[kChannel].properties = {c.property};
    Received received;
    f.registerIt("gp", bound(c.property.name.toStdString()), received);
    // Stops here when nothing arrived. If events came but none was a value, lastValue() throws and
    // the test fails that way.
    ASSERT_FALSE(received.events.empty());
    const auto& value = received.lastValue();
    EXPECT_EQ(displayValueText(value.value), c.shown);
    EXPECT_EQ(value.min, c.min);
    EXPECT_EQ(value.max, c.max);
    EXPECT_EQ(value.hasSelection, c.hasSelection);
}

// With a selection, the stored value is an index counted from zero: "1" in [1.5, 2.5] shows 2.5,
// and the 0 to 10 range is then not reported. An index past the end, 5 with two labels, shows the
// raw number while hasSelection stays true. Structured values arrive as JSON tagged with __type
// and are shown in short form: an enumeration by its value without the type name, a ratio as
// num/den.
INSTANTIATE_TEST_SUITE_P(
    Table, PropertyKinds,
    ::testing::Values(
        ValueCase{
            "float without range", property("F", "1.5", "float", {}, 0, 0), "1.5", {}, {}, false},
        ValueCase{"float with range", property("F", "1.5", "float", {}, 0, 10), "1.5", 0.0, 10.0,
                  false},
        ValueCase{"float with selection",
                  property("F", "1", "float", "[1.5, 2.5]", 0, 10),
                  "2.5",
                  {},
                  {},
                  true},
        ValueCase{"int picks the label",
                  property("I", "1", "int", R"(["low","high"])", 0, 5),
                  "high",
                  {},
                  {},
                  true},
        ValueCase{"int out of the labels",
                  property("I", "5", "int", R"(["low","high"])"),
                  "5",
                  {},
                  {},
                  true},
        ValueCase{"dict",
                  property("D", R"({"__type":"Dict","values":[{"key":"k","value":2}]})", "dict"),
                  "{k: 2}",
                  {},
                  {},
                  false},
        ValueCase{"struct",
                  property("S", R"({"__type":"Point","X":1.5,"Y":-0.5})", "struct"),
                  "{X: 1.5, Y: -0.5}",
                  {},
                  {},
                  false},
        ValueCase{"enum",
                  property("E", R"({"__type":"Enumeration","typeName":"C","value":"AC"})", "enum"),
                  "AC",
                  {},
                  {},
                  false},
        ValueCase{"ratio",
                  property("R", R"({"__type":"Ratio","num":1,"den":1000})", "ratio"),
                  "1/1000",
                  {},
                  {},
                  false},
        ValueCase{
            "complex",
            property("C", R"({"__type":"ComplexNumber","real":1.0,"imaginary":2.5})", "complex"),
            "1.0 + 2.5i",
            {},
            {},
            false},
        ValueCase{"a callable shows nothing", property("Run", "", "func"), "", {}, {}, false}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "float with
        // range" becomes "float_with_range".
        std::string name = info.param.label;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
        return name;
    });

TEST(PropertyValueRepository, NestedPathsCallablesAndMissingItems)
{
    Fixture f;
    bridge::NodeProperty filter = property("Filter", "", "object");
    // A dot in the bound path steps into children: "Filter.Cutoff" finds this entry, while
    // "Filter.Q" finds the object but no such child.
    filter.children = {property("Cutoff", "50", "float")};
    f.source->components[kChannel].properties.push_back(filter);

    Received nested;
    f.registerIt("nested", bound("Filter.Cutoff"), nested);
    EXPECT_EQ(nested.texts().back(), "value 50");
    Received missing;
    f.registerIt("missing", bound("Filter.Q"), missing);
    EXPECT_EQ(missing.texts().back(), "unavailable");
    EXPECT_FALSE(f.repository.isSubscribed("missing"));

    Received callable;
    f.registerIt("callable", bound("Reset"), callable);
    EXPECT_EQ(callable.texts().back(), "value ");
    // A callable counts as available with an empty value, yet takes no write subscription, because
    // there is no value that could be written.
    EXPECT_FALSE(callable.lastValue().readOnly);
    EXPECT_FALSE(f.repository.isSubscribed("callable"));
    EXPECT_EQ(f.source->references(kChannel + "::Reset"), 0);

    Received attribute;
    // For an attribute binding the path is looked up among the component's attributes, not its
    // properties. "Name" therefore gives AI0 although no property has that name.
    f.registerIt("attribute", bound("Name", kChannel, PropertyBindingKind::attribute), attribute);
    EXPECT_EQ(attribute.texts().back(), "value AI0");
    Received unknownAttribute;
    f.registerIt("unknown", bound("Colour", kChannel, PropertyBindingKind::attribute),
                 unknownAttribute);
    EXPECT_EQ(unknownAttribute.texts().back(), "unavailable");

    // A failed fetch reports unavailable, with the node's name missing too.
    Received gone;
    // This id is in neither table, so the component and its path both fail to load and no name
    // event can be sent.
    f.registerIt("gone", bound("Gain", "/root/Dev/IO/AI9"), gone);
    EXPECT_EQ(gone.texts(), (std::vector<std::string>{"unavailable"}));
}

TEST(PropertyValueRepository, DisplayPathsShowTheGroupsFirstDeviceOnly)
{
    Fixture f;
    const QString deep = "/root/Group/Dev/IO/AI0";
    f.source->components[deep] = component(deep, "AI0", {property("Gain", "1", "float")});
    // Two devices lie below the root here, so the test can tell "the first device" from "every
    // device".
    f.source->paths[deep] = {{"device", "root"},
                             {"device", "Group"},
                             {"device", "Dev"},
                             {"folder", "IO"},
                             {"channel", "AI0"}};
    Received single;
    f.registerIt("single", bound("Gain", deep), single);
    EXPECT_EQ(single.texts().front(), "name IO / AI0");

    // With a group id set, the first device below the root is shown and the next one still is not:
    // Group appears, Dev does not.
    f.source->groupId = "GROUP-1";
    Received grouped;
    f.registerIt("grouped", bound("Gain", deep), grouped);
    EXPECT_EQ(grouped.texts().front(), "name Group / IO / AI0");

    // Without a path the node's name stands in.
    f.source->paths.erase(deep);
    Received fallback;
    f.registerIt("fallback", bound("Gain", deep), fallback);
    EXPECT_EQ(fallback.texts().front(), "name AI0");
}

TEST(PropertyValueRepository, WritesRemovalsAndVisibility)
{
    Fixture f;
    Received gain;
    Received labels;
    Received child;
    const QString childId = kChannel + "/Sig";
    // Gives "/root/Dev/IO/AI00", which starts with the channel's id but is not below it. Matching
    // by bare prefix, without the "/" boundary, would wrongly take it along.
    const QString lookalike = kChannel + "0";
    f.source->components[childId] = component(childId, "Sig", {property("Scale", "1", "float")});
    f.source->components[lookalike] =
        component(lookalike, "AI00", {property("Gain", "3", "float")});
    f.source->paths[childId] = {{"device", "root"}, {"signal", "Sig"}};
    f.source->paths[lookalike] = {{"device", "root"}, {"channel", "AI00"}};
    Received other;
    f.registerIt("gain", bound("Gain"), gain);
    f.registerIt("labels", bound("Labels"), labels);
    f.registerIt("child", bound("Scale", childId), child);
    f.registerIt("other", bound("Gain", lookalike), other);

    // A scalar write shows at once; a list write reads the property again whole.
    const int reads = f.source->componentReads;
    // The table still holds 2.5, so the 7.5 shown can only have come from the event itself.
    Q_EMIT f.source->propertyWrites(written("Gain", 7.5));
    EXPECT_EQ(gain.texts().back(), "value 7.5");
    EXPECT_EQ(f.source->componentReads, reads);
    // The event carries ["x"] while the table still holds ["a","b"]. Seeing [a, b] proves that the
    // text comes from the new read and not from the event.
    Q_EMIT f.source->propertyWrites(
        written("Labels", bridge::SendableValue(bridge::SendableList{"x"})));
    EXPECT_EQ(f.source->componentReads, reads + 1);
    EXPECT_EQ(labels.texts().back(), "value [a, b]");

    // Visible false on the channel: its bindings and the child's go; the look-alike stays.
    Q_EMIT f.source->coreAttributeChanged({kChannel, "Visible", false});
    EXPECT_EQ(gain.texts().back(), "unavailable");
    EXPECT_EQ(child.texts().back(), "unavailable");
    EXPECT_EQ(other.texts().back(), "value 3");
    // Writes to an unavailable registration are ignored.
    Q_EMIT f.source->propertyWrites(written("Gain", 8.0));
    EXPECT_EQ(gain.texts().back(), "unavailable");
    // Visible true: one revalidation 500 ms after the last gain.
    Q_EMIT f.source->coreAttributeChanged({kChannel, "Visible", "true"});
    f.clock.advance(std::chrono::milliseconds(300));
    // Restarts the delay at 300 ms. Counted from the first event alone, the revalidation would
    // have fired 200 ms into the next advance; now it is due at 800 ms.
    Q_EMIT f.source->treeChanged();
    f.clock.advance(std::chrono::milliseconds(499));
    EXPECT_EQ(gain.texts().back(), "unavailable");
    f.clock.advance(std::chrono::milliseconds(1));
    QCoreApplication::processEvents();
    // Back to the table's 2.5: neither the 7.5 shown before nor the ignored 8.0 survives the new
    // read.
    EXPECT_EQ(gain.texts().back(), "value 2.5");
    EXPECT_EQ(child.texts().back(), "value 1");
    EXPECT_FALSE(f.repository.isRevalidationPending());

    // A removed component takes its own and its children's bindings, not the look-alike's.
    Q_EMIT f.source->coreComponentRemoved(kChannel);
    EXPECT_EQ(gain.texts().back(), "unavailable");
    EXPECT_EQ(child.texts().back(), "unavailable");
    EXPECT_FALSE(f.repository.isSubscribed("gain"));
    EXPECT_EQ(other.texts().back(), "value 3");
    // A worker-side removal of one write subscription.
    Q_EMIT f.source->propertyWriteRemovals(lookalike, "Gain");
    EXPECT_EQ(other.texts().back(), "unavailable");
    EXPECT_FALSE(f.repository.isSubscribed("other"));

    // A renamed ancestor refreshes the path.
    f.source->paths[kChannel].back().name = "Input";
    Q_EMIT f.source->coreAttributeChanged({"/root/Dev", "Name", "Dev"});
    QCoreApplication::processEvents();
    EXPECT_EQ(labels.texts().back(), "name IO / Input");
}

TEST(PropertyValueRepository, ARevalidationReadsEachComponentOnce)
{
    Fixture f;
    std::vector<std::unique_ptr<Received>> channels;
    for (int c = 0; c < 20; ++c) {
        const QString id = QStringLiteral("/root/Dev/IO/C%1").arg(c);
        f.source->components[id] = component(id, "C", {property("Gain", "1", "float")});
        f.source->paths[id] = {{"device", "root"}, {"channel", "C"}};
    }
    for (int r = 0; r < 200; ++r) {
        // Held by pointer because the vector reallocates as it grows, while each connected lambda
        // keeps the address of its Received.
        channels.push_back(std::make_unique<Received>());
        f.registerIt("gp" + std::to_string(r),
                     bound("Gain", QStringLiteral("/root/Dev/IO/C%1").arg(r % 20)),
                     *channels.back());
    }
    // Registering has already read components, so the count restarts to cover the revalidation
    // alone.
    f.source->componentReads = 0;
    // Five events without any time between them must end in one revalidation, not five.
    for (int burst = 0; burst < 5; ++burst)
        Q_EMIT f.source->treeChanged();
    f.clock.advance(PropertyValueRepository::kRevalidateDelay);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.source->componentReads == 20; }, 20000));
    QCoreApplication::processEvents();
    // The wait above ends as soon as 20 is reached. Processing the remaining events first lets a
    // surplus read show up here; one read per registration would give 200.
    EXPECT_EQ(f.source->componentReads, 20);
    // Available registrations keep their path: only a value again.
    EXPECT_EQ(channels.front()->texts().back(), "value 1");
    // Three events: name and value from the registration, then one value from the revalidation.
    EXPECT_EQ(channels.front()->texts().size(), 3u);
}

TEST(PropertyValueRepository, AnUnregisterDuringTheFetchLeavesNoSubscription)
{
    Fixture f;
    Received received;
    f.source->held = true;
    // The task starts running at once and stops inside the held getComponent, so the registration
    // is under way when unregister comes.
    auto registration = f.repository.register_("gp", bound("Gain"), received.channel);
    ASSERT_TRUE(testing_support::runToEnd(f.repository.unregister("gp")));
    f.source->release();
    ASSERT_TRUE(testing_support::runToEnd(std::move(registration)));
    // The log must be empty, not just balanced: the late registration may not even subscribe and
    // then undo it.
    EXPECT_TRUE(f.source->subscriptions.isEmpty());
    EXPECT_TRUE(received.events.empty());

    // Replaced during the fetch: only the newer registration subscribes.
    f.source->held = true;
    Received first;
    Received second;
    // Both registrations wait on the same released signal, so one release() wakes the two of them,
    // and the older must find out that it has been replaced.
    auto older = f.repository.register_("gp", bound("Gain"), first.channel);
    auto newer = f.repository.register_("gp", bound("Gain"), second.channel);
    f.source->release();
    ASSERT_TRUE(testing_support::runToEnd(std::move(older)));
    ASSERT_TRUE(testing_support::runToEnd(std::move(newer)));
    EXPECT_EQ(f.source->references(kChannel + "::Gain"), 1);
    EXPECT_TRUE(first.channel->isClosed());
    EXPECT_TRUE(first.events.empty());
    EXPECT_EQ(second.texts().back(), "value 2.5");
}

TEST(PropertyValueRepository, AFailedSubscriptionReportsUnavailable)
{
    Fixture f;
    f.source->failSubscribe = true;
    Received received;
    f.registerIt("gp", bound("Gain"), received);
    // Reading the component succeeded, so it is the refused subscription alone that turns the
    // result into unavailable.
    EXPECT_EQ(received.texts().back(), "unavailable");
    EXPECT_FALSE(f.repository.isSubscribed("gp"));
    // A closed channel gets nothing, the flags still move.
    received.channel->close();
    f.source->failSubscribe = false;
    // The registration outlives its failed subscription, so a revalidation tries it again and now
    // succeeds. Its progress is read from the repository's flags, as the closed channel can no
    // longer show it.
    Q_EMIT f.source->treeChanged();
    f.clock.advance(PropertyValueRepository::kRevalidateDelay);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.repository.isSubscribed("gp"); }, 20000));
    EXPECT_FALSE(f.repository.isUnavailable("gp"));
}

} // namespace

#include "property_value_repository_test.moc"
