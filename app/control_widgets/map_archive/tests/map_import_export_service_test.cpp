/*
 * Drives export and import from the file dialog to the closing notice against a real tile cache in
 * a temporary folder, and checks the progress dialog by itself. The fixture seeds one store, and
 * scripted dialogs stand in for the user by handing out queued paths. The tests await each service
 * call and then compare the questions asked, the notices given, and the files and stores left
 * behind. The progress dialog tests need no service: they set a pair and read the widgets.
 */
#include "map_test_support.h"
#include "quorvane/map/map_import_export_service.h"
#include "quorvane/map/progress_dialog.h"
#include "quorvane/testing/widget_grab.h"
#include "zip_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QProgressBar>
#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>

using map_test::await;

namespace {

using namespace std::chrono_literals;

// Answers the file dialogs from a script and records what they were asked.
class ScriptedDialogs final : public map::MapFileDialogs
{
public:
    // Each dialog takes one answer from the front. A test must queue one for every dialog it
    // expects, since front() on an empty deque is undefined.
    std::deque<std::optional<QString>> answers;
    QStringList asked;
    // Runs after the question is recorded and before the answer is given, so a test can change the
    // page while the dialog counts as open.
    std::function<void()> whileOpen;

    QCoro::Task<std::optional<QString>> askSavePath(QWidget*, QString title,
                                                    QString suggestedName) override
    {
        // A save question adds two strings to `asked`, an open question adds one.
        asked << title << suggestedName;
        co_return answer();
    }
    QCoro::Task<std::optional<QString>> askOpenPath(QWidget*) override
    {
        asked << "open";
        co_return answer();
    }

private:
    std::optional<QString> answer()
    {
        if (whileOpen)
            whileOpen();
        auto next = answers.front();
        answers.pop_front();
        return next;
    }
};

class MapImportExportServiceTest : public testing::Test
{
protected:
    QTemporaryDir support;
    common::ManualClock clock{common::WallTime{} + 1'700'000'000s};
    // The members are declared in order of need: the folder before the cache, and the cache,
    // dialogs and page before the service that uses them. Destruction runs the other way, so the
    // service goes first.
    map::TileCacheService cache{[path = support.path()] { return path; }, clock};
    ScriptedDialogs dialogs;
    QStringList notices;
    bool dialogOpenAtNotice = false;
    QWidget page;
    map::MapImportExportService service{
        cache, dialogs, [this](const QString& text) {
            // Noted at the moment of the notice, because a look after the call could not tell
            // whether the progress dialog was still up when the text appeared.
            dialogOpenAtNotice = page.findChild<map::detail::ProgressDialog*>() != nullptr;
            notices << text;
        }};

    void SetUp() override
    {
        page.resize(400, 300);
        page.show();
        std::vector<map::TileData> tiles;
        for (int i = 0; i < 30; ++i)
            tiles.push_back({QByteArray("tile") + QByteArray::number(i), i, 2});
        // The name holds a slash and a colon, which the suggested file name must replace. Later
        // checks count on these thirty tiles.
        await(cache.writeManyTiles(6, tiles, 0, "a/b:c"));
    }
    QString path(const QString& name) const { return support.path() + "/" + name; }
};

TEST_F(MapImportExportServiceTest, ExportAsksWithTheSafeNameAndReportsWhereItSaved)
{
    dialogs.answers = {path("chosen.qvmap")};
    await(service.exportStoreToFile(&page, "a/b:c"));
    EXPECT_EQ(dialogs.asked, (QStringList{"Export \"a/b:c\"", "a_b_c.qvmap"}));
    EXPECT_EQ(notices, QStringList{"Saved \"a/b:c\" to " + path("chosen.qvmap")});
    EXPECT_FALSE(dialogOpenAtNotice);
    // Thirty tiles and the manifest.
    EXPECT_EQ(map_test::readZip(path("chosen.qvmap")).size(), 31u);
}

TEST_F(MapImportExportServiceTest, ExportFailureAndNoChoiceAndAGonePage)
{
    dialogs.answers = {path("x.qvmap")};
    // The path is asked for before the missing store is noticed, so this call adds to `asked` too.
    await(service.exportStoreToFile(&page, "Nowhere"));
    EXPECT_EQ(notices, QStringList{"Export failed: Store \"Nowhere\" not found"});

    notices.clear();
    dialogs.answers = {std::nullopt};
    await(service.exportStoreToFile(&page, "a/b:c"));
    dialogs.answers = {path("y.qvmap")};
    // The page goes away while the save dialog is open. The path chosen after that must be
    // ignored, with no file and no notice.
    dialogs.whileOpen = [this] {
        page.hide();
    };
    await(service.exportStoreToFile(&page, "a/b:c"));
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_FALSE(QFile::exists(path("y.qvmap")));
    dialogs.whileOpen = nullptr;
    // The page is still hidden and no answer is queued, so this call must return before asking.
    // The three earlier exports asked two strings each, which makes six.
    await(service.exportStoreToFile(&page, "a/b:c"));
    EXPECT_EQ(dialogs.asked.size(), 6) << "a hidden page is not asked again";
}

TEST_F(MapImportExportServiceTest, ImportReportsTheNewNameAndTileCount)
{
    // The store stays in the cache, so the import finds its name taken and has to add " (2)".
    await(cache.exportStore("a/b:c", path("a.qvmap"), {}));
    dialogs.answers = {path("a.qvmap")};
    EXPECT_EQ(await(service.importStoreFromFile(&page)), std::optional<QString>("a/b:c (2)"));
    EXPECT_EQ(notices, QStringList{"Imported \"a/b:c (2)\" — 30 tiles"});
    EXPECT_FALSE(dialogOpenAtNotice);
}

TEST_F(MapImportExportServiceTest, ImportFailureAndNothingChosenGiveNone)
{
    map_test::writeZip(path("bad.qvmap"), {{"readme.txt", "x"}});
    // The three answers are a zip without a manifest, a cancelled dialog and a null path. Only the
    // first may give a notice.
    dialogs.answers = {path("bad.qvmap"), std::nullopt, QString()};
    EXPECT_EQ(await(service.importStoreFromFile(&page)), std::nullopt);
    EXPECT_EQ(await(service.importStoreFromFile(&page)), std::nullopt);
    EXPECT_EQ(await(service.importStoreFromFile(&page)), std::nullopt);
    EXPECT_EQ(notices,
              QStringList{"Import failed: Not a valid .qvmap file: missing manifest.json"});
}

TEST_F(MapImportExportServiceTest, ImportNoticeShowsPercentSignsOfTheNameAsTheyAre)
{
    // With chained QString::arg() calls, a "%1" or "%2" inside an inserted name would be taken for
    // a placeholder by the next call.
    std::vector<map::TileData> tiles{{"t", 1, 1}, {"u", 2, 1}};
    await(cache.writeManyTiles(6, tiles, 0, "Run %1 of %2"));
    await(cache.exportStore("Run %1 of %2", path("run.qvmap"), {}));
    dialogs.answers = {path("run.qvmap")};
    EXPECT_EQ(await(service.importStoreFromFile(&page)),
              std::optional<QString>("Run %1 of %2 (2)"));
    EXPECT_EQ(notices, QStringList{"Imported \"Run %1 of %2 (2)\" — 2 tiles"});
}

TEST_F(MapImportExportServiceTest, ImportFailingAfterItsFirstFlushSaysSoAndLeavesNoStore)
{
    std::vector<map_test::ZipEntry> entries{{"manifest.json", R"({"storeName":"Part"})"}};
    // Sixty good tiles come before the bad one, so the import has taken in data by the time it
    // fails.
    for (int i = 0; i < 60; ++i)
        entries.push_back({"tiles/5/" + std::to_string(i) + "/2.png", "png"});
    entries.push_back({"tiles/5/99/2.png", "ABCDEFGHIJKLMNOP"});
    map_test::writeZip(path("part.qvmap"), entries);
    // The swapped text has the same length, so every offset in the zip still holds, but the
    // entry's stored checksum no longer matches its bytes.
    map_test::replaceInFile(path("part.qvmap"), "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOQ");
    dialogs.answers = {path("part.qvmap")};
    EXPECT_EQ(await(service.importStoreFromFile(&page)), std::nullopt);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith(
        "Import failed: Not a valid .qvmap file: unreadable entry tiles/5/99/2.png"))
        << notices[0].toStdString();
    // Only the seeded store may remain. Tile 5/0/2 was among the good entries, and it must not be
    // readable either.
    EXPECT_EQ(await(cache.listStores()), QStringList{"a/b:c"});
    EXPECT_EQ(await(cache.readTile(5, 0, 2, 0)), std::nullopt);
}

struct ProgressCase
{
    std::string name;
    std::int64_t done, total;
    QString status;
    int maximum, value;
};

class ProgressDialogLook : public testing::TestWithParam<ProgressCase>
{};

TEST_P(ProgressDialogLook, ShowsTheStatusOfItsPair)
{
    const auto& c = GetParam();
    // Starts at a pair that no case uses, so set() always signals. Starting at 0 of 0 would make
    // the first case emit nothing.
    map::detail::ProgressValue progress(5, 10);
    map::detail::ProgressDialog dialog(QStringLiteral("Importing…"), progress);
    progress.set(c.done, c.total);
    EXPECT_EQ(dialog.statusText(), c.status);
    auto* bar = dialog.findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->maximum(), c.maximum);
    EXPECT_EQ(bar->value(), c.value);
    EXPECT_TRUE(dialog.isModal());
    EXPECT_FALSE(testing_support::grabWidgetToPng(
                     dialog, QString::fromStdString("map_progress_" + c.name), 400, 0)
                     .isEmpty());
}

// For 0 of 0 the bar falls from 500 to a range of 0 to 0; QProgressBar then resets its value to
// one below the minimum, hence -1. 120 of 4500 is 26.67 per mille, cut to 26.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressDialogLook,
    testing::Values(ProgressCase{"ReadingFile", 0, 0, "Reading file…", 0, -1},
                    ProgressCase{"ZeroOfOne", 0, 1, "0 / 1 tiles", 1000, 0},
                    ProgressCase{"Partway", 120, 4500, "120 / 4500 tiles", 1000, 26}),
    [](const testing::TestParamInfo<ProgressCase>& info) { return info.param.name; });

TEST(ProgressDialog, EscapeDoesNotCloseIt)
{
    map::detail::ProgressValue progress;
    map::detail::ProgressDialog dialog(QStringLiteral("Exporting…"), progress);
    dialog.show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent() delivers the key before it returns, so the dialog's state can be checked at
    // once.
    QApplication::sendEvent(&dialog, &escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.findChildren<QAbstractButton*>().isEmpty());
}

} // namespace
