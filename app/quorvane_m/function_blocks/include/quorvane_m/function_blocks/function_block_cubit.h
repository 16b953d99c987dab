#pragma once

// The app's one holder of function block types: fetches a parent's list,
// keeps the search text, filters, and runs adds. Each add carries the token
// of whoever asked, and its outcome carries it back, so only the asking page
// acts on it.

#include "quorvane_m/function_blocks/function_block_repository.h"
#include "quorvanem/common/state_holder.h"

#include <QString>
#include <qcoro/qcorotask.h>
#include <variant>

namespace function_blocks {

// Without ==: two equal emissions in a row both reach the listeners.
struct FunctionBlockInitialState
{};
struct FunctionBlockGetLoadingState
{};
struct FunctionBlockGetSuccessState
{};
struct FunctionBlockGetFailureState
{};
struct FunctionBlockAddLoadingState
{
    quint64 token = 0;
};
struct FunctionBlockAddSuccessState
{
    QString functionBlockId;
    quint64 token = 0;
};
struct FunctionBlockAddFailureState
{
    quint64 token = 0;
};
struct FunctionBlockSearchState
{};

using FunctionBlockState = std::variant<FunctionBlockInitialState, FunctionBlockGetLoadingState,
                                        FunctionBlockGetSuccessState, FunctionBlockGetFailureState,
                                        FunctionBlockAddLoadingState, FunctionBlockAddSuccessState,
                                        FunctionBlockAddFailureState, FunctionBlockSearchState>;

class FunctionBlockCubit final : public common::StateHolder<FunctionBlockState>
{
    Q_OBJECT

public:
    explicit FunctionBlockCubit(FunctionBlockRepository& repository, QObject* parent = nullptr);

    FunctionBlockRepository& repository() const { return m_repository; }
    const QString& searchText() const { return m_searchText; }
    // A token no earlier add has carried.
    quint64 nextToken() { return ++m_lastToken; }

    QCoro::Task<> get(QString parentId);
    QCoro::Task<> add(QString parentId, QString typeId, quint64 token = 0);
    void search(const QString& text);
    // The parent's types whose name, else description, contains the search
    // text (lower-cased); all of them while it is empty.
    bridge::DaqFunctionBlockTypeList filteredFunctionBlocks(const QString& parentId) const;

private:
    FunctionBlockRepository& m_repository;
    QString m_searchText;
    quint64 m_lastToken = 0;
};

} // namespace function_blocks
