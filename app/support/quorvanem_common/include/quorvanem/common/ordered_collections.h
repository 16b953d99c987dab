#pragma once

// Insertion-ordered sets and maps: iteration follows first insertion; assigning
// to an existing key keeps its place; erase() keeps the order of the rest.
// (unordered_erase() is faster but moves the last entry into the gap.)

#include "quorvanem/common/json.h"

#include <functional>
#include <tsl/ordered_map.h>
#include <tsl/ordered_set.h>
#include <vector>

namespace common {

template <typename Key, typename Value, typename Hash = std::hash<Key>,
          typename KeyEqual = std::equal_to<Key>>
using OrderedMap =
    tsl::ordered_map<Key, Value, Hash, KeyEqual, std::allocator<std::pair<Key, Value>>,
                     std::vector<std::pair<Key, Value>>>;

template <typename Key, typename Hash = std::hash<Key>, typename KeyEqual = std::equal_to<Key>>
using OrderedSet = tsl::ordered_set<Key, Hash, KeyEqual, std::allocator<Key>, std::vector<Key>>;

// Keys that are raw JSON values, compared as JSON compares them (1 == 1.0).
template <typename Value>
using OrderedJsonMap = OrderedMap<Json, Value, JsonHash>;

} // namespace common
