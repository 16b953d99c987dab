#pragma once

// What the worker answers about components found in its mirror: search hits
// with their folder-free ancestor paths, display paths and the argument
// descriptions of callable properties. Plain values, copied to the UI.

#include "quorvanem/bridge/component_models.h"
#include "quorvanem/common/meta_type.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace bridge {

// One folder-free ancestor of a search hit.
struct ComponentPathRecord
{
    QString globalId;
    // The ComponentKind name ("device", "channel", ...).
    QString kind;
    // The name, or the local id when the name is empty.
    QString name;

    friend bool operator==(const ComponentPathRecord&, const ComponentPathRecord&) = default;
};

struct PropertyMatch
{
    ComponentProperty property;
    // Property names from the top-level property down to the matched one.
    QStringList path;
    double score = 0.0;
};

struct AttributeMatch
{
    // "Name", "Description", "Active" or "Visible".
    QString attribute;
    double score = 0.0;

    friend bool operator==(const AttributeMatch&, const AttributeMatch&) = default;
};

struct ComponentSearchResult
{
    Component component;
    // Root first.
    QList<ComponentPathRecord> path;
    bool matchedComponent = false;
    // Best score first.
    QList<PropertyMatch> matchedProperties;
    QList<AttributeMatch> matchedAttributes;
};

using ComponentSearchResultList = QList<ComponentSearchResult>;

// One level of a display path: (kind, name).
struct ComponentPathEntry
{
    QString kind;
    QString name;

    friend bool operator==(const ComponentPathEntry&, const ComponentPathEntry&) = default;
};

using ComponentPathEntryList = QList<ComponentPathEntry>;

// One argument of a callable property: (name, core type name).
struct CallableArgument
{
    QString name;
    QString type;

    friend bool operator==(const CallableArgument&, const CallableArgument&) = default;
};

using CallableArgumentList = QList<CallableArgument>;

} // namespace bridge

QUORVANEM_DECLARE_METATYPE(bridge::ComponentSearchResultList)
QUORVANEM_DECLARE_METATYPE(bridge::ComponentPathEntryList)
QUORVANEM_DECLARE_METATYPE(bridge::CallableArgumentList)
