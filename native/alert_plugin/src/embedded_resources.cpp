/*
 * Serves a one-entry static table, so the returned span stays valid after the call.
 */
#include "embedded_resources.h"

#include "alert_wav.h"

namespace quorvane_alert {

std::span<const ResourceEntry> embeddedResources()
{
    static constexpr ResourceEntry table[] = {
        {resourceTypeRawData, 101, languageEnglishUs, detail::alertWav},
    };
    return table;
}

} // namespace quorvane_alert
