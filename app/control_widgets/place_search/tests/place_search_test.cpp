#include "map_server.h"
#include "quorvane/map/place_search.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <optional>
#include <tuple>
#include <vector>

namespace {

using namespace std::chrono_literals;

QJsonObject place(const QString& name, const QJsonArray& box)
{
    return QJsonObject{{"display_name", name}, {"boundingbox", box}, {"place_id", 7}};
}

QJsonArray box(const char* a, const char* b, const char* c, const char* d)
{
    return QJsonArray{a, b, c, d};
}

QStringList names(const QList<map::PlaceSuggestion>& suggestions)
{
    QStringList out;
    for (const auto& suggestion : suggestions)
        out << suggestion.name;
    return out;
}

TEST(PlaceSuggestion, KeepsOnlyResultsWithANameAndFourDecimalTexts)
{
    const auto good = map::placeSuggestionFrom(common::parseJson(
        R"({"display_name":"Rome","boundingbox":["10.5","10.0","20.0","20.5"],"x":1})"));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->name, "Rome");
    EXPECT_EQ(good->box, (map::LatLngBounds{10.5, 10.0, 20.5, 20.0}));
    for (const char* bad : {
             R"({"boundingbox":["1","2","3","4"]})",
             R"({"display_name":5,"boundingbox":["1","2","3","4"]})",
             R"({"display_name":"a","boundingbox":[1,2,3,4]})",
             R"({"display_name":"a","boundingbox":["1","2","3"]})",
             R"({"display_name":"a","boundingbox":["1","2","3","x"]})",
             R"({"display_name":"a","boundingbox":["1","2","3","1e5"]})",
             R"({"display_name":"a"})",
             R"(["display_name"])",
         })
        EXPECT_FALSE(map::placeSuggestionFrom(common::parseJson(bad))) << bad;
}

TEST(PlaceSearchUrl, EncodesTheTextAsTyped)
{
    const struct
    {
        const char* text;
        const char* query;
    } cases[] = {{"Rom", "q=Rom"},
                 {" Rome", "q=%20Rome"},
                 {"a&b=c", "q=a%26b%3Dc"},
                 {"Zürich ", "q=Z%C3%BCrich%20"}};
    for (const auto& c : cases)
        EXPECT_EQ(map::placeSearchUrl("https://places.test", QString::fromUtf8(c.text)).toEncoded(),
                  QByteArray("https://places.test/search?") + c.query + "&format=json&limit=5")
            << c.text;
}

class PlaceSearch : public testing::Test
{
protected:
    map_test::MapServer server;
    common::ManualClock clock;
    map::PlaceSearchClient client{server.searchBase(), "qv-test-agent", clock};

    std::optional<std::optional<QList<map::PlaceSuggestion>>> searchOnce(const QString& text)
    {
        std::optional<std::optional<QList<map::PlaceSuggestion>>> answer;
        auto request = client.search(text, [&](auto result) { answer = std::move(result); });
        EXPECT_TRUE(map_test::pumpUntil([&] { return answer.has_value(); }));
        return answer;
    }
};

TEST_F(PlaceSearch, ClientSendsTheRawQueryWithTheUserAgentAndReadsTheResults)
{
    server.script({QJsonObject{
        {"json", QJsonArray{place("Rome, Lazio", box("10.0", "10.5", "20.0", "20.5")),
                            QJsonObject{{"display_name", "no box"}},
                            place("Rome, Georgia", box("34.2", "34.3", "-85.2", "-85.1"))}}}});
    const auto answer = searchOnce(" Rome");
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ(names(**answer), (QStringList{"Rome, Lazio", "Rome, Georgia"}));
    EXPECT_EQ((**answer)[0].box, (map::LatLngBounds{10.5, 10.0, 20.5, 20.0}));
    const auto stats = server.stats().value("requests").toArray();
    ASSERT_EQ(stats.size(), 1);
    const auto request = stats[0].toObject();
    EXPECT_EQ(request.value("line").toString(),
              "GET /" + server.prefix() + "/search?q=%20Rome&format=json&limit=5 HTTP/1.1");
    EXPECT_EQ(request.value("userAgent").toString(), "qv-test-agent");
}

TEST_F(PlaceSearch, ClientFailsSilentlyOnStatusesBodiesAndTransport)
{
    server.script({QJsonObject{{"status", 429}, {"json", QJsonArray{}}},
                   QJsonObject{{"status", 500}}, QJsonObject{{"json", QJsonObject{{"error", "x"}}}},
                   QJsonObject{{"body", "[not json"}},
                   QJsonObject{{"truncate", true}, {"json", QJsonArray{1, 2, 3}}}});
    for (int i = 0; i < 5; ++i) {
        const auto answer = searchOnce("Rome");
        ASSERT_TRUE(answer);
        EXPECT_FALSE(*answer) << i;
    }
    EXPECT_EQ(server.hits(), 5);
}

TEST_F(PlaceSearch, ClientGivesUpAfterTenSecondsOnItsClock)
{
    server.script({QJsonObject{{"delay", 3}}});
    std::optional<std::optional<QList<map::PlaceSuggestion>>> answer;
    auto request = client.search("Rome", [&](auto result) { answer = std::move(result); });
    ASSERT_TRUE(map_test::pumpUntil([&] { return server.hits() == 1; }));
    clock.advance(9999ms);
    EXPECT_FALSE(answer);
    clock.advance(1ms);
    ASSERT_TRUE(map_test::pumpUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
}

class PlaceSearchBox : public PlaceSearch
{
protected:
    map::PlaceSearchCubit cubit{client, clock};

    // The debounce ends, then the answer (if any) arrives.
    void pause() { clock.advance(500ms); }
    bool settle(int hits)
    {
        return map_test::pumpUntil([&] { return server.hits() >= hits; });
    }
    void type(const QString& text)
    {
        for (int i = 1; i <= text.size(); ++i) {
            cubit.textEdited(text.left(i));
            clock.advance(100ms);
        }
    }
    void showRome()
    {
        server.script({QJsonObject{
            {"json", QJsonArray{place("Rome", box("10.0", "10.5", "20.0", "20.5"))}}}});
        cubit.textEdited("Rome");
        pause();
        ASSERT_TRUE(map_test::pumpUntil([&] { return cubit.suggestions().size() == 1; }));
    }
};

TEST_F(PlaceSearchBox, WaitsForThreeCharactersAndAPause)
{
    showRome();
    type("Ro");
    pause();
    EXPECT_TRUE(cubit.suggestions().isEmpty());
    cubit.textEdited("  Ro  ");
    pause();
    cubit.textEdited("Rom");
    clock.advance(499ms);
    EXPECT_EQ(server.hits(), 1);
    clock.advance(1ms);
    ASSERT_TRUE(settle(2));
    type("Milano");
    pause();
    ASSERT_TRUE(settle(3));
    EXPECT_TRUE(map_test::pumpUntil([&] { return server.hits() == 3; }));
    const auto paths = server.paths();
    EXPECT_TRUE(paths[1].contains("q=Rom&"));
    EXPECT_TRUE(paths[2].contains("q=Milano&"));
}

TEST_F(PlaceSearchBox, FailedAnswersKeepTheList)
{
    showRome();
    for (const auto& failed : {QJsonObject{{"status", 429}, {"json", QJsonArray{}}},
                               QJsonObject{{"status", 500}, {"json", QJsonArray{}}},
                               QJsonObject{{"deep", 100000}}, QJsonObject{{"endless", true}}}) {
        server.script({failed});
        const int before = server.hits();
        cubit.textEdited("Romeo");
        pause();
        ASSERT_TRUE(settle(before + 1));
        map_test::pumpUntil([] { return false; }, 100);
        EXPECT_EQ(names(cubit.suggestions()), QStringList{"Rome"})
            << QJsonDocument(failed).toJson().toStdString();
    }
}

// A readable answer of exactly `size` bytes: one place, then blanks.
QString answerOfSize(qsizetype size)
{
    QString body = R"([{"display_name":"Sized","boundingbox":["1","2","3","4"]})";
    body += QString(size - body.size() - 1, QLatin1Char(' '));
    return body + QLatin1Char(']');
}

struct AnswerCase
{
    QString what;
    QJsonObject answer;
    // The names read, or nothing for a failed search.
    std::optional<QStringList> names;
};

TEST_F(PlaceSearch, AnswersPastTheNestingBoundOrTheSizeCapFail)
{
    // The list and the object around the deep member add two levels.
    const int bound = map::kPlaceSearchMaxNesting;
    const qsizetype cap = map::kPlaceSearchMaxAnswerBytes;
    std::vector<AnswerCase> cases = {
        {"nested one under the bound", QJsonObject{{"deep", bound - 3}}, QStringList{"Deep"}},
        {"nested at the bound", QJsonObject{{"deep", bound - 2}}, QStringList{"Deep"}},
        {"nested one over the bound", QJsonObject{{"deep", bound - 1}}, std::nullopt},
        {"nested 100,000 levels in 200 KB", QJsonObject{{"deep", 100000}}, std::nullopt},
        {"an endless body", QJsonObject{{"endless", true}}, std::nullopt},
        {"an endless body announcing 10 GB", QJsonObject{{"endless", true}, {"length", 1e10}},
         std::nullopt},
    };
    for (const bool undeclared : {false, true}) {
        const QString how = undeclared ? " without a length" : " with its length";
        for (const auto& [what, size, names] :
             {std::tuple{"one byte under the cap", cap - 1, std::optional(QStringList{"Sized"})},
              std::tuple{"at the cap", cap, std::optional(QStringList{"Sized"})},
              std::tuple{"one byte over the cap", cap + 1, std::optional<QStringList>()}})
            cases.push_back({what + how,
                             QJsonObject{{"body", answerOfSize(size)}, {"undeclared", undeclared}},
                             names});
    }
    for (const auto& c : cases) {
        server.script({c.answer});
        const auto answer = searchOnce("Rome");
        ASSERT_TRUE(answer) << c.what.toStdString();
        EXPECT_EQ(answer->has_value(), c.names.has_value()) << c.what.toStdString();
        if (*answer && c.names)
            EXPECT_EQ(names(**answer), *c.names) << c.what.toStdString();
    }
    EXPECT_EQ(server.hits(), int(cases.size()));
}

TEST_F(PlaceSearchBox, OnlyTheLatestRequestIsAnswered)
{
    server.script({QJsonObject{{"match", "q=Rom&"},
                               {"delay", 0.6},
                               {"json", QJsonArray{place("Old", box("1", "2", "3", "4"))}}},
                   QJsonObject{{"match", "q=Rome&"},
                               {"json", QJsonArray{place("New", box("1", "2", "3", "4"))}}}});
    cubit.textEdited("Rom");
    pause();
    ASSERT_TRUE(settle(1));
    cubit.textEdited("Rome");
    pause();
    ASSERT_TRUE(map_test::pumpUntil([&] { return !cubit.suggestions().isEmpty(); }));
    EXPECT_EQ(names(cubit.suggestions()), QStringList{"New"});
    // Past the slow answer's arrival.
    map_test::pumpUntil([] { return false; }, 900);
    EXPECT_EQ(names(cubit.suggestions()), QStringList{"New"});
}

TEST_F(PlaceSearchBox, AnswersAfterClearingOrShorteningAreDropped)
{
    const QJsonObject slow{{"delay", 0.3},
                           {"json", QJsonArray{place("Late", box("1", "2", "3", "4"))}}};
    server.script({slow, slow});
    cubit.textEdited("Rome");
    pause();
    ASSERT_TRUE(settle(1));
    cubit.clear();
    cubit.textEdited("Rome");
    pause();
    ASSERT_TRUE(settle(2));
    cubit.textEdited("Ro");
    map_test::pumpUntil([] { return false; }, 600);
    EXPECT_TRUE(cubit.suggestions().isEmpty());
    EXPECT_EQ(server.hits(), 2);
}

TEST_F(PlaceSearchBox, SelectionHidesTheListAndSendsNothing)
{
    showRome();
    const auto chosen = cubit.select(cubit.suggestions().front());
    EXPECT_EQ(chosen.name, "Rome");
    EXPECT_EQ(chosen.box, (map::LatLngBounds{10.5, 10.0, 20.5, 20.0}));
    EXPECT_TRUE(cubit.suggestions().isEmpty());
    clock.advance(1s);
    map_test::pumpUntil([] { return false; }, 50);
    EXPECT_EQ(server.hits(), 1);
    // The page fits its camera to the box: latitudes 10.0..10.5, longitudes 20.0..20.5.
    EXPECT_EQ(chosen.box.south, 10.0);
    EXPECT_EQ(chosen.box.north, 10.5);
    EXPECT_EQ(chosen.box.west, 20.0);
    EXPECT_EQ(chosen.box.east, 20.5);
}

} // namespace
