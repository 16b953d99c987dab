/*
 * Finds embedded bytes by type, id and language, but only while the library holding the table has
 * its expected file name. ModuleResourceLookup::find asks the dynamic loader which file the table
 * was loaded from, then runs the linear search in findResourceEntry. A refused module and an
 * unknown key look the same to the caller.
 */
#include "resource_lookup.h"

#include <dlfcn.h>
#include <string_view>

namespace quorvane_alert {

std::span<const std::uint8_t> findResourceEntry(std::span<const ResourceEntry> table,
                                                std::uint16_t type, std::uint16_t id,
                                                std::uint16_t language)
{
    for (const ResourceEntry& entry : table) {
        if (entry.type == type && entry.id == id && entry.language == language)
            return entry.bytes;
    }
    return {};
}

ModuleResourceLookup::ModuleResourceLookup(std::string moduleName,
                                           std::span<const ResourceEntry> table)
    : m_moduleFileName("lib" + moduleName + ".so"), m_table(table)
{}

std::span<const std::uint8_t> ModuleResourceLookup::find(std::uint16_t type, std::uint16_t id,
                                                         std::uint16_t language) const
{
    // Emptiness is tested first, as an empty table has no entry whose address could identify a
    // module.
    if (m_table.empty() || !tableIsInNamedModule())
        return {};
    return findResourceEntry(m_table, type, id, language);
}

bool ModuleResourceLookup::tableIsInNamedModule() const
{
    Dl_info info{};
    if (dladdr(m_table.data(), &info) == 0 || info.dli_fname == nullptr)
        return false;
    std::string_view path = info.dli_fname;
    if (const auto slash = path.rfind('/'); slash != std::string_view::npos)
        path.remove_prefix(slash + 1);
    return path == m_moduleFileName;
}

} // namespace quorvane_alert
