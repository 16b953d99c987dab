#pragma once

// The function block types each parent component offers, as last fetched,
// and the add call. Entries are only ever replaced, never removed.

#include "quorvanem/bridge/daq_types.h"

#include <QString>
#include <functional>
#include <map>
#include <qcoro/qcorotask.h>

namespace connection {
class OpenDAQRepository;
}

namespace function_blocks {

class FunctionBlockRepository
{
public:
    using Fetch = std::function<QCoro::Task<bridge::DaqFunctionBlockTypeList>(QString parentId)>;
    using Add = std::function<QCoro::Task<QString>(QString parentId, QString typeId)>;

    explicit FunctionBlockRepository(connection::OpenDAQRepository& repository);
    // For tests: the two device calls scripted.
    FunctionBlockRepository(Fetch fetch, Add add);

    // Asks the device every time and stores the answer under the id; a
    // failure is passed on and keeps the older entry.
    QCoro::Task<> fetchDeviceFunctionBlock(QString parentId);
    // The new block's global id (empty when the device added nothing).
    QCoro::Task<QString> addFunctionBlock(QString parentId, QString typeId);

    // Parent global id to its types, in the device's order.
    const std::map<QString, bridge::DaqFunctionBlockTypeList>& functionBlockTypesByParent() const
    {
        return m_byParent;
    }
    // The list held for the parent, null when none was ever fetched.
    const bridge::DaqFunctionBlockTypeList* typesOf(const QString& parentId) const;

private:
    Fetch m_fetch;
    Add m_add;
    std::map<QString, bridge::DaqFunctionBlockTypeList> m_byParent;
};

} // namespace function_blocks
