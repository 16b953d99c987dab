// The component mirror: the walk of the SDK's tree, the core events that keep
// it in step, and the five events it sends about components.
#include "engine/component_mirror.h"

#include "engine/opendaq.h"
#include "quorvanem/bridge/detail/worker_loop.h"

#include <QDebug>
#include <QMetaObject>
#include <QSet>
#include <algorithm>
#include <quorvanem/common/async.h>

namespace bridge {

// Keeps a flat list of the SDK's component tree in step with the SDK and reports what changed. A
// depth-first walk fills the list, so each subtree is one unbroken run, and an id-to-position
// index gives quick lookup. Core events then patch one entry, replace or drop one subtree, or
// queue a delayed walk of the whole tree. After a resync, ids that were listed before and are gone
// now are reported as removed. Errors from the SDK or from callbacks mostly end in the log, and
// the error text must be read inside a catch block, since it comes from the exception being
// handled.
QString mirrorErrorText()
{
    return QString::fromStdString(common::describeException(std::current_exception()));
}

void mirrorLog(const QString& line)
{
    qDebug().noquote() << line;
}

namespace {

// Parameters are keyed by PlainValue, so the name is wrapped as text before the lookup. Callers
// read a null result as a missing parameter.
const opendaq::PlainValue* eventParameter(const opendaq::CoreEvent& event, const char* name)
{
    return event.parameters.find(opendaq::PlainValue(QString::fromUtf8(name)));
}

// A missing parameter and one that holds another type both give none. Empty text is returned as it
// is, so callers test for it themselves.
std::optional<QString> textParameter(const opendaq::CoreEvent& event, const char* name)
{
    const auto* value = eventParameter(event, name);
    if (value == nullptr)
        return std::nullopt;
    if (const auto* text = std::get_if<QString>(value))
        return *text;
    return std::nullopt;
}

// "Path.Name", or "Name" alone; none without a non-empty name.
std::optional<QString> eventPropertyPath(const opendaq::CoreEvent& event)
{
    const auto name = textParameter(event, "Name");
    if (!name || name->isEmpty())
        return std::nullopt;
    // With Path "Scaling" and Name "Factor" the result is "Scaling.Factor"; a missing or empty
    // Path gives "Factor".
    const auto path = textParameter(event, "Path");
    if (path && !path->isEmpty())
        return *path + QLatin1Char('.') + *name;
    return *name;
}

} // namespace

// Copies the SDK object into plain values; the caller still owns the component and disposes it.
// Only the reading of the tag list is guarded: an error from one of the other getters passes to
// the caller and ends its walk.
Component toComponentModel(const opendaq::Component& component)
{
    Component model;
    if (auto tags = component.tags()) {
        try {
            for (const auto& item : tags->list()) {
                if (const auto* text = std::get_if<QString>(&item))
                    model.tags.append(*text);
            }
        } catch (...) {
            // A read that fails halfway would leave some of the tags, so the model gets none
            // instead.
            model.tags.clear();
        }
        tags->dispose();
    }
    model.kind = component.kind();
    model.globalId = component.globalId().value_or(QString());
    model.localId = component.localId().value_or(QString());
    model.name = component.name().value_or(QString());
    model.description = component.description().value_or(QString());
    model.active = component.active();
    model.visible = component.visible();
    return model;
}

// Only a folder has children; a failed cast or read gives none.
std::vector<std::shared_ptr<opendaq::Component>>
componentChildren(const opendaq::Component& component)
{
    std::shared_ptr<opendaq::Folder> folder;
    try {
        // The cast gives a handle of its own, released below once the items are read. The items
        // are handed to the caller, who must dispose each of them.
        folder = component.tryCast<opendaq::Folder>();
    } catch (...) {
        return {};
    }
    if (!folder)
        return {};
    std::vector<std::shared_ptr<opendaq::Component>> items;
    try {
        items = folder->getItems();
    } catch (...) {
        items.clear();
    }
    folder->dispose();
    return items;
}

// ---- Pure parts ---------------------------------------------------------------------------

bool isAtOrBelow(const QString& id, const QString& root)
{
    // The character after the root must be a slash, or a sibling with a longer name would match:
    // "/dev/ai10" starts with "/dev/ai1", but the next character is "0". An empty root matches the
    // empty id and each id that starts with a slash.
    return id.size() >= root.size() && id.startsWith(root) &&
           (id.size() == root.size() || id.at(root.size()) == QLatin1Char('/'));
}

// Drops duplicates and each id that has an ancestor in the same list, and keeps the order of the
// rest. From "/a/b", "/a", "/a/b/c", "/d" it keeps "/a" and "/d".
QStringList rootMostIds(const QStringList& ids)
{
    const QSet<QString> all(ids.begin(), ids.end());
    QStringList kept;
    QSet<QString> seen;
    for (const auto& id : ids) {
        bool covered = false;
        // Tests each proper ancestor from the top down: for "/a/b/c" these are "/a" and "/a/b".
        // The search starts at 1 to skip the leading slash, which would give an empty prefix.
        for (qsizetype slash = id.indexOf(QLatin1Char('/'), 1); slash > 0 && !covered;
             slash = id.indexOf(QLatin1Char('/'), slash + 1))
            covered = all.contains(id.left(slash));
        if (!covered && !seen.contains(id)) {
            seen.insert(id);
            kept.append(id);
        }
    }
    return kept;
}

// Gives -1 for an unknown id, so callers must test the sign before they use the result as a
// position.
qsizetype ComponentMirror::indexOf(const QString& globalId) const
{
    return m_index.value(globalId, -1);
}

// The pointer leads into the entry vector, so it must not be kept across a call that changes the
// mirror.
const Component* ComponentMirror::find(const QString& globalId) const
{
    const auto index = indexOf(globalId);
    return index < 0 ? nullptr : &m_entries[size_t(index)];
}

QStringList ComponentMirror::ids() const
{
    QStringList list;
    list.reserve(size());
    for (const auto& entry : m_entries)
        list.append(entry.globalId);
    return list;
}

void ComponentMirror::assign(std::vector<Component> entries)
{
    m_entries = std::move(entries);
    reindex();
}

// The position is not checked and the index is not updated, so it must be in range and the new
// entry must carry the same global id as the old one.
void ComponentMirror::replace(qsizetype index, Component entry)
{
    m_entries[size_t(index)] = std::move(entry);
}

// Finds the place just after the last entry below the parent, which keeps the parent's subtree in
// one run. For "/d/c" in "/d", "/d/a", "/d/a/x", "/d/b", "/e" the scan starts at 1 and stops at
// "/e", giving 4. An id without a slash or with an unlisted parent goes to the end.
qsizetype ComponentMirror::insertionIndex(const QString& globalId) const
{
    const auto slash = globalId.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return size();
    const QString parent = globalId.left(slash);
    auto index = indexOf(parent);
    if (index < 0)
        return size();
    ++index;
    while (index < size() && isAtOrBelow(m_entries[size_t(index)].globalId, parent) &&
           m_entries[size_t(index)].globalId != parent)
        ++index;
    return index;
}

// Does not look for ids that are already listed; callers remove the old subtree first.
void ComponentMirror::insert(qsizetype index, std::vector<Component> entries)
{
    if (entries.empty())
        return;
    m_entries.insert(m_entries.begin() + index, std::make_move_iterator(entries.begin()),
                     std::make_move_iterator(entries.end()));
    // Entries before the insertion point have not moved, so their positions still hold.
    reindexFrom(index);
}

void ComponentMirror::removeSubtree(const QString& globalId)
{
    // An empty root would match each id that starts with a slash and so could clear the list.
    if (globalId.isEmpty())
        return;
    // A subtree is one run that starts at its root; without the root in the
    // mirror, the whole list is searched.
    const auto first = indexOf(globalId);
    if (first < 0) {
        const auto removed = std::erase_if(m_entries, [&globalId](const Component& entry) {
            return isAtOrBelow(entry.globalId, globalId);
        });
        // Matches may lie anywhere in the list, so the index is built anew, which also drops the
        // keys of the erased entries.
        if (removed > 0)
            reindex();
        return;
    }
    auto end = first + 1;
    while (end < size() && isAtOrBelow(m_entries[size_t(end)].globalId, globalId))
        ++end;
    // The keys must go while the entries can still be read; the partial reindex below only writes
    // positions and would leave stale keys behind.
    for (auto index = first; index < end; ++index)
        m_index.remove(m_entries[size_t(index)].globalId);
    m_entries.erase(m_entries.begin() + first, m_entries.begin() + end);
    reindexFrom(first);
}

void ComponentMirror::reindex()
{
    m_index.clear();
    m_index.reserve(size());
    reindexFrom(0);
}

// Writes positions from the given one to the end and removes no keys. If an id were listed twice,
// the later position would win.
void ComponentMirror::reindexFrom(qsizetype first)
{
    for (qsizetype index = first; index < size(); ++index)
        m_index.insert(m_entries[size_t(index)].globalId, index);
}

namespace detail {

// The id "/dev/ai" and the path "Gain" give "/dev/ai::Gain". The removal of registrations splits
// the key at the first "::", so the id itself must not contain that mark.
QString propertyWriteKey(const QString& globalId, const QString& propertyPath)
{
    return globalId + QStringLiteral("::") + propertyPath;
}

// Resumes the coroutines that still wait, so none stays suspended for good. The flag is set first,
// so it already holds while they run. Each handle leaves the list before it is resumed, and the
// list is read afresh on each pass because a resumed coroutine may change it.
WorkerYield::~WorkerYield()
{
    m_ending = true;
    while (!m_waiting.empty()) {
        const auto handle = m_waiting.back();
        m_waiting.pop_back();
        handle.resume();
    }
}

// Records the handle, then posts its resumption to the event loop, so events already queued there
// run first. The posted call captures the owner and the handle, not the awaiter, whose lifetime
// ends with the await.
void WorkerYield::Awaiter::await_suspend(std::coroutine_handle<> waiting)
{
    owner.m_waiting.push_back(waiting);
    WorkerYield* self = &owner;
    QMetaObject::invokeMethod(
        self, [self, waiting] { self->resume(waiting); }, Qt::QueuedConnection);
}

void WorkerYield::resume(std::coroutine_handle<> handle)
{
    // Only a handle still in the list is resumed, so one that was already taken out is not resumed
    // a second time.
    const auto found = std::find(m_waiting.begin(), m_waiting.end(), handle);
    if (found == m_waiting.end())
        return;
    // Erased before the resume: the coroutine may await again at once and add to the vector, which
    // would make the iterator invalid.
    m_waiting.erase(found);
    handle.resume();
}

} // namespace detail

// ---- Shared instance and core events ------------------------------------------------------

const opendaq::OpenDaqPtr& OpenDAQ::_daq()
{
    // The runtime is created on first use and then shared by later calls.
    if (!m_daq)
        m_daq = opendaq::OpenDaq::initialize();
    return m_daq;
}

// Gives null until the SDK road has been started and while the context holds no assigned instance.
// Callers must test for null, and most simply do nothing then.
std::shared_ptr<opendaq::Instance> OpenDAQ::sharedInstance(const opendaq::OpenDaqPtr& runtime)
{
    void* instance = m_context == nullptr ? nullptr : m_context->instance;
    if (!m_sdkRoad || instance == nullptr || !m_bindings->is_assigned(instance))
        return nullptr;
    return opendaq::fromHandle<opendaq::Instance>(instance, runtime, false);
}

void OpenDAQ::startSdkRoad()
{
    // Must be set before subscribing, since the shared instance is null while it is false and the
    // subscription would quietly be skipped.
    m_sdkRoad = true;
    _subscribeCoreEvents();
}

void OpenDAQ::_subscribeCoreEvents()
{
    try {
        const auto instance = sharedInstance(_daq());
        if (!instance)
            return;
        const auto context = instance->context();
        try {
            m_coreEventSubscription = opendaq::subscribeCoreEvent(
                *context, [this](opendaq::CoreEvent event) { _onCoreEvent(std::move(event)); });
        } catch (...) {
            // The context is needed only to subscribe, so it is released on both paths; the error
            // then goes on to the outer handler, which logs it.
            context->dispose();
            throw;
        }
        context->dispose();
    } catch (...) {
        mirrorLog(QStringLiteral("Error subscribing to core events: ") + mirrorErrorText());
    }
}

void OpenDAQ::setMirrorDelays(std::chrono::milliseconds structureResync,
                              std::chrono::milliseconds propertyReextract)
{
    // A structure timer that is already running keeps the delay it was started with.
    m_structureResyncDelay = structureResync;
    m_reextractDelay = propertyReextract;
}

// ---- Walks --------------------------------------------------------------------------------

void OpenDAQ::_visitComponent(const opendaq::Component& component, int depth,
                              std::vector<Component>& into)
{
    // The parent goes in before its children, and each child's subtree is finished before the next
    // child starts. The mirror's run-based removal and insertion depend on this order.
    into.push_back(toComponentModel(component));
    // Depth 0 takes the component alone, 1 adds its children, and a negative depth walks to the
    // leaves.
    if (depth == 0)
        return;
    auto children = componentChildren(component);
    try {
        for (const auto& child : children)
            _visitComponent(*child, depth < 0 ? -1 : depth - 1, into);
    } catch (...) {
        // One failing child ends the walk, but all children of this level are still released
        // before the error moves up.
        for (const auto& child : children)
            child->dispose();
        throw;
    }
    for (const auto& child : children)
        child->dispose();
}

OpenDAQResult OpenDAQ::getComponentTree(const std::shared_ptr<opendaq::Device>& root)
{
    if (!sharedInstance(_daq()))
        return OpenDAQResult::failure(std::make_shared<OpenDAQInstanceNotAssignedException>());
    // The walk fills a local list, so an error on the way leaves the mirror with its old entries.
    std::vector<Component> walked;
    _visitComponent(*root, -1, walked);
    m_mirror.assign(std::move(walked));
    return OpenDAQResult::success(QVariant::fromValue(m_mirror.entries()));
}

// Does nothing until the SDK road is started. Errors are logged and not passed on, and after a
// failed walk the old entries stay.
void OpenDAQ::rebuildComponentTree()
{
    if (!m_sdkRoad)
        return;
    try {
        const auto instance = sharedInstance(_daq());
        if (!instance)
            return;
        const auto root = instance->rootDevice();
        try {
            getComponentTree(root);
            _schedulePropertyWarmup();
        } catch (...) {
            root->dispose();
            throw;
        }
        root->dispose();
    } catch (...) {
        mirrorLog(QStringLiteral("Error rebuilding component tree: ") + mirrorErrorText());
    }
}

// Turns a global id into a path below the root for the search: with root "/dev", "/dev/ai/0"
// becomes "ai/0". An empty id or the root's own id gives back the root object itself, not a second
// handle. An id without the root's prefix is searched for as it stands.
std::shared_ptr<opendaq::Component>
OpenDAQ::_resolveComponent(const std::shared_ptr<opendaq::Device>& root, const QString& globalId)
{
    const QString rootId = root->globalId().value_or(QString());
    if (globalId.isEmpty() || globalId == rootId)
        return root;
    if (!rootId.isEmpty() && globalId.startsWith(rootId + QLatin1Char('/')))
        return root->findComponent(globalId.mid(rootId.size() + 1));
    return root->findComponent(globalId);
}

// ---- Core events --------------------------------------------------------------------------

void OpenDAQ::_onCoreEvent(opendaq::CoreEvent event)
{
    using opendaq::CoreEventType;
    ++m_coreEventsHandled;
    try {
        const auto& sender = event.senderGlobalId;
        switch (event.type) {
        case CoreEventType::propertyValueChanged:
            _handlePropertyValueChanged(event);
            break;
        case CoreEventType::propertyObjectUpdateEnd:
            if (sender) {
                // The cached properties are dealt with before the notice goes out, so listeners
                // are told last.
                _invalidateComponentProperties(*sender);
                _notifyStructureChanged(ComponentStructureChangeKind::subtreeResynced, sender);
            }
            break;
        case CoreEventType::propertyAdded:
            if (sender) {
                _refreshComponentProperties(*sender);
                _notifyStructureChanged(ComponentStructureChangeKind::propertyAdded, sender,
                                        eventPropertyPath(event));
            }
            break;
        case CoreEventType::propertyRemoved:
            if (sender) {
                _refreshComponentProperties(*sender);
                // Without a usable name no registration is dropped, but the notice is still sent,
                // with no path.
                const auto path = eventPropertyPath(event);
                if (path) {
                    const QString owner = *sender;
                    const QString removed = *path;
                    // Removing "Scaling" also drops writes to "Scaling.Factor", while
                    // "ScalingMode" stays because of the dot in the test.
                    _removePropertyWriteRegistrations(
                        [&owner, &removed](const QString& globalId, const QString& propertyPath) {
                            return globalId == owner &&
                                   (propertyPath == removed ||
                                    propertyPath.startsWith(removed + QLatin1Char('.')));
                        });
                }
                _notifyStructureChanged(ComponentStructureChangeKind::propertyRemoved, sender,
                                        path);
            }
            break;
        case CoreEventType::componentAdded: {
            QString added;
            // The new component comes as an object that must be cast to read its id. If it is
            // missing, of another type or without an id, the text stays empty and the sender's
            // subtree is walked again instead.
            if (const auto* value = eventParameter(event, "Component")) {
                if (const auto* wrapper = std::get_if<opendaq::DaqObjectPtr>(value);
                    wrapper && *wrapper) {
                    if (const auto component = (*wrapper)->tryCast<opendaq::Component>()) {
                        added = component->globalId().value_or(QString());
                        component->dispose();
                    }
                }
            }
            if (!added.isEmpty()) {
                _addComponentToTree(added);
                _notifyStructureChanged(ComponentStructureChangeKind::componentAdded, added);
            } else {
                _resyncSubtree(sender);
            }
            break;
        }
        case CoreEventType::componentRemoved: {
            const auto id = textParameter(event, "Id");
            // The Id parameter is local to the sender: "/dev/ai" and "ch0" give "/dev/ai/ch0".
            // Without both parts the lost component can only be found by comparing the list before
            // and after a resync.
            if (sender && id && !id->isEmpty())
                _forgetComponent(*sender + QLatin1Char('/') + *id);
            else
                _resyncSubtree(sender);
            break;
        }
        case CoreEventType::componentUpdateEnd:
            // The walk is delayed, so that several updates close together share one.
            _scheduleStructureResync(sender);
            break;
        case CoreEventType::attributeChanged:
            // The mirror is patched before the event is forwarded, so a callback that reads the
            // mirror sees the new value.
            _applyAttributeChangeToTree(event);
            _forwardAttributeChange(event);
            break;
        default:
            break;
        }
    } catch (...) {
        mirrorLog(QStringLiteral("Error handling core event %1: %2")
                      .arg(event.eventName, mirrorErrorText()));
    }
    try {
        event.dispose();
    } catch (...) {
        // Disposing never fails; nothing may escape the handler.
    }
}

// Removes the subtree and its registrations, then reports the removal.
void OpenDAQ::_forgetComponent(const QString& globalId)
{
    m_mirror.removeSubtree(globalId);
    _removePropertyWriteRegistrations(
        [&globalId](const QString& id, const QString&) { return isAtOrBelow(id, globalId); });
    // The callback also runs when the mirror did not hold the id.
    if (!onCoreComponentRemoved)
        return;
    try {
        onCoreComponentRemoved(globalId);
    } catch (...) {
        mirrorLog(QStringLiteral("Error forwarding component removal %1: %2")
                      .arg(globalId, mirrorErrorText()));
    }
}

void OpenDAQ::_applyAttributeChangeToTree(const opendaq::CoreEvent& event)
{
    const auto& sender = event.senderGlobalId;
    if (!sender || sender->isEmpty())
        return;
    const auto index = m_mirror.indexOf(*sender);
    if (index < 0)
        return;
    const auto attribute = event.attributeName();
    if (!attribute)
        return;
    const auto value = event.attributeValue();
    ComponentChanges changes;
    const auto* text = std::get_if<QString>(&value);
    const auto* flag = std::get_if<bool>(&value);
    // The name and the value type must both fit; another attribute, or a value of the wrong type,
    // leaves the entry as it was.
    if (*attribute == QLatin1String("Name") && text)
        changes.name = *text;
    else if (*attribute == QLatin1String("Description") && text)
        changes.description = *text;
    else if (*attribute == QLatin1String("Active") && flag)
        changes.active = *flag;
    else if (*attribute == QLatin1String("Visible") && flag)
        changes.visible = *flag;
    else
        return;
    // Only one field is set in the changes and the id is not among them, so the position in the
    // index stays right.
    m_mirror.replace(index, m_mirror.entries()[size_t(index)].copyWith(changes));
}

// Passes on each named attribute, also those the mirror does not store. An error from the
// conversion or the callback is logged here, so it does not stop the event handler.
void OpenDAQ::_forwardAttributeChange(const opendaq::CoreEvent& event)
{
    if (!onCoreAttributeChanged || !event.senderGlobalId)
        return;
    const auto attribute = event.attributeName();
    if (!attribute)
        return;
    const QString& sender = *event.senderGlobalId;
    try {
        onCoreAttributeChanged(
            AttributeChangeEvent{sender, *attribute, _toSendableValue(event.attributeValue())});
    } catch (...) {
        mirrorLog(QStringLiteral("Error forwarding attribute change for %1.%2: %3")
                      .arg(sender, *attribute, mirrorErrorText()));
    }
}

// A missing sender stands for the whole tree and is logged as "null".
void OpenDAQ::_notifyStructureChanged(ComponentStructureChangeKind kind,
                                      const std::optional<QString>& sender,
                                      const std::optional<QString>& propertyPath)
{
    if (!onCoreComponentStructureChanged)
        return;
    try {
        onCoreComponentStructureChanged(ComponentStructureChangeEvent{kind, sender, propertyPath});
    } catch (...) {
        mirrorLog(
            QStringLiteral("Error forwarding structure change (%1, %2): %3")
                .arg(toString(kind), sender.value_or(QStringLiteral("null")), mirrorErrorText()));
    }
}

void OpenDAQ::_removePropertyWriteRegistrations(
    const std::function<bool(const QString& globalId, const QString& path)>& test)
{
    if (m_propertyWriteRegistrations.empty())
        return;
    // Matching keys are collected first, because erasing during the loop over the map would
    // disturb the iteration.
    QStringList keys;
    for (const auto& [key, registration] : m_propertyWriteRegistrations) {
        const auto split = key.indexOf(QStringLiteral("::"));
        const QString globalId = split < 0 ? key : key.left(split);
        const QString path = split < 0 ? QString() : key.mid(split + 2);
        if (test(globalId, path))
            keys.append(key);
    }
    for (const auto& key : keys) {
        // Looked up again for each key, since the cancel or the callback of an earlier key may
        // have changed the map.
        auto found = m_propertyWriteRegistrations.find(key);
        if (found == m_propertyWriteRegistrations.end())
            continue;
        // The registration leaves the map before it is cancelled, so code called from the cancel
        // or the callback no longer finds it. A failed cancel is logged and the removal is still
        // reported.
        auto registration = std::move(found->second);
        m_propertyWriteRegistrations.erase(found);
        if (registration.subscription) {
            try {
                registration.subscription->cancel();
            } catch (...) {
                mirrorLog(QStringLiteral("Error cancelling write subscription %1: %2")
                              .arg(key, mirrorErrorText()));
            }
        }
        const auto split = key.indexOf(QStringLiteral("::"));
        try {
            if (onPropertyWriteRemoved)
                onPropertyWriteRemoved(split < 0 ? key : key.left(split),
                                       split < 0 ? QString() : key.mid(split + 2));
        } catch (...) {
            mirrorLog(QStringLiteral("Error reporting removed write subscription %1: %2")
                          .arg(key, mirrorErrorText()));
        }
    }
}

// ---- Structural changes -------------------------------------------------------------------

void OpenDAQ::_addComponentToTree(const QString& globalId)
{
    // With an empty mirror there is no tree to extend, and a lone subtree would look like a walked
    // one.
    if (globalId.isEmpty() || m_mirror.empty())
        return;
    try {
        const auto instance = sharedInstance(_daq());
        if (!instance)
            return;
        const auto root = instance->rootDevice();
        const auto found = _resolveComponent(root, globalId);
        if (!found)
            return;
        // Walked before the mirror is touched, so a failed walk leaves the old entries in place.
        std::vector<Component> walked;
        _visitComponent(*found, -1, walked);
        if (walked.empty())
            return;
        // The old copy goes first to avoid duplicate ids, and the insertion point is worked out
        // only after that, because the removal shifts positions.
        m_mirror.removeSubtree(globalId);
        m_mirror.insert(m_mirror.insertionIndex(globalId), std::move(walked));
        _schedulePropertyWarmup();
    } catch (...) {
        mirrorLog(QStringLiteral("Error adding component %1 to tree: %2")
                      .arg(globalId, mirrorErrorText()));
    }
}

void OpenDAQ::_resyncSubtree(const std::optional<QString>& sender)
{
    if (m_mirror.empty())
        return;
    mirrorLog(QStringLiteral("Core event id underivable \u2014 resyncing ") +
              sender.value_or(QStringLiteral("the whole component tree")));
    // Taken before the mirror changes; the comparison at the end needs the earlier ids to tell
    // what vanished.
    QStringList oldIds;
    if (!sender) {
        oldIds = m_mirror.ids();
        rebuildComponentTree();
    } else {
        for (const auto& entry : m_mirror.entries()) {
            if (isAtOrBelow(entry.globalId, *sender))
                oldIds.append(entry.globalId);
        }
        try {
            const auto instance = sharedInstance(_daq());
            if (!instance)
                return;
            const auto root = instance->rootDevice();
            std::shared_ptr<opendaq::Component> found;
            try {
                found = _resolveComponent(root, *sender);
            } catch (...) {
                // A lookup that throws counts as not found: the subtree is dropped and its ids are
                // reported as vanished.
                found = nullptr;
            }
            if (!found) {
                m_mirror.removeSubtree(*sender);
            } else {
                std::vector<Component> walked;
                _visitComponent(*found, -1, walked);
                m_mirror.removeSubtree(*sender);
                if (!walked.empty()) {
                    m_mirror.insert(m_mirror.insertionIndex(*sender), std::move(walked));
                    _schedulePropertyWarmup();
                }
            }
        } catch (...) {
            mirrorLog(
                QStringLiteral("Error resyncing subtree %1: %2").arg(*sender, mirrorErrorText()));
            // After an error no removal and no resync is reported.
            return;
        }
    }
    _reportVanishedComponents(oldIds);
    _notifyStructureChanged(ComponentStructureChangeKind::subtreeResynced, sender);
}

void OpenDAQ::_scheduleStructureResync(const std::optional<QString>& sender)
{
    if (m_mirror.empty())
        return;
    // Each sender waits in the list once; an entry of none asks for the whole tree.
    if (!m_pendingStructureResyncs.contains(sender))
        m_pendingStructureResyncs.append(sender);
    _startMirrorTimer(m_structureResyncTimer, m_structureResyncDelay,
                      "resyncing the component tree", &OpenDAQ::_flushStructureResync);
}

void OpenDAQ::_startMirrorTimer(QTimer*& timer, std::chrono::milliseconds delay, const char* what,
                                void (OpenDAQ::*flush)())
{
    // A running timer is not restarted, so a steady stream of requests cannot put off the flush.
    // With a delay of 200 ms, requests at 0 and 150 ms are both served at 200 ms.
    if (timer != nullptr && timer->isActive())
        return;
    if (timer == nullptr) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        // Connected once per timer, so the text and the flush method of the first call stay in
        // use. The text is held as a bare pointer and must outlive the timer, as a string literal
        // does.
        QObject::connect(timer, &QTimer::timeout, this, [this, what, flush] {
            m_loop.runGuarded(what, [this, flush] { (this->*flush)(); });
        });
    }
    timer->start(delay);
}

void OpenDAQ::_flushStructureResync()
{
    if (m_structureResyncTimer != nullptr)
        m_structureResyncTimer->stop();
    // Takes the whole list and leaves it empty, so requests that arrive during the flush wait for
    // the next one.
    const auto pending = std::exchange(m_pendingStructureResyncs, {});
    if (pending.isEmpty() || m_mirror.empty())
        return;
    const auto instance = sharedInstance(_daq());
    if (!instance)
        return;
    // The caches outside every pending subtree survive; a whole-tree resync keeps none.
    QHash<QString, ComponentPropertyList> surviving;
    // This test also makes it valid to dereference each pending id in the loop below.
    if (!pending.contains(std::nullopt)) {
        for (const auto& entry : m_mirror.entries()) {
            if (!entry.cached())
                continue;
            const bool below =
                std::any_of(pending.begin(), pending.end(),
                            [&entry](const auto& id) { return isAtOrBelow(entry.globalId, *id); });
            if (!below)
                surviving.insert(entry.globalId, entry.properties);
        }
    }
    const QStringList oldIds = m_mirror.ids();
    std::shared_ptr<opendaq::Device> root;
    try {
        root = instance->rootDevice();
        getComponentTree(root);
        // A fresh walk yields entries without properties, so the saved lists are put back by id;
        // entries that are gone are simply not met.
        for (qsizetype index = 0; index < m_mirror.size(); ++index) {
            const auto& entry = m_mirror.entries()[size_t(index)];
            if (const auto kept = surviving.constFind(entry.globalId); kept != surviving.cend())
                m_mirror.replace(index, entry.copyWith({.properties = kept.value()}));
        }
        _schedulePropertyWarmup();
    } catch (...) {
        mirrorLog(QStringLiteral("Error resyncing component tree after a bulk update: ") +
                  mirrorErrorText());
        if (root)
            root->dispose();
        return;
    }
    root->dispose();
    _reportVanishedComponents(oldIds);
    // One pending sender is named in the notice; two or more are reported as a resync of the whole
    // tree.
    _notifyStructureChanged(ComponentStructureChangeKind::subtreeResynced,
                            pending.size() == 1 ? pending.front() : std::nullopt);
}

// Must run after the mirror holds the new entries, as an old id counts as vanished when it is no
// longer listed.
void OpenDAQ::_reportVanishedComponents(const QStringList& oldIds)
{
    QStringList vanished;
    for (const auto& id : oldIds) {
        if (m_mirror.indexOf(id) < 0)
            vanished.append(id);
    }
    // One report covers a whole lost subtree: if "/d/a" and "/d/a/x" are gone, only "/d/a" is
    // reported, and the registrations below it go with it.
    for (const auto& id : rootMostIds(vanished))
        _forgetComponent(id);
}

} // namespace bridge
