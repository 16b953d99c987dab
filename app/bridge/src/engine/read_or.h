#pragma once

// Reading one attribute of a native object that may fail on its own, without
// giving up the whole record.

namespace bridge {

// What `read` gives, or `fallback` when it throws.
template <typename Read>
auto readOr(Read&& read, decltype(read()) fallback) -> decltype(read())
{
    try {
        return read();
    } catch (...) {
        return fallback;
    }
}

} // namespace bridge
