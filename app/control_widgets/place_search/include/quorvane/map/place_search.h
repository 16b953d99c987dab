#pragma once

// Finding a place by name for the region download page: the client of the
// outside place-search service and the state holder behind the search box.

#include "quorvane/map/geo.h"
#include "quorvanem/common/clock.h"
#include "quorvanem/common/json.h"
#include "quorvanem/common/state_holder.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace map {

// One result of the service: what the page reads of it, its label and its box.
struct PlaceSuggestion
{
    QString name;
    LatLngBounds box;

    friend bool operator==(const PlaceSuggestion&, const PlaceSuggestion&) = default;
};

// Nothing for a result without a text "display_name" or a "boundingbox" of
// four decimal texts (latitude, latitude, longitude, longitude).
std::optional<PlaceSuggestion> placeSuggestionFrom(const common::Json& result);
// The results of a 200 answer's body in reply order, the unreadable ones left
// out; nothing when the body is no JSON array, is longer than
// kPlaceSearchMaxAnswerBytes or nests deeper than kPlaceSearchMaxNesting.
std::optional<QList<PlaceSuggestion>> placeSuggestionsFrom(const QByteArray& body);
// "<base>/search?q=<text percent-encoded as typed>&format=json&limit=5".
QUrl placeSearchUrl(const QString& baseUrl, const QString& text);

inline constexpr std::chrono::milliseconds kPlaceSearchTimeout{10000};
// Five results of a few hundred bytes each, with room for the extra members a
// service adds; a longer answer is cut off while it arrives.
inline constexpr qsizetype kPlaceSearchMaxAnswerBytes = 256 * 1024;
// A list of result objects holding a list of box texts, and whatever little
// nesting a service adds beside them.
inline constexpr int kPlaceSearchMaxNesting = 32;
inline constexpr std::chrono::milliseconds kPlaceSearchDebounce{500};

// A request in flight; destroying it abandons the request and its answer.
class PlaceSearchRequest
{
public:
    virtual ~PlaceSearchRequest() = default;
};

class PlaceSearchClient
{
public:
    // The results in reply order, or nothing on any failure (transport, time-out,
    // a status other than 200, a body that is too long, too deep or no JSON
    // array).
    using Done = std::function<void(std::optional<QList<PlaceSuggestion>>)>;

    PlaceSearchClient(QString baseUrl, QString userAgent,
                      common::Clock& clock = common::SystemClock::instance(),
                      std::chrono::milliseconds timeout = kPlaceSearchTimeout);
    ~PlaceSearchClient();
    PlaceSearchClient(const PlaceSearchClient&) = delete;
    PlaceSearchClient& operator=(const PlaceSearchClient&) = delete;

    // `done` runs later on the event loop, never inside this call, and never
    // after the request handle or the client is gone.
    std::unique_ptr<PlaceSearchRequest> search(const QString& text, Done done);

private:
    QString m_baseUrl;
    QString m_userAgent;
    common::Clock& m_clock;
    std::chrono::milliseconds m_timeout;
    // Requests still running when the client goes answer nobody.
    std::shared_ptr<const bool> m_alive;
};

// The suggestions under the search box. The page feeds it from the field's
// textEdited, so filling the field from a selection starts no search.
class PlaceSearchCubit : public common::StateHolder<QList<PlaceSuggestion>>
{
public:
    explicit PlaceSearchCubit(PlaceSearchClient& client,
                              common::Clock& clock = common::SystemClock::instance(),
                              QObject* parent = nullptr);
    ~PlaceSearchCubit() override;

    const QList<PlaceSuggestion>& suggestions() const { return state(); }

    // Restarts the 500 ms wait; when it ends, a text of at least three
    // characters without its surrounding blanks is searched as typed, a shorter
    // one empties the list. A text that falls below three characters drops the
    // answer still on its way.
    void textEdited(const QString& text);
    // The clear button: no wait, no request, no suggestions.
    void clear();
    // Hides the list and gives what the page needs: the box to fit the camera
    // to and the name for the field.
    PlaceSuggestion select(const PlaceSuggestion& suggestion);

protected:
    void onClose() override;

private:
    void fetch(const QString& text);
    void stop();

    PlaceSearchClient& m_client;
    common::Clock& m_clock;
    std::unique_ptr<common::ClockTimer> m_debounce;
    std::unique_ptr<PlaceSearchRequest> m_request;
};

} // namespace map
