// A walk over a generated tree of about 1,000 components through the wrappers, against the same
// C calls made through the bound pointers with the same text decoding. The wrappers should cost
// at most 1.5 times the direct calls.
#include "quorvanem/opendaq/values.h"
#include "quorvanem/opendaq/wrappers.h"

// The SDK's headers name parameters "signals", which Qt's keyword macro would rewrite.
#pragma push_macro("signals")
#undef signals
#include <benchmark/benchmark.h>
#include <coreobjects/property_object_ptr.h>
#include <coreobjects/property_ptr.h>
#include <opendaq/component.h>
#include <opendaq/context.h>
#pragma pop_macro("signals")

#include <string>

namespace {

using namespace opendaq;

// 10 folders of 100 components, each with two visible properties: 1,011 components. Made
// outside the timed loop and disposed before the SDK's thread state ends.
class GeneratedTree
{
public:
    // Fills each folder before adding it to the root. The parent is given at creation and the item
    // is added separately; both are needed, since the walks find children through the folder's
    // item list. The total is 1 root + 10 folders + 10 * 100 components = 1,011.
    GeneratedTree()
    {
        const auto context = daq::Context();
        m_root = daq::Folder(context, nullptr, "root");
        for (int f = 0; f < 10; ++f) {
            auto folder =
                daq::Folder(context, m_root.asPtr<daq::IComponent>(), "F" + std::to_string(f));
            for (int c = 0; c < 100; ++c) {
                auto component = daq::Component(context, folder.asPtr<daq::IComponent>(),
                                                "C" + std::to_string(c));
                component.addProperty(daq::IntProperty("Count", c));
                component.addProperty(daq::StringProperty("Label", "Channel " + std::to_string(c)));
                folder.addItem(component);
            }
            m_root.addItem(folder.asPtr<daq::IComponent>());
        }
    }
    ~GeneratedTree() { m_root.dispose(); }
    // The destructor disposes the tree, so a copy would dispose the same root a second time.
    GeneratedTree(const GeneratedTree&) = delete;
    GeneratedTree& operator=(const GeneratedTree&) = delete;

    // A borrowed pointer without a reference of its own: it is valid only as long as this object
    // lives, and callers must not release it.
    void* root() const { return m_root.getObject(); }

private:
    daq::FolderConfigPtr m_root;
};

// Visits the component, then its children depth first, and returns the number of components seen,
// itself included. DoNotOptimize keeps the compiler from dropping reads whose results nobody uses.
std::size_t walkWrappers(const Component& component)
{
    benchmark::DoNotOptimize(component.kind());
    benchmark::DoNotOptimize(component.globalId());
    benchmark::DoNotOptimize(component.localId());
    benchmark::DoNotOptimize(component.name());
    benchmark::DoNotOptimize(component.visible());
    for (const auto& property : component.visibleProperties()) {
        const auto name = property->name();
        benchmark::DoNotOptimize(property->valueType());
        benchmark::DoNotOptimize(component.getPropertyValue(name.value_or(QString())));
    }
    std::size_t count = 1;
    // The cast fails for a component that is not a folder, which ends the recursion with a count
    // of 1.
    if (const auto folder = component.tryCast<Folder>()) {
        for (const auto& item : folder->getItems())
            count += walkWrappers(*item);
    }
    return count;
}

// The same calls, straight through the table.
class DirectWalk
{
public:
    explicit DirectWalk(OpenDaqPtr runtime)
        : m_runtime(std::move(runtime)), b(m_runtime->bindings())
    {}

    // Mirrors walkWrappers call by call, so a read added to one must be added to the other or the
    // comparison loses its meaning. The component is borrowed: the caller keeps its reference
    // until walk returns.
    std::size_t walk(void* component)
    {
        benchmark::DoNotOptimize(kind(component));
        auto* self = static_cast<daqComponent*>(component);
        benchmark::DoNotOptimize(
            text([&](daqString** out) { return b.daqComponent_getGlobalId(self, out); }));
        benchmark::DoNotOptimize(
            text([&](daqString** out) { return b.daqComponent_getLocalId(self, out); }));
        benchmark::DoNotOptimize(
            text([&](daqString** out) { return b.daqComponent_getName(self, out); }));
        daqBool visible = 0;
        check(b.daqComponent_getVisible(self, &visible), "daqComponent_getVisible");
        benchmark::DoNotOptimize(visible);

        daqList* properties = nullptr;
        check(b.daqPropertyObject_getVisibleProperties(static_cast<daqPropertyObject*>(component),
                                                       &properties),
              "daqPropertyObject_getVisibleProperties");
        // items() returns a reference for each property, given back at the end of the loop body,
        // after the last call that uses it.
        for (void* property : items(properties)) {
            daqString* name = nullptr;
            check(b.daqProperty_getName(static_cast<daqProperty*>(property), &name),
                  "daqProperty_getName");
            // The name is handed over to readOwnedDaqString and not released here. It is decoded
            // to a QString and then encoded again for the value lookup, because the wrapper walk
            // also passes the name on as a QString.
            const auto decoded = readOwnedDaqString(name, m_runtime);
            std::uint32_t type = 0;
            check(b.daqProperty_getValueType(static_cast<daqProperty*>(property),
                                             reinterpret_cast<daqCoreType*>(&type)),
                  "daqProperty_getValueType");
            benchmark::DoNotOptimize(type);
            void* nameString = toDaq(decoded.value_or(QString()), m_runtime);
            void* value = nullptr;
            check(b.daqPropertyObject_getPropertyValue(static_cast<daqPropertyObject*>(component),
                                                       static_cast<daqString*>(nameString), &value),
                  "daqPropertyObject_getPropertyValue");
            // The name string was created here by toDaq, so it is released here as soon as the
            // lookup has used it.
            m_runtime->release(nameString);
            benchmark::DoNotOptimize(fromDaq(value, m_runtime));
            m_runtime->release(property);
        }

        std::size_t count = 1;
        void* folder = nullptr;
        // A failed query is the normal answer of a component that is not a folder, so it is tested
        // rather than passed to check(). A successful one yields a reference, released after the
        // children are done.
        if (!daqFailed(
                b.daqBaseObject_queryInterface(component, b.DAQ_FOLDER_INTF_ID(), &folder))) {
            daqList* list = nullptr;
            check(b.daqFolder_getItems(static_cast<daqFolder*>(folder), &list, nullptr),
                  "daqFolder_getItems");
            for (void* item : items(list)) {
                // The child's reference must last until its whole subtree has been walked, hence
                // the release after the recursive call.
                count += walk(item);
                m_runtime->release(item);
            }
            m_runtime->release(folder);
        }
        return count;
    }

private:
    ComponentKind kind(void* object)
    {
        // The order decides the result, since the first interface that answers wins. Specific ones
        // come before the ones they extend: a channel is also a function block, and devices and
        // function blocks are also folders. In the generated tree a folder matches at the sixth
        // probe and a plain component at the seventh.
        const std::pair<daqIntfID, ComponentKind> probes[] = {
            {b.DAQ_DEVICE_INTF_ID(), ComponentKind::device},
            {b.DAQ_CHANNEL_INTF_ID(), ComponentKind::channel},
            {b.DAQ_FUNCTION_BLOCK_INTF_ID(), ComponentKind::functionBlock},
            {b.DAQ_SIGNAL_INTF_ID(), ComponentKind::signal},
            {b.DAQ_INPUT_PORT_INTF_ID(), ComponentKind::inputPort},
            {b.DAQ_FOLDER_INTF_ID(), ComponentKind::folder},
            {b.DAQ_COMPONENT_INTF_ID(), ComponentKind::component},
        };
        for (const auto& [id, kind] : probes) {
            void* view = nullptr;
            if (!daqFailed(b.daqBaseObject_queryInterface(object, id, &view))) {
                // Only the answer matters; the reference that came with it goes back at once.
                m_runtime->release(view);
                return kind;
            }
        }
        return ComponentKind::other;
    }

    template <typename Call>
    std::optional<QString> text(Call call)
    {
        daqString* out = nullptr;
        check(call(&out), "text");
        return readOwnedDaqString(out, m_runtime);
    }

    // The items of a list as new references, releasing the list.
    std::vector<void*> items(daqList* list)
    {
        daqSizeT count = 0;
        check(b.daqList_getCount(list, &count), "daqList_getCount");
        // Sized up front, so the library can write each pointer straight into its element.
        std::vector<void*> result(count, nullptr);
        for (daqSizeT i = 0; i < count; ++i)
            check(b.daqList_getItemAt(list, i, reinterpret_cast<daqBaseObject**>(&result[i])),
                  "daqList_getItemAt");
        // Each item has its own reference by now, so the list can go before the items are used.
        m_runtime->release(list);
        return result;
    }

    // Must stay declared before b: members are initialised in this order, and b is taken from
    // m_runtime after the constructor argument has been moved from. Holding the pointer also keeps
    // the table behind b alive.
    OpenDaqPtr m_runtime;
    OpenDaqBindings& b;
};

// The tree is declared first and so destroyed last, after the wrapper that refers to its root.
void TreeWalkThroughWrappers(benchmark::State& state)
{
    const GeneratedTree tree;
    const auto runtime = OpenDaq::initialize();
    const auto root = fromHandle<Component>(tree.root(), runtime, false);
    std::size_t visited = 0;
    for (auto _ : state)
        visited = walkWrappers(*root);
    // Shown beside the time so that both benchmarks can be seen to have visited the same 1,011
    // components.
    state.counters["components"] = static_cast<double>(visited);
}
BENCHMARK(TreeWalkThroughWrappers)->Unit(benchmark::kMillisecond);

void TreeWalkThroughDirectCalls(benchmark::State& state)
{
    const GeneratedTree tree;
    DirectWalk walk(OpenDaq::initialize());
    std::size_t visited = 0;
    // Only the body of this loop is timed; building and disposing the tree fall outside it.
    for (auto _ : state)
        visited = walk.walk(tree.root());
    state.counters["components"] = static_cast<double>(visited);
}
BENCHMARK(TreeWalkThroughDirectCalls)->Unit(benchmark::kMillisecond);

} // namespace
