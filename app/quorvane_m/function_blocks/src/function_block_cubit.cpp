/*
 * Turns the repository's awaited calls into states for the listeners. get() and add() emit a
 * loading state, await, then emit one success or failure. The states carry no lists: a listener
 * calls filteredFunctionBlocks(), which applies the current search text to what the repository
 * holds at that moment.
 */
#include "quorvane_m/function_blocks/function_block_cubit.h"

#include "quorvane_m/shell/error_log.h"

#include <QDebug>
#include <QPointer>

namespace function_blocks {

FunctionBlockCubit::FunctionBlockCubit(FunctionBlockRepository& repository, QObject* parent)
    : StateHolder(FunctionBlockInitialState{}, parent), m_repository(repository)
{}

QCoro::Task<> FunctionBlockCubit::get(QString parentId)
{
    // The cubit may be destroyed during the await, so no member is touched after it until this
    // pointer has been checked.
    const QPointer<FunctionBlockCubit> self(this);
    emitState(FunctionBlockGetLoadingState{});
    // Emitting after the try block keeps an exception from a listener from being taken for a
    // failed fetch.
    bool fetched = false;
    try {
        co_await m_repository.fetchDeviceFunctionBlock(parentId);
        fetched = true;
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Error fetching function blocks: %1")
                                  .arg(shell::describeError(std::current_exception()));
    }
    if (!self)
        co_return;
    if (fetched)
        emitState(FunctionBlockGetSuccessState{});
    else
        emitState(FunctionBlockGetFailureState{});
}

QCoro::Task<> FunctionBlockCubit::add(QString parentId, QString typeId, quint64 token)
{
    const QPointer<FunctionBlockCubit> self(this);
    emitState(FunctionBlockAddLoadingState{token});
    QString added;
    try {
        added = co_await m_repository.addFunctionBlock(std::move(parentId), std::move(typeId));
    } catch (...) {
        shell::logError(std::current_exception());
        added.clear();
    }
    if (!self)
        co_return;
    // An exception and an empty id from the device end in the same failure state.
    if (added.isEmpty())
        emitState(FunctionBlockAddFailureState{token});
    else
        emitState(FunctionBlockAddSuccessState{added, token});
}

void FunctionBlockCubit::search(const QString& text)
{
    m_searchText = text;
    emitState(FunctionBlockSearchState{});
}

bridge::DaqFunctionBlockTypeList
FunctionBlockCubit::filteredFunctionBlocks(const QString& parentId) const
{
    const auto* held = m_repository.typesOf(parentId);
    if (!held)
        return {};
    // The unfiltered list may still contain null entries, which the search below drops, so callers
    // check each one.
    if (m_searchText.isEmpty())
        return *held;
    const QString needle = m_searchText.toLower();
    bridge::DaqFunctionBlockTypeList kept;
    for (const auto& type : *held) {
        if (!type)
            continue;
        if (type->name().toLower().contains(needle) ||
            type->description().toLower().contains(needle))
            kept.push_back(type);
    }
    return kept;
}

} // namespace function_blocks
