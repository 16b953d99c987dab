#pragma once

// The attribute rows of a component page (name, description, active flag,
// global id, local id, tags) and the text dialog that renames a component or
// changes its description, written as attribute writes.

#include "quorvanem/bridge/tree_node.h"
#include "quorvanem/common/clock.h"

#include <QString>
#include <QWidget>
#include <chrono>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

namespace connection {
class OpenDAQRepository;
}

namespace component {

class ComponentPage;

// The global id without its first two "/" pieces: "/quorvanem/Dev/A1" → "Dev/A1".
QString attributeWritePath(const QString& globalId);

// The six rows, each followed by a divider, in a column of their own.
QWidget* attributeRows(ComponentPage& page, connection::OpenDAQRepository& repository,
                       common::Clock& clock, const bridge::TreeNode& component, bool readOnly,
                       QWidget* parent = nullptr);

class AttributeList
{
public:
    // Busy covers the write and this long after it.
    static constexpr std::chrono::milliseconds kSettle{500};

    // The dialog over `context`'s window: (text, auto-increment flag) when
    // confirmed, none when cancelled. A write the device refuses shows the
    // red notice "Error"; the dialog still closes with the pair.
    static QCoro::Task<std::optional<std::pair<QString, bool>>>
    stringDialog(QWidget* context, connection::OpenDAQRepository& repository, QString attributeName,
                 QString currentValue, bridge::TreeNode component, bool showAutoIncrement = false,
                 common::Clock& clock = common::SystemClock::instance());
};

} // namespace component
