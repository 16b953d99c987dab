#pragma once

namespace component_grid::testing {

// QCoro's promise moves from any non-const lvalue given to co_return, so a
// stand-in that answers from a member would empty it after the first call.
template <typename T>
T copyOf(const T& value)
{
    return value;
}

} // namespace component_grid::testing
