/*
 * Caches each parent's types and passes device calls to two stored functions. The public
 * constructor binds them to the connection repository by reference, so that repository must
 * outlive this object.
 */
#include "quorvane_m/function_blocks/function_block_repository.h"

#include "quorvane_m/connection/opendaq_repository.h"

namespace function_blocks {

FunctionBlockRepository::FunctionBlockRepository(connection::OpenDAQRepository& repository)
    : FunctionBlockRepository(
          [&repository](QString parentId) {
              return repository.getAvailableFunctionBlockTypes(std::move(parentId));
          },
          [&repository](QString parentId, QString typeId) {
              return repository.addFunctionBlock(std::move(parentId), std::move(typeId));
          })
{}

FunctionBlockRepository::FunctionBlockRepository(Fetch fetch, Add add)
    : m_fetch(std::move(fetch)), m_add(std::move(add))
{}

QCoro::Task<> FunctionBlockRepository::fetchDeviceFunctionBlock(QString parentId)
{
    auto types = co_await m_fetch(parentId);
    // A throwing fetch leaves the coroutine before this line, which is how the older entry
    // survives. Replacing an entry changes the list behind a pointer from typesOf(), so don't hold
    // that pointer across a fetch.
    m_byParent[parentId] = std::move(types);
}

QCoro::Task<QString> FunctionBlockRepository::addFunctionBlock(QString parentId, QString typeId)
{
    co_return co_await m_add(std::move(parentId), std::move(typeId));
}

const bridge::DaqFunctionBlockTypeList*
FunctionBlockRepository::typesOf(const QString& parentId) const
{
    const auto found = m_byParent.find(parentId);
    return found == m_byParent.end() ? nullptr : &found->second;
}

} // namespace function_blocks
