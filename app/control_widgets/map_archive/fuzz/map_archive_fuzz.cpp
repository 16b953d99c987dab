// libFuzzer target: archive bytes through the manifest and every tile entry.
#include "quorvane/map/archive_reader.h"
#include "quorvane/map/map_errors.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        auto reader = map::ArchiveReader::openMemory(
            std::span(reinterpret_cast<const std::byte*>(data), size));
        while (reader.next()) {
        }
    } catch (const map::MapError&) {
    }
    return 0;
}
