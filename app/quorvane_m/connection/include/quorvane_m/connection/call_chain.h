#pragma once

// Runs calls one after the other: each starts once the one before has ended,
// whatever its outcome, and raises only its own error.

#include <QObject>
#include <memory>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

namespace connection {

namespace detail {
// One call of a chain; tells the next call that it has ended.
class CallLink : public QObject
{
    Q_OBJECT
public:
    bool done = false;
Q_SIGNALS:
    void finished();
};
} // namespace detail

class CallChain
{
public:
    template <typename T, typename Call>
    QCoro::Task<T> run(Call call)
    {
        auto previous = m_last;
        auto mine = std::make_shared<Link>();
        m_last = mine;
        if (previous && !previous->done)
            co_await qCoro(previous.get(), &Link::finished);
        struct Finish
        {
            std::shared_ptr<Link> link;
            ~Finish()
            {
                link->done = true;
                Q_EMIT link->finished();
            }
        } finish{mine};
        co_return co_await call();
    }

    bool busy() const { return m_last && !m_last->done; }

private:
    using Link = detail::CallLink;
    std::shared_ptr<Link> m_last;
};

} // namespace connection
