// libFuzzer target: archive bytes through the reader, every part reader, the
// picture extraction and a rewrite.
#include "quorvane_m/setups/qms_archive.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Small caps keep a bomb from exhausting the fuzzer's memory.
    const setups::QmsLimits limits{1000, 16 << 20, 64 << 20};
    const auto bytes =
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    setups::extractSetupThumbnail(bytes, limits);
    try {
        const auto archive = setups::openQms(bytes, limits);
        setups::readQmsMeta(archive);
        setups::findQmsOrigin(archive);
        setups::findQmsGroup(archive);
        setups::findQmsMembers(archive);
        setups::findQmsConfig(archive);
        try {
            setups::readQmsViewMaps(archive, setups::QmsParseErrorCode::invalidViews);
        } catch (const setups::QmsParseException&) {
        }
        const auto rebuilt = setups::rebuildQmsArchive(
            archive, {{QStringLiteral("meta.json"), QByteArray("{\"version\":1}")}},
            {QStringLiteral("icon.png")});
        setups::openQms(rebuilt, limits);
    } catch (const setups::QmsParseException&) {
    } catch (const std::runtime_error&) {
        // What libzip refuses to write (a name it cannot take) is thrown.
    }
    return 0;
}
