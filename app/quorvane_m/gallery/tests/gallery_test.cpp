#include "quorvane/testing/widget_grab.h"
#include "quorvane_m/gallery/scenario_registry.h"
#include "quorvane_m/gallery/settle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

bool isPlain(const QImage& image)
{
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            if (image.pixel(x, y) != first)
                return false;
    return true;
}

// The scenarios run in a few processes (CTest entries of their own), so that a parallel run
// overlaps them with other tests. Neighbours by name stay together: they build on the same
// connections and pages.
constexpr int kScenarioShards = 4;

class GalleryScenarios : public testing::TestWithParam<int>
{};

TEST_P(GalleryScenarios, EveryScenarioRendersAPicture)
{
    gallery::ScenarioRegistry registry;
    gallery::registerAllScenarios(registry);
    const QStringList names = registry.names();
    ASSERT_GE(names.size(), kScenarioShards);
    const qsizetype from = names.size() * GetParam() / kScenarioShards;
    const qsizetype to = names.size() * (GetParam() + 1) / kScenarioShards;
    for (const QString& name : names.mid(from, to - from)) {
        const gallery::PendingTimers before;
        auto screen = (*registry.find(name))();
        ASSERT_NE(screen, nullptr) << name.toStdString();
        testing_support::grabWidget(*screen);
        const QImage picture = gallery::settledPicture(*screen, before);
        ASSERT_FALSE(picture.isNull()) << name.toStdString();
        EXPECT_FALSE(isPlain(picture)) << name.toStdString();
        EXPECT_FALSE(testing_support::savePng(picture, "gallery_" + name).isEmpty())
            << name.toStdString();
        screen.reset();
        testing_support::drainEvents();
    }
    gallery::releaseHeldCalls();
    testing_support::drainEvents();
}

INSTANTIATE_TEST_SUITE_P(Shards, GalleryScenarios, testing::Range(0, kScenarioShards));

TEST(GalleryTest, TheExecutableListsAndRendersAScenario)
{
    const QString program = QCoreApplication::applicationDirPath() + "/quorvanem_gallery";
    QProcess listing;
    listing.start(program, {"--list"});
    ASSERT_TRUE(listing.waitForFinished(30000));
    EXPECT_EQ(listing.exitCode(), 0);
    const QByteArray listed = listing.readAllStandardOutput();
    EXPECT_TRUE(listed.contains("kit_notice_red"));
    EXPECT_TRUE(listed.contains("system_monitor_row"));

    // A folder of its own: runs of other checkouts share the system's temporary folder.
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString out = folder.filePath("quorvanem_gallery_test.png");
    QProcess render;
    render.start(program,
                 {"--scenario", "kit_busy_row", "--width", "640", "--height", "360", "--out", out});
    ASSERT_TRUE(render.waitForFinished(30000));
    // A crash leaves the exit code at 0.
    EXPECT_EQ(render.exitStatus(), QProcess::NormalExit)
        << render.readAllStandardError().toStdString();
    EXPECT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
    const QImage picture(out);
    EXPECT_EQ(picture.size(), QSize(640, 360));

    QProcess unknown;
    unknown.start(program, {"--scenario", "nope", "--out", out});
    ASSERT_TRUE(unknown.waitForFinished(30000));
    EXPECT_NE(unknown.exitCode(), 0);
}

} // namespace
