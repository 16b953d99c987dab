#pragma once

#include <stdexcept>

namespace map {

// Every failure of the tile cache and its archives; the message is what the
// operator's notice shows after "Import failed: " or "Export failed: ".
class MapError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An archive that is not a readable offline map.
class FormatError : public MapError
{
public:
    using MapError::MapError;
};

// An argument that names nothing, such as an unknown store.
class InvalidArgumentError : public MapError
{
public:
    using MapError::MapError;
};

// The database or its folder failed.
class DatabaseError : public MapError
{
public:
    using MapError::MapError;
};

} // namespace map
