#include "quorvanem/common/state_holder.h"

namespace common {

StateHolderBase::StateHolderBase(QObject* parent) : QObject(parent) {}

StateHolderBase::~StateHolderBase() = default;

void StateHolderBase::close()
{
    if (m_closed)
        return;
    m_closed = true;
    onClose();
    Q_EMIT closed();
}

} // namespace common
