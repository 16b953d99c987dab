// The loopback tile server itself, seen through a plain socket of the test's
// own: answers on a kept-alive connection come at once, and scripted answers
// come exactly as scripted.
#include "map_server.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpSocket>
#include <QUrl>
#include <algorithm>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace {

struct RawAnswer
{
    QByteArray statusLine;
    QByteArray head;
    QByteArray body;
    // The server closed the connection before the whole body (or any answer) came.
    bool closed = false;
    qint64 ms = 0;
};

// HTTP/1.1 over one socket, kept between requests.
class RawHttp
{
public:
    explicit RawHttp(const QString& base)
    {
        const QUrl url(base);
        m_socket.connectToHost(url.host(), quint16(url.port()));
        if (!m_socket.waitForConnected(5000))
            throw std::runtime_error("cannot reach the map test server");
    }

    RawAnswer get(const QString& path)
    {
        QElapsedTimer timer;
        timer.start();
        m_socket.write("GET " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        m_socket.flush();
        RawAnswer answer;
        QByteArray data;
        qsizetype end = -1;
        while ((end = data.indexOf("\r\n\r\n")) < 0) {
            if (!more(data)) {
                answer.closed = true;
                answer.ms = timer.elapsed();
                return answer;
            }
        }
        answer.head = data.left(end);
        answer.statusLine = answer.head.left(answer.head.indexOf("\r\n"));
        answer.body = data.mid(end + 4);
        // Without a declared length the body ends when the server closes.
        const qsizetype length = contentLength(answer.head);
        while (length < 0 || answer.body.size() < length)
            if (!more(answer.body)) {
                answer.closed = true;
                break;
            }
        answer.ms = timer.elapsed();
        return answer;
    }

    // -1 when the head declares none.
    static qsizetype contentLength(const QByteArray& head)
    {
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith("content-length:"))
                return line.mid(15).trimmed().toLongLong();
        return -1;
    }

private:
    // False once the server closed or sent nothing for 5 s.
    bool more(QByteArray& into)
    {
        if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(5000))
            return false;
        into += m_socket.readAll();
        return true;
    }

    QTcpSocket m_socket;
};

TEST(MapTestServer, AKeptAliveConnectionAnswersEveryRequestInMilliseconds)
{
    map_test::MapServer server;
    RawHttp http(server.base());
    const QString path = "/" + server.prefix() + "/tiles/3/1/1.png";
    // The first answer draws the tile; the connection is then reused.
    ASSERT_EQ(http.get(path).statusLine, "HTTP/1.1 200 OK");
    std::vector<qint64> times;
    for (int i = 0; i < 16; ++i) {
        const RawAnswer answer = http.get(path);
        ASSERT_EQ(answer.statusLine, "HTTP/1.1 200 OK");
        ASSERT_FALSE(answer.closed);
        ASSERT_EQ(answer.body.size(), RawHttp::contentLength(answer.head));
        times.push_back(answer.ms);
    }
    // An answer held back until the client's delayed acknowledgement takes 40 ms or more, and
    // that holds every answer back. A loaded machine delays some answers at random: half of
    // them may be slow.
    std::vector<qint64> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_LT(sorted[sorted.size() / 2 - 1], 20) << testing::PrintToString(times);
}

struct ScriptedCase
{
    const char* name;
    QJsonObject answer;
    QByteArray statusLine;
    QByteArray body;
    qsizetype declaredLength;
    bool closed;
    qint64 atLeastMs;
};

void PrintTo(const ScriptedCase& c, std::ostream* out)
{
    *out << c.name;
}

class ScriptedAnswers : public testing::TestWithParam<ScriptedCase>
{};

TEST_P(ScriptedAnswers, ComeExactlyAsScripted)
{
    const auto& c = GetParam();
    map_test::MapServer server;
    server.script(QJsonArray{c.answer});
    RawHttp http(server.base());
    const QString path = "/" + server.prefix() + "/tiles/2/1/1.png";
    const RawAnswer answer = http.get(path);
    EXPECT_EQ(answer.statusLine, c.statusLine);
    EXPECT_EQ(answer.body, c.body);
    EXPECT_EQ(RawHttp::contentLength(answer.head), c.declaredLength);
    EXPECT_EQ(answer.closed, c.closed);
    EXPECT_GE(answer.ms, c.atLeastMs);
    EXPECT_LT(answer.ms, c.atLeastMs + 2000);
    if (!c.closed) {
        // The connection goes on with the next answer.
        const RawAnswer next = http.get(path);
        EXPECT_EQ(next.statusLine, "HTTP/1.1 200 OK");
        EXPECT_TRUE(next.body.startsWith("\x89PNG"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptedAnswers,
    testing::Values(
        ScriptedCase{"Status",
                     {{"status", 503}, {"body", "busy"}},
                     "HTTP/1.1 503 Service Unavailable",
                     "busy",
                     4,
                     false,
                     0},
        ScriptedCase{
            "Delay", {{"delay", 0.3}, {"body", "late"}}, "HTTP/1.1 200 OK", "late", 4, false, 300},
        ScriptedCase{"CutBody",
                     {{"truncate", true}, {"body", "abcdefgh"}},
                     "HTTP/1.1 200 OK",
                     "abcd",
                     8,
                     true,
                     0},
        ScriptedCase{"CloseWithoutAnswer", {{"close", true}}, "", "", -1, true, 0},
        // 3 writes 20 ms apart, the connection's close ending the body.
        ScriptedCase{"InPiecesWithoutLength",
                     {{"body", "abcdefgh"}, {"undeclared", true}, {"pieces", 3}},
                     "HTTP/1.1 200 OK",
                     "abcdefgh",
                     -1,
                     true,
                     40}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
