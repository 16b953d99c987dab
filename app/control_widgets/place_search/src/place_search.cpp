#include "quorvane/map/place_search.h"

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

class NetworkSearchRequest final : public PlaceSearchRequest
{
public:
    NetworkSearchRequest(QNetworkReply* reply, common::Clock& clock,
                         std::chrono::milliseconds timeout, PlaceSearchClient::Done done)
        : m_reply(reply), m_done(std::move(done))
    {
        QObject::connect(reply, &QNetworkReply::finished, reply, [this] { finish(); });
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
            m_reply->deleteLater();
        }
    }

private:
    void finish()
    {
        m_limit.reset();
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        reply->disconnect();
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        std::optional<QList<PlaceSuggestion>> result;
        if (!m_timedOut && reply->error() == QNetworkReply::NoError && status.toInt() == 200)
            result = placeSuggestionsFrom(reply->readAll());
        // The callback may drop this request.
        auto done = std::move(m_done);
        done(std::move(result));
    }

    QPointer<QNetworkReply> m_reply;
    PlaceSearchClient::Done m_done;
    std::unique_ptr<common::ClockTimer> m_limit;
    bool m_timedOut = false;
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
        LatLngBounds::fromCorners({*edges[0], *edges[2]}, {*edges[1], *edges[3]}), result};
}

std::optional<QList<PlaceSuggestion>> placeSuggestionsFrom(const QByteArray& body)
{
    const auto decoded = common::tryParseJson(std::string_view(body.constData(), body.size()));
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
      m_timeout(timeout), m_network(std::make_unique<QNetworkAccessManager>())
{}

PlaceSearchClient::~PlaceSearchClient() = default;

std::unique_ptr<PlaceSearchRequest> PlaceSearchClient::search(const QString& text, Done done)
{
    QNetworkRequest request(placeSearchUrl(m_baseUrl, text));
    request.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent);
    QNetworkReply* reply = m_network->get(request);
    // The reply outlives the client only as a deferred deletion.
    reply->setParent(m_network.get());
    return std::make_unique<NetworkSearchRequest>(reply, m_clock, m_timeout, std::move(done));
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
    // A newer request replaces the older one, whose answer is dropped.
    // A newer request replaces the older one, whose answer is dropped; a
    // finished request stays until then and does nothing.
    m_request = m_client.search(text, [this](std::optional<QList<PlaceSuggestion>> results) {
        if (results)
            emitState(std::move(*results));
    });
}

} // namespace map
