/*
 * Drives the offline map pages as a user would, against a local tile and search server and a tile
 * cache in a temporary folder. The fixture points the global map settings at that server, and
 * openStores() builds a window whose stores page shares the cache and a download manager with the
 * test. Tests then click, type or call page methods, wait on the event loop for the asynchronous
 * result, and check the widgets, the download entries and the database folder. TearDown() removes
 * the window before it stops the downloads and restores the settings.
 */
#include "map_server.h"
#include "map_test_support.h"
#include "quorvane/map/map_settings.h"
#include "quorvane/map/map_view.h"
#include "quorvane/map/offline_map_download_widget.h"
#include "quorvane/map/offline_maps_texts.h"
#include "quorvane/map/offline_stores_widget.h"
#include "quorvane/testing/widget_grab.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/modal_overlay.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "quorvanem/ui_kit/notification_dialogs.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
namespace texts = map::offline_texts;

// Answers each file question as if the user had cancelled, so no native dialog can block a run.
class NoFileDialogs final : public map::MapFileDialogs
{
public:
    QCoro::Task<std::optional<QString>> askSavePath(QWidget*, QString, QString) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> askOpenPath(QWidget*) override { co_return std::nullopt; }
};

// Every warning of the run, to prove an action logged none.
QStringList& warnings()
{
    static QStringList lines;
    return lines;
}
// qInstallMessageHandler() takes a plain function pointer, which cannot capture, so the lines go
// into the static list behind warnings().
void keepWarning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type >= QtWarningMsg)
        warnings() << text;
}

class OfflinePagesTest : public testing::Test
{
protected:
    map_test::MapServer server;
    QTemporaryDir support;
    // Copied while the fixture is constructed, before SetUp() changes the global settings, so that
    // TearDown() can put the original back.
    map::MapSettings savedSettings = map::mapSettings();
    // The cache is declared before the download manager and the archive service that are built on
    // it, so it is destroyed after them. The path is captured by value and does not depend on the
    // lambda reaching back into the fixture.
    map::TileCacheService cache{[path = support.path()] {
        return path;
    }};
    map::DownloadManager downloads{cache, [path = support.path()] {
                                       return path;
                                   }};
    NoFileDialogs dialogs;
    map::MapImportExportService archive{cache, dialogs, [](const QString&) {
                                        }};
    std::unique_ptr<QWidget> window;
    ui_kit::NavigationStack* stack = nullptr;
    map::OfflineStoresWidget* stores = nullptr;

    void SetUp() override
    {
        map::MapSettings settings = map::mapSettings();
        settings.tileUrlTemplate = server.tileTemplate();
        settings.placeSearchBaseUrl = server.searchBase();
        map::setMapSettings(settings);
    }
    void TearDown() override
    {
        // The page works with the cache and the manager, so it goes first, and pending events are
        // drained while both still exist. Downloads stop before the settings return, so none of
        // them is still running when the next test begins.
        window.reset();
        testing_support::drainEvents();
        map_test::await(downloads.stopAll());
        map::setMapSettings(savedSettings);
    }

    void openStores() { openStores(downloads); }
    // The page keeps working with the given manager, which must therefore outlive the window. The
    // raw stack and stores pointers are good only until window is reset or this is called again.
    void openStores(map::DownloadManager& manager)
    {
        window = std::make_unique<QWidget>();
        window->resize(800, 700);
        stack = new ui_kit::NavigationStack(nullptr, window.get());
        stack->setGeometry(0, 0, 800, 700);
        stores = new map::OfflineStoresWidget({cache,
                                               manager,
                                               archive,
                                               [this, &manager]() -> QCoro::Task<> {
                                                   // Downloads stop before the database is reset, so
                                                   // that none is still writing tiles into it. The
                                                   // manager is the one passed in, which need not be
                                                   // the fixture's own.
                                                   co_await manager.stopAll();
                                                   co_await cache.resetDatabase();
                                               },
                                               server.tileTemplate(),
                                               "test.agent",
                                               {48.2, 16.37}});
        stack->replaceAll(stores);
        window->show();
        waitLoaded();
    }
    void waitLoaded()
    {
        // A failed ASSERT in a helper only leaves the helper; the calling test goes on with the
        // failure recorded.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !stores->isLoading(); }, 20000));
    }
    std::vector<QString> rowNames() const
    {
        std::vector<QString> names;
        for (const auto& row : stores->rows())
            names.push_back(row.info.name);
        return names;
    }
    void writeStore(const QString& name, int tiles)
    {
        std::vector<map::TileData> data;
        // Each tile is one byte larger than the one before, starting at 100, which makes store
        // sizes predictable: two tiles hold 100 + 101 = 201 bytes and three hold 303.
        for (int x = 0; x < tiles; ++x)
            data.push_back({QByteArray(100 + x, 'x'), x, 0});
        map_test::await(cache.writeManyTiles(5, data, 0, name));
    }
    QWidget* confirmCard() const { return window->findChild<QWidget*>(ui_kit::kDialogCardName); }
    // Answers the open question: a button's text, or "" for a tap beside it.
    void answer(const QString& button)
    {
        // The question opens asynchronously, so callers start the action, call this, and only then
        // await the task. Awaiting first would wait for an answer that nobody gives.
        ASSERT_TRUE(QTest::qWaitFor([&] { return confirmCard() != nullptr; }, 20000));
        if (button.isEmpty()) {
            auto* overlay = window->findChild<ui_kit::OverlayDialog*>();
            // A point near the overlay's corner, outside the card, counts as a tap beside the
            // question.
            QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(3, 3));
        } else {
            confirmCard()->findChild<QPushButton*>(button)->click();
        }
    }
    QString notice() const
    {
        auto* host = ui_kit::NoticeHost::of(window.get());
        return host->isShowing() ? host->text() : QString();
    }
};

TEST_F(OfflinePagesTest, AFreshCacheShowsNoRegions)
{
    openStores();
    auto* empty = stores->listBody()->findChild<QLabel*>("storesEmpty");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), texts::noRegions);
    for (const QString& tooltip :
         {texts::deleteStaleTiles, texts::deleteAll, texts::importMap, texts::newDownload})
        EXPECT_NE(stores->actionButton(tooltip), nullptr) << tooltip.toStdString();
}

TEST_F(OfflinePagesTest, ListsStoresWithBrowseFirstAndFilters)
{
    writeStore("zeta", 3);
    writeStore("browse", 2);
    writeStore("Alpha", 1);
    openStores();
    EXPECT_EQ(rowNames(), (std::vector<QString>{"browse", "Alpha", "zeta"}));
    auto* browse = stores->listBody()->findChild<QWidget*>("store_browse");
    ASSERT_NE(browse, nullptr);
    // The browse store shows its size against the cache cap, where other stores show a tile count
    // and size, and it offers no download button.
    EXPECT_EQ(browse->findChild<QLabel*>("cacheSize")->text(), "201B / 300.0MB");
    EXPECT_EQ(browse->findChild<QToolButton*>(texts::download), nullptr);
    auto* zeta = stores->listBody()->findChild<QWidget*>("store_zeta");
    EXPECT_EQ(zeta->findChild<QLabel*>("subtitle")->text(), "3 tiles · 303B");
    QTest::keyClicks(stores->searchField(), "BRO");
    // The filter ignores case and takes effect at once, so no wait is needed between typing and
    // reading the rows.
    EXPECT_EQ(rowNames(), (std::vector<QString>{"browse"}));
}

TEST_F(OfflinePagesTest, DeleteAsksAndOnlyAConfirmationActs)
{
    writeStore("one", 2);
    writeStore("two", 2);
    openStores();
    struct Case
    {
        QString button;
        QString store;
        bool deleted;
        QString notice;
    };
    // The cases share one page and run in order: two refusals leave "one" in place, its deletion
    // leaves "two", and deleting "two" empties the list. Only that last step brings up the notice,
    // so reordering the cases would change what they expect.
    const std::vector<Case> cases{{texts::cancel, "one", false, ""},
                                  {"", "one", false, ""},
                                  {texts::deleteText, "one", true, ""},
                                  {texts::deleteText, "two", true, texts::allMapsRemoved}};
    for (const Case& one : cases) {
        auto task = stores->deleteStore(one.store);
        answer(one.button);
        map_test::await(std::move(task));
        // The deletion makes the page load its list again, so the rows are read only once that has
        // settled.
        waitLoaded();
        const auto names = rowNames();
        EXPECT_EQ(std::find(names.begin(), names.end(), one.store) == names.end(), one.deleted)
            << one.button.toStdString();
        EXPECT_EQ(notice(), one.notice);
    }
    // The last store went with the database folder.
    EXPECT_FALSE(QDir(support.path()).exists("map_tiles_db"));
}

TEST_F(OfflinePagesTest, DeletingTheLastStoreKeepsTheDatabaseWhileADownloadRuns)
{
    // Slow answers keep the download running through the whole deletion; if it finished early, the
    // final status check would fail.
    server.setDefault(QJsonObject{{"delay", 0.2}});
    writeStore("one", 2);
    openStores();
    map_test::await(downloads.startDownload(
        map::DownloadParams::fromBounds({48.3, 48.1, 16.5, 16.2}, 10, 13, "trip")));
    auto task = stores->deleteStore("one");
    answer(texts::deleteText);
    map_test::await(std::move(task));
    waitLoaded();
    // The running download still needs the database, so removing the last listed store neither
    // drops the folder nor claims that all maps are gone.
    EXPECT_TRUE(QDir(support.path()).exists("map_tiles_db"));
    EXPECT_EQ(notice(), "");
    EXPECT_EQ(downloads.entry("trip")->status, map::DownloadStatus::downloading);
}

TEST_F(OfflinePagesTest, DeleteAllMidDownloadLeavesNoDatabase)
{
    server.setDefault(QJsonObject{{"delay", 0.05}});
    openStores();
    map_test::await(downloads.startDownload(
        map::DownloadParams::fromBounds({48.3, 48.1, 16.5, 16.2}, 10, 13, "trip")));
    // Waiting for the row makes sure the page knows of the download before everything is deleted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rowNames().empty(); }, 20000));
    EXPECT_EQ(rowNames().front(), "trip");
    warnings().clear();
    // The handler is in place only around the deletion, and the list is cleared just before, so
    // messages from the setup do not count.
    const auto previous = qInstallMessageHandler(keepWarning);
    auto task = stores->deleteAll();
    answer(texts::deleteAll);
    map_test::await(std::move(task));
    // Gives tile work that was still under way time to log a warning or bring the folder back
    // before either is checked.
    QTest::qWait(300);
    qInstallMessageHandler(previous);
    EXPECT_FALSE(QDir(support.path()).exists("map_tiles_db"));
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join('\n').toStdString();
    EXPECT_EQ(notice(), texts::allMapsDeleted);
    EXPECT_TRUE(downloads.entries()->empty());
}

TEST_F(OfflinePagesTest, DownloadPagePausesResumesAndFinishes)
{
    openStores();
    auto* page = qobject_cast<map::OfflineMapDownloadWidget*>(stores->openNewDownload());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return stack->top() == page && page->namesLoaded(); }, 20000));
    EXPECT_EQ(page->minZoom(), 8);
    EXPECT_EQ(page->maxZoom(), 12);
    page->setZoomRange(10, 11);
    ASSERT_TRUE(page->visibleRegion());
    ASSERT_GT(page->estimatedTiles(), 0);
    // A name of spaces shows no error beside the field; it is refused with a notice only when the
    // download is started.
    page->nameField()->setText("  ");
    EXPECT_FALSE(page->nameError()->isVisible());
    map_test::await(page->startDownload());
    EXPECT_EQ(notice(), texts::enterStoreName);

    // The delay leaves time for the pause to land before the download is complete. It is lifted
    // again before the resume so that the rest finishes quickly.
    server.setDefault(QJsonObject{{"delay", 0.02}});
    page->nameField()->setText("Trip");
    auto start = page->startDownload();
    // The panel must change during the call itself, before the task is awaited or the event loop
    // runs.
    EXPECT_EQ(page->panel(), map::OfflineMapDownloadWidget::Panel::downloading);
    page->pauseDownload();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page->panel() == map::OfflineMapDownloadWidget::Panel::paused; }, 20000));
    EXPECT_TRUE(page->panelWidget()->findChild<QLabel*>("percent")->text().startsWith("Paused · "));
    server.setDefault(QJsonObject{});
    page->resumeDownload();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page->panel() == map::OfflineMapDownloadWidget::Panel::done; }, 20000));
    map_test::await(std::move(start));
    const qint64 total = downloads.entry("Trip")->progress.total;
    EXPECT_EQ(page->panelWidget()->findChild<QLabel*>("saved")->text(),
              map::formatCount(total) + texts::tilesSavedTo + "\"Trip\"");

    // Another region under the name still typed is refused.
    page->resetAfterDone();
    EXPECT_EQ(page->panel(), map::OfflineMapDownloadWidget::Panel::idle);
    EXPECT_TRUE(page->nameError()->isVisible());
    const int before = server.hits();
    map_test::await(page->startDownload());
    EXPECT_EQ(notice(), texts::storeExists("Trip"));
    EXPECT_EQ(downloads.entry("Trip")->status, map::DownloadStatus::complete);
    // An unchanged hit count shows that the refused start asked the server for nothing, and the
    // old entry stays complete.
    EXPECT_EQ(server.hits(), before);

    // Back on the stores page the finished download is an idle card.
    stack->pop();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !stores->isLoading() &&
                   stores->listBody()->findChild<QWidget*>("store_Trip") != nullptr &&
                   stores->listBody()
                       ->findChild<QWidget*>("store_Trip")
                       ->findChild<QToolButton*>(texts::download);
        },
        20000));
}

TEST_F(OfflinePagesTest, ExistingNamesAreRefusedCaseSensitively)
{
    writeStore("browse", 1);
    openStores();
    auto* page = qobject_cast<map::OfflineMapDownloadWidget*>(stores->openNewDownload());
    // The field is checked against the loaded store names, so typing earlier could miss the clash.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->namesLoaded(); }, 20000));
    // Surrounding spaces are dropped before the comparison, so this clashes with "browse", while
    // "Browse" below is a different name.
    page->nameField()->setText(" browse ");
    EXPECT_TRUE(page->nameError()->isVisible());
    EXPECT_EQ(page->nameError()->text(), texts::nameAlreadyExists);
    page->nameField()->setText("Browse");
    EXPECT_FALSE(page->nameError()->isVisible());
}

TEST_F(OfflinePagesTest, PlaceSearchSendsOnceAndASelectionMovesMapAndEstimate)
{
    server.script(QJsonArray{QJsonObject{
        {"match", "/search"},
        {"json",
         QJsonArray{QJsonObject{{"display_name", "Roma"},
                                {"boundingbox", QJsonArray{"41.8", "41.9", "12.4", "12.6"}}}}}}});
    openStores();
    auto* page = qobject_cast<map::OfflineMapDownloadWidget*>(stores->openNewDownload());
    ASSERT_TRUE(QTest::qWaitFor([&] { return stack->top() == page; }, 20000));
    page->refreshBounds();
    const std::int64_t estimateBefore = page->estimatedTiles();
    // Focus is set here so that its loss after the selection can be checked.
    page->searchField()->setFocus();
    QTest::keyClicks(page->searchField(), "Rom");
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->suggestionsList()->count() == 1; }, 20000));
    // Three keystrokes make one request, carrying the full "Rom", rather than one for each letter.
    EXPECT_EQ(server.hits("/search"), 1);
    EXPECT_TRUE(server.requestLines().join(' ').contains("q=Rom&format=json&limit=5"));
    const QRect box = page->searchBox()->geometry();
    // QRect::bottom() is the last row inside the box, so the + 1 steps to its edge and the 4 is
    // the gap. The - 1 for the right side below has the same cause, with a margin of 12.
    EXPECT_EQ(page->suggestionsList()->geometry().top(), box.bottom() + 1 + 4);
    EXPECT_EQ(box.right(), page->mapView().width() - 12 - 1);
    page->selectSuggestion(0);
    EXPECT_EQ(page->searchField()->text(), "Roma");
    EXPECT_FALSE(page->suggestionsList()->isVisible());
    EXPECT_FALSE(page->searchField()->hasFocus());
    // The answer's box spans latitudes 41.8 to 41.9, so its middle is 41.85.
    EXPECT_NEAR(page->mapView().camera().center.latitude, 41.85, 0.01);
    EXPECT_NE(page->estimatedTiles(), estimateBefore);
    ASSERT_TRUE(page->visibleRegion());
    EXPECT_LE(page->visibleRegion()->south, 41.8);
    // Selecting puts "Roma" into the search field; the pause gives a delayed search time to show
    // up, and the count must still be one.
    QTest::qWait(700);
    EXPECT_EQ(server.hits("/search"), 1);
}

TEST_F(OfflinePagesTest, ADownloadWhoseEveryFetchFailsSaysSoAfterItsFirstBatch)
{
    // A loopback port with nothing behind it: bound once, then let go.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    struct Case
    {
        const char* name;
        QString tileTemplate;
        QJsonObject answer;
    };
    const std::vector<Case> cases{
        {"every tile answered 403", server.tileTemplate(), QJsonObject{{"status", 403}}},
        {"every connection refused",
         QStringLiteral("http://127.0.0.1:%1/tiles/{z}/{x}/{y}.png").arg(closedPort),
         QJsonObject{}},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        server.setDefault(one.answer);
        map::MapSettings settings = map::mapSettings();
        settings.tileUrlTemplate = one.tileTemplate;
        map::setMapSettings(settings);
        // Retries wait on this clock, moved on while the page is watched.
        common::ManualClock clock;
        map::DownloadManager failing{cache, [path = support.path()] { return path; }, clock};
        openStores(failing);
        auto* page = qobject_cast<map::OfflineMapDownloadWidget*>(stores->openNewDownload());
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return stack->top() == page && page->namesLoaded(); }, 20000));
        page->setZoomRange(10, 13);
        // With more than three slices to fetch, a stop after the first one cannot be mistaken for
        // a download that ran to its end.
        ASSERT_GT(page->estimatedTiles(), 3 * map::BulkDownloadService::kSliceSize);
        // Each case downloads under its own name, because both share one cache.
        page->nameField()->setText(QString::fromUtf8(one.name));
        map_test::await(page->startDownload());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // Each poll moves the clock on by 100 ms, so retry waits pass without real time;
                // the 60000 limit is still in real milliseconds.
                clock.advance(100ms);
                // A failed download uses the same panel as a paused one, so the text checked next
                // tells them apart.
                return page->panel() == map::OfflineMapDownloadWidget::Panel::paused;
            },
            60000));
        EXPECT_TRUE(
            page->panelWidget()->findChild<QLabel*>("percent")->text().startsWith("Failed · "));
        const map::DownloadEntry* entry = failing.entry(QString::fromUtf8(one.name));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->status, map::DownloadStatus::failed);
        // Tiles whose fetch failed still count as done: exactly one slice was worked through
        // before the download gave up.
        EXPECT_EQ(entry->progress.done, map::BulkDownloadService::kSliceSize);
        EXPECT_EQ(entry->progress.total, page->estimatedTiles());
        // TearDown() stops only the fixture's own manager. This one is local to the loop, so the
        // page using it must go and its work must end before the scope closes.
        window.reset();
        testing_support::drainEvents();
        map_test::await(failing.stopAll());
    }
}

} // namespace
