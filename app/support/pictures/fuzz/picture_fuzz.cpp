// libFuzzer target: the bytes of a picture from outside, read as each reader
// of the app reads one: an instrument's picture at its own size, a setup's
// icon or view thumbnail for its tile, and the check an instrument image
// passes before it is packed into a setup.
#include "quorvanem/pictures/picture_reader.h"

#include <QGuiApplication>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>

namespace {

void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qInstallMessageHandler(dropMessages);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto bytes =
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    pictures::readPicture(bytes);
    pictures::PictureLimits tile;
    tile.fitInto = QSize(480, 480);
    pictures::readPicture(bytes, tile);
    return 0;
}
