#pragma once

// The promotional overlay's state holder. No content source exists for it, so
// it never loads anything: the function block page asks, and nothing shows.

#include "quorvanem/common/state_holder.h"

#include <QString>
#include <variant>

namespace shell {

enum class AdAction
{
    onAddFunctionBlock,
};

struct AdContent
{
    QString title;
    QString text;
    AdAction action = AdAction::onAddFunctionBlock;
    bool operator==(const AdContent&) const = default;
};

struct AdsLoadEvent
{
    AdAction action = AdAction::onAddFunctionBlock;
};
struct AdsStoppedEvent
{};

struct AdsInitialState
{
    bool operator==(const AdsInitialState&) const = default;
};
struct AdsLoadedState
{
    AdContent content;
    bool operator==(const AdsLoadedState&) const = default;
};
struct AdsStoppedState
{
    bool operator==(const AdsStoppedState&) const = default;
};

using AdsState = std::variant<AdsInitialState, AdsLoadedState, AdsStoppedState>;

class AdsBloc : public common::StateHolder<AdsState>
{
public:
    explicit AdsBloc(QObject* parent = nullptr) : StateHolder(AdsInitialState{}, parent) {}

    // Nothing to load: the state stays as it is.
    void add(const AdsLoadEvent&) {}
    void add(const AdsStoppedEvent&) { emitState(AdsStoppedState{}); }
};

} // namespace shell
