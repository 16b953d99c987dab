/*
 * Gives one test a private corner of the loopback server and reads back what reached it. The
 * constructor derives the prefix from the process id and the test name and posts a reset. After
 * that, script and setDefault go out through post, while the counters and request lists come from
 * a fresh stats answer on each call. Both ways end in send, which blocks in an event loop of its
 * own until the reply is in. pumpUntil waits in a similar way for a condition of the test.
 */
#pragma once

// The loopback tile and search server of the map tests (scripts/map_test_server.py),
// seen through a URL prefix of the test's own, so tests running in parallel
// never share answers or counters.

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace map_test {

class MapServer
{
public:
    // Fails the calling test when the server is not running.
    MapServer()
    {
        const QByteArray base = qgetenv("QUORVANEM_MAP_SERVER");
        if (base.isEmpty())
            throw std::runtime_error(
                "QUORVANEM_MAP_SERVER is not set: the map test server is not running "
                "(test.sh starts it through scripts/services.sh; by hand: "
                "python3 scripts/map_test_server.py --port-file FILE)");
        m_base = QString::fromUtf8(base);
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // A slash, as in the names of parameterised tests, would split the prefix into several
        // path segments, so it becomes an underscore: process 42, suite Zoom/Map and test Loads/0
        // give p42_Zoom_Map_Loads_0.
        m_prefix = QStringLiteral("p%1_%2_%3")
                       .arg(QCoreApplication::applicationPid())
                       .arg(QString::fromUtf8(info ? info->test_suite_name() : "x"),
                            QString::fromUtf8(info ? info->name() : "x"))
                       .replace(QLatin1Char('/'), QLatin1Char('_'));
        // Needs m_base and m_prefix set, since send builds its address from both. A second
        // MapServer in the same test gets the same prefix and posts the reset again.
        post(QStringLiteral("reset"), QJsonValue());
    }

    QString base() const { return m_base; }
    QString prefix() const { return m_prefix; }
    // The tile URL template of this test's prefix.
    QString tileTemplate() const { return m_base + "/" + m_prefix + "/tiles/{z}/{x}/{y}.png"; }
    QString tileUrl(int z, int x, int y) const
    {
        return QStringLiteral("%1/%2/tiles/%3/%4/%5.png")
            .arg(m_base, m_prefix)
            .arg(z)
            .arg(x)
            .arg(y);
    }
    // A base address for the place search.
    QString searchBase() const { return m_base + "/" + m_prefix; }

    void script(const QJsonArray& answers) { post(QStringLiteral("script"), answers); }
    void setDefault(const QJsonObject& answer) { post(QStringLiteral("default"), answer); }

    QJsonObject stats() const
    {
        return QJsonDocument::fromJson(send(QStringLiteral("stats"), nullptr)).object();
    }
    int hits() const { return stats().value("hits").toInt(); }
    // A plain substring match: "/tiles/1" counts the tiles of zoom 1 and of zoom 12 alike, and an
    // empty pathPart counts every listed request.
    int hits(const QString& pathPart) const
    {
        int count = 0;
        for (const auto& request : stats().value("requests").toArray())
            count += request.toObject().value("path").toString().contains(pathPart) ? 1 : 0;
        return count;
    }
    QStringList requestLines() const
    {
        QStringList lines;
        for (const auto& request : stats().value("requests").toArray())
            lines << request.toObject().value("line").toString();
        return lines;
    }
    QStringList paths() const
    {
        QStringList out;
        for (const auto& request : stats().value("requests").toArray())
            out << request.toObject().value("path").toString();
        return out;
    }

    // A loopback address nobody listens on, for refused connections.
    static QString closedPortUrl() { return QStringLiteral("http://127.0.0.1:9/closed/0/0/0.png"); }

private:
    // A value that is neither list nor object, such as the null of reset, goes out as an empty
    // body, yet still as a POST because send gets a non-null pointer.
    void post(const QString& action, const QJsonValue& body)
    {
        QByteArray bytes = body.isArray()    ? QJsonDocument(body.toArray()).toJson()
                           : body.isObject() ? QJsonDocument(body.toObject()).toJson()
                                             : QByteArray();
        send(action, &bytes);
    }
    QByteArray send(const QString& action, const QByteArray* body) const
    {
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(m_base + "/_control/" + m_prefix + "/" + action));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply* reply = body ? manager.post(request, *body) : manager.get(request);
        // Other events of this thread are handled while the loop waits, so timers and replies of
        // the code under test may fire inside a call such as hits().
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        if (!reply->isFinished() || reply->error() != QNetworkReply::NoError)
            throw std::runtime_error("the map test server did not answer " + action.toStdString());
        // Must be read before returning: the reply is a child of the local manager and is
        // destroyed with it.
        const QByteArray answer = reply->readAll();
        reply->deleteLater();
        return answer;
    }

    QString m_base;
    QString m_prefix;
};

// Runs the event loop until `done()` holds (at most `limitMs` of real time),
// looking again whenever events were handled and every few milliseconds.
template <typename Done>
bool pumpUntil(Done done, int limitMs = 10000)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(2);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Asked once more because the loop may have ended through the time limit. done() runs many
    // times, so it must be cheap and free of side effects.
    return done();
}

} // namespace map_test
