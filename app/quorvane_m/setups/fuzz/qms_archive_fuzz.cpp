// libFuzzer target: archive bytes through the reader, every part reader, the
// picture extraction, a rewrite, the group members' meta.json rewrite, the
// whole decoding with the instrument images restored, and the retarget
// routines. The bytes are also taken as the views, the configuration and the
// meta.json of archives around them, so that mutations reach the view walks
// and the member readers without having to get through Deflate.
#include "quorvane_m/setups/config_device_retarget.h"
#include "quorvane_m/setups/qms_archive.h"
#include "quorvane_m/setups/qms_device_retarget.h"
#include "quorvane_m/setups/qms_image_utils.h"
#include "quorvane_m/setups/qms_setup_decode.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// The restored images go to a folder of the run's own, emptied now and then;
// in memory where there is a file system for it, since every write is synced.
QTemporaryDir* imagesFolder()
{
    static auto folder = [] {
        const QString memory = QStringLiteral("/dev/shm");
        return QFileInfo(memory).isDir() && QFileInfo(memory).isWritable()
                   ? std::make_unique<QTemporaryDir>(memory + QStringLiteral("/qms_fuzz-XXXXXX"))
                   : std::make_unique<QTemporaryDir>();
    }();
    return folder.get();
}

void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

setups::ConfigDeviceIdentity destination()
{
    setups::ConfigDeviceIdentity identity;
    identity.serialNumber = QStringLiteral("QF2099");
    identity.manufacturer = QStringLiteral("Quorvane");
    identity.names = {QStringLiteral("Granvelt 8")};
    identity.subdevices = std::vector<setups::SubdeviceIdentity>{
        {QStringLiteral("M1"), {QStringLiteral("Module")}, std::nullopt, QStringLiteral("QM7001")}};
    return identity;
}

void retargetArchive(const QByteArray& bytes)
{
    const auto target = destination();
    for (const bool confirmed : {false, true})
        setups::retargetQmsToDevice(bytes, target, confirmed);
}

void retargetTexts(const QByteArray& bytes)
{
    const auto target = destination();
    const auto text = QString::fromUtf8(bytes);
    setups::retargetConfigToDevice(setups::unwrapConfigJsonText(text), target, true);
    setups::retargetViewsToDevice(text, target, true);
}

QByteArray archiveAround(const QByteArray& text)
{
    static const QByteArray picture = [] {
        QByteArray png("\x89PNG\r\n\x1a\n", 8);
        return png + QByteArray(16, '\0');
    }();
    // Stored, not deflated: the fuzzer's time goes to the readers.
    setups::QmsArchive archive;
    const auto addStored = [&](const char* name, QByteArray data) {
        archive.add(setups::QmsEntry{QString::fromLatin1(name), std::move(data),
                                     setups::QmsEntryKind::file, setups::QmsCompression::store, 0});
    };
    addStored("config.json",
              QByteArray(R"({"serialNumber":"AB1234","name":"Granvelt 8","Dev":{"items":)"
                         R"({"M1":{"name":"Module","serialNumber":"MX4321"}}}})"));
    addStored("views.json", text);
    addStored("meta.json", QByteArray(R"({"version":1,"origin":{"serialNumber":"AB1234",)"
                                      R"("manufacturer":"Quorvane","model":"Granvelt 8"}})"));
    addStored("images/a.png", picture);
    addStored("images/b.png", picture + "b");
    addStored("images/manifest.json",
              QByteArray(R"({"/p/a.png":"images/a.png","/p/b.png":"images/b.png",)"
                         R"("/p/c.png":"images/../c.png"})"));
    addStored("thumbnails/0.png", picture);
    return setups::encodeZip(archive);
}

// The members' road of a local group setup: read them, put one more in, and
// write meta.json and the archive again.
void rewriteMembers(const setups::QmsArchive& archive)
{
    std::vector<setups::QmsOrigin> origins;
    for (auto& member : setups::findQmsMembers(archive))
        origins.push_back(std::move(member.origin));
    setups::QmsOrigin added;
    added.serialNumber = QStringLiteral("QF2099");
    origins.push_back(added);
    try {
        const auto meta = setups::qmsMetaWithMembers(archive, origins);
        setups::rebuildQmsArchive(archive, {{QStringLiteral("configs/QF2099.json"), "{}"},
                                            {QStringLiteral("meta.json"), meta}});
    } catch (const std::runtime_error&) {
        // A meta.json too deep to carry over, or a name libzip refuses.
    }
}

void readMeta(const QByteArray& text)
{
    setups::QmsArchive archive;
    archive.addFile(QStringLiteral("meta.json"), text);
    archive.addFile(QStringLiteral("configs/AB1234.json"), "{}");
    archive.addFile(QStringLiteral("configs/S1.json"), "{}");
    setups::findQmsOrigin(archive);
    setups::findQmsGroup(archive);
    rewriteMembers(archive);
}

void decodeWhole(const QByteArray& bytes)
{
    const auto folder = imagesFolder()->path();
    try {
        setups::parseQmsBytes(
            bytes, QStringLiteral("fuzz"), [](const common::Json& view) { return view; },
            [&](const setups::QmsArchive& archive, std::vector<common::Json>& views) {
                setups::QmsImageUtils::restoreWidgetImages(archive, views, folder);
            });
    } catch (const setups::QmsParseException&) {
    }
    static int runs = 0;
    if (++runs % 256 == 0) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(dropMessages);
    imagesFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Small caps keep a bomb from exhausting the fuzzer's memory.
    const setups::QmsLimits limits{1000, 16 << 20, 64 << 20};
    const auto bytes =
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    setups::extractSetupThumbnail(bytes, limits);
    retargetTexts(bytes);
    readMeta(bytes);
    const auto around = archiveAround(bytes);
    decodeWhole(around);
    retargetArchive(around);
    try {
        const auto archive = setups::openQms(bytes, limits);
        setups::readQmsMeta(archive);
        setups::findQmsOrigin(archive);
        setups::findQmsGroup(archive);
        rewriteMembers(archive);
        setups::findQmsConfig(archive);
        try {
            setups::readQmsViewMaps(archive, setups::QmsParseErrorCode::invalidViews);
        } catch (const setups::QmsParseException&) {
        }
        // These open the archive again with the app's own caps: only what
        // passed the small ones above goes on.
        decodeWhole(bytes);
        retargetArchive(bytes);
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
