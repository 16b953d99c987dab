#include "quorvane/testing/widget_grab.h"
#include "quorvane_m/gallery/scenario_registry.h"

#include <QProcess>
#include <QTest>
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

TEST(GalleryTest, EveryScenarioRendersAPicture)
{
    gallery::ScenarioRegistry registry;
    gallery::registerAllScenarios(registry);
    ASSERT_FALSE(registry.names().isEmpty());
    for (const QString& name : registry.names()) {
        auto screen = (*registry.find(name))();
        ASSERT_NE(screen, nullptr) << name.toStdString();
        testing_support::grabWidget(*screen);
        QTest::qWait(gallery::kSettleMs);
        const QImage picture = testing_support::grabWidget(*screen);
        ASSERT_FALSE(picture.isNull()) << name.toStdString();
        EXPECT_FALSE(isPlain(picture)) << name.toStdString();
        testing_support::grabWidgetToPng(*screen, "gallery_" + name);
        screen.reset();
        testing_support::drainEvents();
    }
}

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

    const QString out = QDir::temp().filePath("quorvanem_gallery_test.png");
    QFile::remove(out);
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
