#include "quorvane_m/live_views/view_thumbnails.h"
#include "quorvane_m/setups/view_thumbnail_utils.h"
#include "views_bench.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

namespace live_views {
namespace {

using setups::ViewThumbnailUtils;
using testing::run;

class RedPage : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), QColor(0xFF, 0x00, 0x00));
    }
};

class ViewThumbnailsTest : public ::testing::Test
{
protected:
    testing::ViewsBench bench;
};

TEST_F(ViewThumbnailsTest, WideViewIsABandInTheMiddle)
{
    RedPage page;
    page.resize(1080, 360);
    auto key = std::make_shared<CaptureBoundary>();
    key->attach(&page);
    const auto file = ViewThumbnailCapture::captureAndSave(key, "a/b:c", 4);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->endsWith("/view_thumbnails/a_b_c_4.png")) << file->toStdString();
    const QImage image(*file);
    ASSERT_EQ(image.size(), QSize(540, 360));
    const QRgb grey = 0xFF1A1A1A;
    const QRgb red = 0xFFFF0000;
    for (const int x : {0, 270, 539}) {
        EXPECT_EQ(image.pixel(x, 0), grey);
        EXPECT_EQ(image.pixel(x, 88), grey);
        EXPECT_EQ(image.pixel(x, 91), red);
        EXPECT_EQ(image.pixel(x, 180), red);
        EXPECT_EQ(image.pixel(x, 268), red);
        EXPECT_EQ(image.pixel(x, 271), grey);
        EXPECT_EQ(image.pixel(x, 359), grey);
    }
    const auto grabs = qEnvironmentVariable("QUORVANEM_GRAB_DIR", QStringLiteral("grabs"));
    QDir().mkpath(grabs);
    image.save(grabs + QStringLiteral("/live_views_thumbnail_wide.png"));
}

TEST_F(ViewThumbnailsTest, NoBoundaryNoFile)
{
    EXPECT_FALSE(ViewThumbnailCapture::captureAndSave(nullptr, "dev", 0));
    auto key = std::make_shared<CaptureBoundary>();
    EXPECT_FALSE(ViewThumbnailCapture::captureAndSave(key, "dev", 0));
    {
        QWidget gone;
        key->attach(&gone);
    }
    EXPECT_FALSE(ViewThumbnailCapture::captureAndSave(key, "dev", 0));
    EXPECT_FALSE(ViewThumbnailUtils::getThumbnail("dev", 0));
}

// Pictures follow their views: deleting and moving views renumbers them.
TEST_F(ViewThumbnailsTest, PicturesFollowTheirViews)
{
    auto& cubit = *bench.cubit;
    ASSERT_TRUE(run(cubit.getViews()));
    ASSERT_TRUE(run(cubit.addView()));
    ASSERT_TRUE(run(cubit.addView()));
    ASSERT_TRUE(run(cubit.addView()));
    const QString id = cubit.viewsKey();
    for (int i = 0; i < 4; ++i)
        ViewThumbnailUtils::saveThumbnailBytes(id, i, QByteArray("view") + QByteArray::number(i));
    const auto bytes = [&](int i) {
        return ViewThumbnailUtils::getThumbnailBytes(id, i).value_or("none").toStdString();
    };
    ASSERT_TRUE(run(cubit.deleteView(1)));
    EXPECT_EQ(bytes(0), "view0");
    EXPECT_EQ(bytes(1), "view2");
    EXPECT_EQ(bytes(2), "view3");
    EXPECT_EQ(bytes(3), "none");
    ASSERT_TRUE(run(cubit.changeViewPosition(0, 3)));
    EXPECT_EQ(bytes(0), "view2");
    EXPECT_EQ(bytes(1), "view3");
    EXPECT_EQ(bytes(2), "view0");
    // An empty last view that an import replaces loses its picture.
    ASSERT_TRUE(run(cubit.importView(
        ControlLayout("1", 0, "Imported", makeSplitController(SplitAxis::vertical), false))));
    EXPECT_EQ(bytes(2), "none");
}

} // namespace
} // namespace live_views
