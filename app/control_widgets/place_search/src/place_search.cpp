#include "quorvane/map/place_search.h"

#include "quorvanem/common/json_nesting.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <cmath>
#include <utility>

namespace map {

namespace {

std::optional<double> decimalText(const common::Json& value)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+(\\.[0-9]+)?$"));
    if (!value.is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(value.get<std::string>());
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double number = text.toDouble(&ok);
    return ok && std::isfinite(number) ? std::optional(number) : std::nullopt;
}

// Deleted on the event loop: a reply's own signal may end its request.
struct LaterDelete
{
    void operator()(QObject* object) const { object->deleteLater(); }
};

class NetworkSearchRequest final : public PlaceSearchRequest
{
public:
    // Each request has a connection of its own: an aborted reply leaves Qt
    // reading its connection to the end, and a hostile server never ends it;
    // only going with the request's own manager closes it.
    NetworkSearchRequest(const QNetworkRequest& request, common::Clock& clock,
                         std::chrono::milliseconds timeout, std::weak_ptr<const bool> client,
                         PlaceSearchClient::Done done)
        : m_network(new QNetworkAccessManager), m_client(std::move(client)), m_done(std::move(done))
    {
        QNetworkReply* reply = m_network->get(request);
        m_reply = reply;
        QObject::connect(reply, &QNetworkReply::finished, reply, [this] { finish(); });
        // An announced or received length past the cap ends the request at
        // once, so an endless body is never held.
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] {
            const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid())
                refusePast(length.toLongLong());
        });
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                         [this](qint64 received, qint64) { refusePast(received); });
        m_limit = clock.startTimer(timeout, [this] {
            m_timedOut = true;
            if (m_reply)
                m_reply->abort();
        });
    }
    ~NetworkSearchRequest() override
    {
        m_limit.reset();
        if (m_reply) {
            m_reply->disconnect();
            m_reply->abort();
        }
    }

private:
    void refusePast(qint64 bytes)
    {
        if (bytes <= kPlaceSearchMaxAnswerBytes || !m_reply || !m_reply->isRunning())
            return;
        m_tooLarge = true;
        m_reply->abort();
    }

    void finish()
    {
        m_limit.reset();
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        reply->disconnect();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        std::optional<QList<PlaceSuggestion>> result;
        // The body is measured here too: one that arrived whole before any
        // progress was reported has passed no check yet.
        if (!m_timedOut && !m_tooLarge && reply->error() == QNetworkReply::NoError &&
            status.toInt() == 200)
            result = placeSuggestionsFrom(reply->read(kPlaceSearchMaxAnswerBytes + 1));
        // Its connection goes now, whatever the answer was.
        m_network.reset();
        if (m_client.expired())
            return;
        // The callback may drop this request.
        auto done = std::move(m_done);
        done(std::move(result));
    }

    std::unique_ptr<QNetworkAccessManager, LaterDelete> m_network;
    QPointer<QNetworkReply> m_reply;
    std::weak_ptr<const bool> m_client;
    PlaceSearchClient::Done m_done;
    std::unique_ptr<common::ClockTimer> m_limit;
    bool m_timedOut = false;
    bool m_tooLarge = false;
};

} // namespace

std::optional<PlaceSuggestion> placeSuggestionFrom(const common::Json& result)
{
    if (!result.is_object())
        return std::nullopt;
    const auto name = result.find("display_name");
    const auto box = result.find("boundingbox");
    if (name == result.end() || !name->is_string() || box == result.end() || !box->is_array() ||
        box->size() != 4)
        return std::nullopt;
    std::optional<double> edges[4];
    for (std::size_t i = 0; i < 4; ++i)
        if (!(edges[i] = decimalText((*box)[i])))
            return std::nullopt;
    return PlaceSuggestion{
        QString::fromStdString(name->get<std::string>()),
        LatLngBounds::fromCorners({*edges[0], *edges[2]}, {*edges[1], *edges[3]})};
}

std::optional<QList<PlaceSuggestion>> placeSuggestionsFrom(const QByteArray& body)
{
    const std::string_view text(body.constData(), static_cast<std::size_t>(body.size()));
    // Parsing keeps its own stack, but a deep value would still be walked by
    // recursion afterwards; no real answer comes near either bound.
    if (body.size() > kPlaceSearchMaxAnswerBytes ||
        common::jsonNestsDeeperThan(text, kPlaceSearchMaxNesting))
        return std::nullopt;
    const auto decoded = common::tryParseJson(text);
    if (!decoded || !decoded->is_array())
        return std::nullopt;
    QList<PlaceSuggestion> results;
    for (const auto& item : *decoded)
        if (auto suggestion = placeSuggestionFrom(item))
            results.append(std::move(*suggestion));
    return results;
}

QUrl placeSearchUrl(const QString& baseUrl, const QString& text)
{
    return QUrl::fromEncoded(baseUrl.toUtf8() + "/search?q=" + QUrl::toPercentEncoding(text) +
                                 "&format=json&limit=5",
                             QUrl::StrictMode);
}

PlaceSearchClient::PlaceSearchClient(QString baseUrl, QString userAgent, common::Clock& clock,
                                     std::chrono::milliseconds timeout)
    : m_baseUrl(std::move(baseUrl)), m_userAgent(std::move(userAgent)), m_clock(clock),
      m_timeout(timeout), m_alive(std::make_shared<const bool>(true))
{}

PlaceSearchClient::~PlaceSearchClient() = default;

std::unique_ptr<PlaceSearchRequest> PlaceSearchClient::search(const QString& text, Done done)
{
    QNetworkRequest request(placeSearchUrl(m_baseUrl, text));
    request.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent);
    return std::make_unique<NetworkSearchRequest>(request, m_clock, m_timeout, m_alive,
                                                  std::move(done));
}

PlaceSearchCubit::PlaceSearchCubit(PlaceSearchClient& client, common::Clock& clock, QObject* parent)
    : StateHolder({}, parent), m_client(client), m_clock(clock)
{}

PlaceSearchCubit::~PlaceSearchCubit() = default;

void PlaceSearchCubit::textEdited(const QString& text)
{
    if (isClosed())
        return;
    const bool searchable = text.trimmed().toUcs4().size() >= 3;
    if (!searchable)
        m_request.reset();
    m_debounce = m_clock.startTimer(kPlaceSearchDebounce, [this, text, searchable] {
        m_debounce.reset();
        if (searchable) {
            fetch(text);
        } else {
            emitState({});
        }
    });
}

void PlaceSearchCubit::clear()
{
    stop();
    emitState({});
}

PlaceSuggestion PlaceSearchCubit::select(const PlaceSuggestion& suggestion)
{
    PlaceSuggestion chosen = suggestion;
    stop();
    emitState({});
    return chosen;
}

void PlaceSearchCubit::onClose()
{
    stop();
}

void PlaceSearchCubit::stop()
{
    m_debounce.reset();
    m_request.reset();
}

void PlaceSearchCubit::fetch(const QString& text)
{
    // A newer request replaces the older one, whose answer is dropped; a
    // finished request stays until then and does nothing.
    m_request = m_client.search(text, [this](std::optional<QList<PlaceSuggestion>> results) {
        if (results)
            emitState(std::move(*results));
    });
}

} // namespace map
