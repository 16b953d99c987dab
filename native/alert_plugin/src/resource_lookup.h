#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quorvane_alert {

// Raw data, as the resource compiler files it.
inline constexpr std::uint16_t resourceTypeRawData = 10;
inline constexpr std::uint16_t languageEnglishUs = 1033;

// One resource compiled into a module: its key and its bytes, which stay in the
// module's read-only data.
struct ResourceEntry
{
    std::uint16_t type = 0;
    std::uint16_t id = 0;
    std::uint16_t language = 0;
    std::span<const std::uint8_t> bytes;
};

// Finds a resource of the plug-in's own module. A missing resource is an empty
// span whose data() is null.
class ResourceLookup
{
public:
    virtual ~ResourceLookup() = default;
    virtual std::span<const std::uint8_t> find(std::uint16_t type, std::uint16_t id,
                                               std::uint16_t language) const = 0;
};

std::span<const std::uint8_t> findResourceEntry(std::span<const ResourceEntry> table,
                                                std::uint16_t type, std::uint16_t id,
                                                std::uint16_t language);

// Looks resources up in `table`, which must live in the loaded module named
// `moduleName` (the file lib<moduleName>.so): a module that was renamed has no
// resources, as its name no longer leads to it.
class ModuleResourceLookup final : public ResourceLookup
{
public:
    ModuleResourceLookup(std::string moduleName, std::span<const ResourceEntry> table);

    std::span<const std::uint8_t> find(std::uint16_t type, std::uint16_t id,
                                       std::uint16_t language) const override;

private:
    bool tableIsInNamedModule() const;

    std::string m_moduleFileName;
    std::span<const ResourceEntry> m_table;
};

} // namespace quorvane_alert
