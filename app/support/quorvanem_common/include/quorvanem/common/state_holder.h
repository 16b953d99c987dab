#pragma once

// The base of every state holder: the current state, a stateChanged signal and
// closing. Qt signals cannot be templates, so the signal lives in a small
// QObject base and the typed state in the template on top of it.
//
// A listener may publish from inside its callback. That state waits until the
// one being delivered has reached every listener, so each listener sees every
// state, in order, as it was published.

#include <QObject>
#include <QPointer>
#include <concepts>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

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
    // One published state is being delivered; listen() hands it to its
    // listener. state() may already be newer when a listener published again.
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

    // The newest state, also while older ones are still being delivered.
    const State& state() const noexcept { return m_pending.empty() ? m_state : m_pending.back(); }

    // For a state family held as a std::variant: the current state as one
    // alternative, or null while it is another.
    template <typename Alternative>
    const Alternative* stateAs() const noexcept
    {
        return std::get_if<Alternative>(&state());
    }

    template <typename Alternative>
    bool holds() const noexcept
    {
        return std::holds_alternative<Alternative>(state());
    }

    // Calls `listener(state)` with every published state while `context`
    // lives; the connection ends with either side.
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
    // state compares equal to the newest one and something was already
    // published, since listeners would only redraw the same thing. States
    // without == (for a variant: any alternative without it) always publish.
    // Returns whether the state was published. A close() while states wait
    // for delivery drops them too; state() still answers the newest.
    bool emitState(State next)
    {
        if (isClosed())
            return false;
        if constexpr (detail::ComparableState<State>::value) {
            if (m_emitted && next == state())
                return false;
        }
        m_emitted = true;
        if (m_delivering) {
            m_pending.push_back(std::move(next));
            return true;
        }
        m_state = std::move(next);
        deliver();
        return true;
    }

private:
    // m_state is the state being delivered, so it stays put while listeners
    // hold it; states published meanwhile wait in m_pending and move into
    // m_state one at a time, between deliveries.
    void deliver()
    {
        const QPointer<StateHolderBase> alive(this);
        m_delivering = true;
        std::size_t taken = 0;
        try {
            for (;;) {
                Q_EMIT stateChanged();
                if (!alive) // a listener destroyed the holder
                    return;
                if (taken == m_pending.size() || isClosed())
                    break;
                m_state = std::move(m_pending[taken++]);
                if (taken == m_pending.size()) { // so state() never answers a moved-from one
                    m_pending.clear();
                    taken = 0;
                }
            }
        } catch (...) {
            if (alive)
                settle(taken);
            throw;
        }
        settle(taken);
    }

    // Keeps the newest state as the current one when some were not delivered.
    void settle(std::size_t taken)
    {
        if (taken < m_pending.size())
            m_state = std::move(m_pending.back());
        m_pending.clear();
        m_delivering = false;
    }

    State m_state;
    std::vector<State> m_pending;
    bool m_emitted = false;
    bool m_delivering = false;
};

} // namespace common
