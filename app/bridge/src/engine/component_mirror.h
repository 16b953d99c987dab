#pragma once

// The engine's flat mirror of the SDK's component tree, in depth-first
// pre-order: a component, then each folder item's subtree in folder order. An
// index by global id keeps the per-event lookups constant; structural changes
// rebuild it in one pass.

#include "quorvanem/bridge/component_models.h"
#include "quorvanem/bridge/engine.h"
#include "quorvanem/common/meta_type.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <coroutine>
#include <map>
#include <memory>
#include <quorvanem/opendaq/events.h>
#include <quorvanem/opendaq/wrappers.h>
#include <vector>

namespace bridge {

// What the error being handled says, and one debug line: the mirror's log.
QString mirrorErrorText();
void mirrorLog(const QString& line);

// Whether id is root itself or lies below it ("/root/a" owns "/root/a/b", not
// "/root/ab").
bool isAtOrBelow(const QString& id, const QString& root);

// The mirror model of an SDK component: kind, ids, tags, name, description,
// active and visible.
Component toComponentModel(const opendaq::Component& component);
// A folder's items; none for anything else or when they cannot be read.
std::vector<std::shared_ptr<opendaq::Component>>
componentChildren(const opendaq::Component& component);

// The ids for which no other id of the list is a proper ancestor, in order.
QStringList rootMostIds(const QStringList& ids);

class ComponentMirror
{
public:
    const std::vector<Component>& entries() const { return m_entries; }
    bool empty() const { return m_entries.empty(); }
    qsizetype size() const { return qsizetype(m_entries.size()); }
    // -1 when the id is not in the mirror.
    qsizetype indexOf(const QString& globalId) const;
    const Component* find(const QString& globalId) const;
    QStringList ids() const;

    void assign(std::vector<Component> entries);
    void replace(qsizetype index, Component entry);
    // Just after the parent's last present descendant; the end without a "/"
    // or when the parent is not in the mirror.
    qsizetype insertionIndex(const QString& globalId) const;
    void insert(qsizetype index, std::vector<Component> entries);
    // The id and everything below it; the others keep their order.
    void removeSubtree(const QString& globalId);

private:
    void reindex();
    // The positions of the entries from first on; changes near the end, where
    // a connect adds, stay cheap.
    void reindexFrom(qsizetype first);

    std::vector<Component> m_entries;
    QHash<QString, qsizetype> m_index;
};

namespace detail {

// One property-write subscription, keyed "globalId::path": the SDK's own
// write subscription when there is one, and the listeners it serves.
struct PropertyWriteRegistration
{
    opendaq::DaqEventSubscriptionPtr subscription;
    QList<PropertyWriteListener> listeners;
};

using PropertyWriteRegistrations = std::map<QString, PropertyWriteRegistration>;

// "globalId::path"
QString propertyWriteKey(const QString& globalId, const QString& propertyPath);

// The worker's zero-delay yield: the awaiting coroutine resumes from the back
// of the worker's queue. Ending the object resumes every waiting coroutine at
// once with false, so no frame outlives the worker.
class WorkerYield : public QObject
{
public:
    WorkerYield() = default;
    ~WorkerYield() override;

    struct Awaiter
    {
        WorkerYield& owner;
        std::coroutine_handle<> handle;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting);
        // Whether the caller may go on.
        bool await_resume() const noexcept { return !owner.m_ending; }
    };

    Awaiter next() { return Awaiter{*this, {}}; }

private:
    void resume(std::coroutine_handle<> handle);

    std::vector<std::coroutine_handle<>> m_waiting;
    bool m_ending = false;
};

} // namespace detail

} // namespace bridge

QUORVANEM_DECLARE_METATYPE(std::vector<bridge::Component>)
