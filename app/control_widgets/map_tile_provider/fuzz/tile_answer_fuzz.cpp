// libFuzzer target: a tile server's answer, status line, headers and body, as
// a map view's tile request reads it. The bytes are what a loopback server
// sends back for every request of the run (each attempt of the retry policy
// gets the same answer); the request goes the whole road: cache lookup,
// fetch, the browse batch and the decoding. The provider's clock runs a
// hundred times faster, so that the waits of the retry policy fit the run.
#include "map_test_support.h"
#include "quorvane/map/cached_tile_provider.h"
#include "quorvane/map/tile_cache_service.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtGlobal>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}
void dropLog(const QString&) {}

constexpr int kSpeedUp = 100;

class FastClock final : public common::Clock
{
public:
    common::WallTime now() const override
    {
        const auto real = std::chrono::steady_clock::now() - m_start;
        return m_origin + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                              real * kSpeedUp);
    }
    std::unique_ptr<common::ClockTimer> startTimer(std::chrono::milliseconds delay,
                                                   std::function<void()> callback) override
    {
        return common::SystemClock::instance().startTimer(delay / kSpeedUp, std::move(callback));
    }

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    common::WallTime m_origin = std::chrono::system_clock::now();
};

// Answers every request with the bytes of the current input, then closes.
class AnswerServer
{
public:
    AnswerServer()
    {
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            std::abort();
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket,
                                 &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    if (!m_request.contains("\r\n\r\n"))
                        return;
                    m_request.clear();
                    socket->write(m_answer);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    void setAnswer(QByteArray answer) { m_answer = std::move(answer); }

private:
    QTcpServer m_server;
    QByteArray m_answer;
    QByteArray m_request;
};

struct Run
{
    QTemporaryDir folder;
    FastClock clock;
    AnswerServer server;
    std::unique_ptr<map::TileCacheService> cache;
    std::unique_ptr<map::CachedTileProvider> provider;
    QString layerTemplate;
    std::int64_t next = 0;

    explicit Run(const QString& folderTemplate) : folder(folderTemplate)
    {
        cache = std::make_unique<map::TileCacheService>([path = folder.path()] { return path; },
                                                        clock);
        layerTemplate = QStringLiteral("http://127.0.0.1:%1/osm/hot/{z}/{x}/{y}.png")
                            .arg(server.port());
        provider = std::make_unique<map::CachedTileProvider>(
            layerTemplate, QStringLiteral("quorvanem-fuzz"), *cache, clock, dropLog);
    }
};

// Kept to the end of the process: the database's connection must not close
// after Qt's own globals are gone.
Run& run()
{
    static Run* state = new Run([] {
        const QString memory = QStringLiteral("/dev/shm");
        return QFileInfo(memory).isDir() && QFileInfo(memory).isWritable()
                   ? memory + QStringLiteral("/tile_fuzz-XXXXXX")
                   : QString();
    }());
    return *state;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qInstallMessageHandler(dropMessages);
    static QCoreApplication app(*argc, *argv);
    // A proxy of the environment must not take the loopback requests.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    run();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto& state = run();
    state.server.setAnswer(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    // A tile of its own each time, so that neither the cache nor the failure
    // memory answers in place of the server.
    const std::int64_t n = ++state.next;
    const auto request = state.provider->getImage(20, n, n, state.layerTemplate);
    try {
        map_test::await(request.load(), std::chrono::seconds(5));
    } catch (const std::runtime_error&) {
        // Refused answers end here: status errors, fetch failures, images
        // that do not decode.
    }
    return 0;
}
