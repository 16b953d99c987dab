#pragma once

// The base of every state holder: the current state, a stateChanged signal and
// closing. Qt signals cannot be templates, so the signal lives in a small
// QObject base and the typed state in the template on top of it.

#include <QObject>
#include <QPointer>
#include <concepts>
#include <type_traits>
#include <utility>
#include <variant>

namespace common {

namespace detail {
// std::variant declares == for any alternatives, so ask the alternatives.
template <typename T>
struct ComparableState : std::bool_constant<std::equality_comparable<T>>
{};
template <typename... Ts>
struct ComparableState<std::variant<Ts...>>
    : std::bool_constant<(std::equality_comparable<Ts> && ...)>
{};
} // namespace detail

class StateHolderBase : public QObject
{
    Q_OBJECT

public:
    ~StateHolderBase() override;

    bool isClosed() const noexcept { return m_closed; }

    // Ends the holder's life as a source of states: later emits (late results
    // of work started before) are dropped, onClose() runs once, then closed()
    // is emitted. Closing twice does nothing.
    void close();

Q_SIGNALS:
    // The state has changed; read it with state().
    void stateChanged();
    void closed();

protected:
    explicit StateHolderBase(QObject* parent = nullptr);

    // Stops what the holder runs on its own: timers, subscriptions.
    virtual void onClose() {}

private:
    bool m_closed = false;
};

template <typename State>
class StateHolder : public StateHolderBase
{
public:
    using StateType = State;

    const State& state() const noexcept { return m_state; }

    // For a state family held as a std::variant: the current state as one
    // alternative, or null while it is another.
    template <typename Alternative>
    const Alternative* stateAs() const noexcept
    {
        return std::get_if<Alternative>(&m_state);
    }

    template <typename Alternative>
    bool holds() const noexcept
    {
        return std::holds_alternative<Alternative>(m_state);
    }

    // Calls `listener(state)` on every change while `context` lives; the
    // connection ends with either side.
    template <typename Listener>
    QMetaObject::Connection listen(QObject* context, Listener listener) const
    {
        return QObject::connect(this, &StateHolderBase::stateChanged, context,
                                [this, listener = std::move(listener)]() { listener(m_state); });
    }

protected:
    explicit StateHolder(State initial, QObject* parent = nullptr)
        : StateHolderBase(parent), m_state(std::move(initial))
    {}

    // Publishes a new state. Dropped after close(); also dropped when the
    // state compares equal to the current one and something was already
    // published, since listeners would only redraw the same thing. States
    // without == (for a variant: any alternative without it) always publish.
    // Returns whether the state was published.
    bool emitState(State next)
    {
        if (isClosed())
            return false;
        if constexpr (detail::ComparableState<State>::value) {
            if (m_emitted && next == m_state)
                return false;
        }
        m_state = std::move(next);
        m_emitted = true;
        Q_EMIT stateChanged();
        return true;
    }

private:
    State m_state;
    bool m_emitted = false;
};

} // namespace common
