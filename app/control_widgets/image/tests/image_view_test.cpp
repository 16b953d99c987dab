#include "quorvane/image/image_texts.h"
#include "quorvane/image/image_view.h"

#include <QBuffer>
#include <QDataStream>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace instruments;

// A loopback HTTP server with one way of answering.
class PictureServer
{
public:
    enum class Mode
    {
        picture,
        oversized,
        stall,
        redirectToFtp,
    };

    explicit PictureServer(Mode mode) : m_mode(mode)
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (auto* socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { answer(socket); });
        });
    }

    QString url() const
    {
        return QString("http://127.0.0.1:%1/picture.png").arg(m_server.serverPort());
    }

    // A noisy picture does not compress: 200 x 200 is well above 64 KiB.
    static QByteArray png(QSize size, bool noisy = false)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::darkCyan);
        for (int y = 0; noisy && y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y, QRandomGenerator::global()->generate() | 0xFF000000u);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

private:
    void answer(QTcpSocket* socket)
    {
        if (!socket->readAll().contains("\r\n\r\n") || m_mode == Mode::stall)
            return;
        QByteArray head;
        QByteArray body;
        switch (m_mode) {
        case Mode::picture:
            body = png({40, 20});
            head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n";
            break;
        case Mode::oversized:
            // A real picture: only the size cap refuses it.
            body = png({200, 200}, true);
            EXPECT_GT(body.size(), 64 * 1024);
            head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n";
            break;
        case Mode::redirectToFtp:
            head = "HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/picture.png\r\n";
            break;
        case Mode::stall:
            return;
        }
        socket->write(head + "Content-Length: " + QByteArray::number(body.size()) +
                      "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    Mode m_mode;
    QTcpServer m_server;
};

std::unique_ptr<ImageView> shownImage(ImageSource source, QString path,
                                      ImageFit fit = ImageFit::contain,
                                      qint64 maxPixels = pictures::kMaxPicturePixels)
{
    auto fields = ImageWidget::newImageFields(path.toStdString());
    fields.imageSource = source;
    fields.imageFit = fit;
    ImageLoadLimits limits;
    limits.transferTimeout = std::chrono::milliseconds(400);
    limits.maxBytes = 64 * 1024;
    limits.maxPixels = maxPixels;
    auto view = std::make_unique<ImageView>(
        std::make_shared<ImageWidget>(fields, ControlWidgetCallbacks{}), limits);
    view->resize(300, 200);
    view->start();
    return view;
}

// Waits for the load while the event loop keeps running.
bool settles(ImageView& view)
{
    QSignalSpy spy(&view, &ImageView::settled);
    return spy.wait(20000);
}

TEST(ImageView, UnknownSourceShowsItsText)
{
    const auto view = shownImage(ImageSource::unknown, "ftp://host/p.png");
    EXPECT_EQ(view->errorText(), QString("ImageSource.unknown! imagePath: ftp://host/p.png"));
    EXPECT_EQ(view->loads(), 0);
}

TEST(ImageView, FilesLoadOncePerRecord)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("plant.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(PictureServer::png({80, 40}));
    file.close();
    const auto view = shownImage(ImageSource::file, path, ImageFit::cover);
    ASSERT_TRUE(settles(*view));
    ASSERT_NE(view->picture(), nullptr);
    EXPECT_EQ(view->picture()->image().size(), QSize(80, 40));
    view->resize(320, 240);
    view->repaint();
    QTest::qWait(10);
    EXPECT_EQ(view->loads(), 1);

    const auto missing = shownImage(ImageSource::file, dir.filePath("gone.png"));
    ASSERT_TRUE(settles(*missing));
    EXPECT_EQ(missing->errorText(),
              QString("Error loading image: imagePath %1, imageFit: contain, imageSource: file")
                  .arg(dir.filePath("gone.png")));
}

QString writtenFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

// PNG's CRC-32 over a chunk's kind and data.
quint32 pngCrc(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// A PNG whose header declares `size` and whose pixels are missing.
QByteArray pngHeaderOnly(QSize size)
{
    const auto chunk = [](const QByteArray& kind, const QByteArray& data) {
        QByteArray out;
        QDataStream(&out, QIODevice::WriteOnly) << quint32(data.size());
        out += kind + data;
        const quint32 crc = pngCrc(out.mid(4));
        QByteArray tail;
        QDataStream(&tail, QIODevice::WriteOnly) << crc;
        return out + tail;
    };
    QByteArray header;
    QDataStream(&header, QIODevice::WriteOnly)
        << quint32(size.width()) << quint32(size.height()) << quint8(8) << quint8(6) << quint8(0)
        << quint8(0) << quint8(0);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IEND", {});
}

TEST(ImageView, PicturesDeclaringMorePixelsThanTheBoundAreRefused)
{
    QTemporaryDir dir;
    const qint64 small = 100 * 100;
    const qint64 normal = pictures::kMaxPicturePixels;
    const struct
    {
        const char* what;
        QByteArray bytes;
        qint64 bound;
        bool loads;
    } cases[] = {
        {"one row under the bound", PictureServer::png({100, 99}), small, true},
        {"at the bound", PictureServer::png({100, 100}), small, true},
        {"one column over the bound", PictureServer::png({101, 100}), small, false},
        {"an SVG of 200 bytes declaring 100,000 x 100,000",
         R"(<svg xmlns="http://www.w3.org/2000/svg" width="100000" height="100000">)"
         R"(<rect width="100%" height="100%" fill="#2196F3"/></svg>)",
         normal, false},
        {"a PNG header declaring 30,000 x 30,000", pngHeaderOnly({30000, 30000}), normal, false},
    };
    int index = 0;
    for (const auto& c : cases) {
        const auto path = writtenFile(dir, QString("picture%1").arg(index++), c.bytes);
        const auto view = shownImage(ImageSource::file, path, ImageFit::contain, c.bound);
        ASSERT_TRUE(settles(*view)) << c.what;
        EXPECT_EQ(view->picture() != nullptr, c.loads) << c.what;
        EXPECT_EQ(view->errorText().has_value(), !c.loads) << c.what;
    }
}

TEST(ImageView, NetworkPicturesLoadAndRefusalsShowTheError)
{
    PictureServer server(PictureServer::Mode::picture);
    const auto view = shownImage(ImageSource::network, server.url());
    ASSERT_TRUE(settles(*view));
    ASSERT_NE(view->picture(), nullptr);
    EXPECT_EQ(view->picture()->image().size(), QSize(40, 20));

    struct Case
    {
        const char* name;
        std::optional<PictureServer::Mode> mode;
        QString address;
    };
    PictureServer oversized(PictureServer::Mode::oversized);
    PictureServer stalled(PictureServer::Mode::stall);
    PictureServer redirect(PictureServer::Mode::redirectToFtp);
    const std::vector<std::pair<const char*, QString>> refused{
        {"ftp address", "ftp://127.0.0.1/picture.png"},
        {"file address", "file:///etc/hostname"},
        {"oversized body", oversized.url()},
        {"stalled server", stalled.url()},
        {"redirect to ftp", redirect.url()},
    };
    for (const auto& [name, address] : refused) {
        QElapsedTimer clock;
        clock.start();
        const auto refusedView = shownImage(ImageSource::network, address);
        // Showing the tile does not wait for the network.
        EXPECT_LT(clock.elapsed(), 200) << name;
        ASSERT_TRUE(settles(*refusedView)) << name;
        const auto text = refusedView->errorText();
        ASSERT_TRUE(text) << name;
        EXPECT_TRUE(text->startsWith("Error loading image: imagePath " + address)) << name;
    }
}

TEST(ImageView, ALateAnswerForAnOldRecordIsDropped)
{
    PictureServer server(PictureServer::Mode::picture);
    const auto view = shownImage(ImageSource::network, server.url());
    ImageCopy unknown;
    unknown.imageSource = ImageSource::unknown;
    view->setRecord(view->image().copyWith(ControlWidgetCopy{}, unknown));
    QSignalSpy spy(view.get(), &ImageView::settled);
    EXPECT_FALSE(spy.wait(500));
    EXPECT_TRUE(view->errorText()->startsWith("ImageSource.unknown!"));
}

} // namespace
