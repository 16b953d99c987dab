#include "quorvane/image/image_widget.h"
#include "quorvanem/common/json_access.h"

#include <gtest/gtest.h>

namespace {

using common::parseJson;
using namespace instruments;

common::Json storedImage()
{
    return ImageWidget(ImageWidget::newImageFields("/pictures/plant.png"), {}).toJson();
}

TEST(ImageRecord, NewImageWritesItsDefaultsAndReadsThemBack)
{
    const auto json = storedImage();
    EXPECT_EQ(json["dataType"], "act");
    EXPECT_EQ(json["displayWindowInMicroseconds"], -1);
    EXPECT_EQ(json["imageFit"], "contain");
    EXPECT_EQ(json["imageSource"], "file");
    EXPECT_EQ(json["name"], "Image");
    EXPECT_TRUE(json["id"].get<std::string>().starts_with("image_"));
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "type", "signals", "state", "id", "name",
                                              "showLegend", "showTitle", "dataType",
                                              "displayWindowInMicroseconds", "imagePath",
                                              "imageFit", "imageSource"}));
    const auto back = ImageWidget::fromJson(json, {});
    EXPECT_EQ(back->toJson(), json);
}

TEST(ImageRecord, FitsAreExactSourcesLenient)
{
    for (const char* fit :
         {"fill", "contain", "cover", "fitWidth", "fitHeight", "none", "scaleDown"}) {
        auto json = storedImage();
        json["imageFit"] = fit;
        EXPECT_EQ(ImageWidget::fromJson(json, {})->toJson()["imageFit"], fit);
    }
    for (const common::Json& fit : {common::Json("Contain"), common::Json(""), common::Json(3)}) {
        auto json = storedImage();
        json["imageFit"] = fit;
        EXPECT_THROW(ImageWidget::fromJson(json, {}), common::JsonError) << fit.dump();
    }
    for (const common::Json& source :
         {common::Json("ftp"), common::Json("File"), common::Json(1)}) {
        auto json = storedImage();
        json["imageSource"] = source;
        EXPECT_EQ(ImageWidget::fromJson(json, {})->fields().imageSource, ImageSource::unknown);
    }
    auto noSource = storedImage();
    noSource.erase("imageSource");
    EXPECT_EQ(ImageWidget::fromJson(noSource, {})->fields().imageSource, ImageSource::unknown);
    for (const char* key : {"imagePath", "imageFit", "dataType", "id"}) {
        auto json = storedImage();
        json.erase(key);
        EXPECT_THROW(ImageWidget::fromJson(json, {}), common::JsonError) << key;
    }
    auto newer = storedImage();
    newer["version"] = "2";
    try {
        ImageWidget::fromJson(newer, {});
        ADD_FAILURE();
    } catch (const InstrumentReadError& error) {
        EXPECT_STREQ(error.what(), "Image config version 2 is newer than supported 1");
    }
}

TEST(ImageRecord, CopyKeepsSignalsAndLegend)
{
    auto fields = ImageWidget::newImageFields("/a.png");
    fields.signalIds = {"x/y"};
    const ImageWidget record(fields, {});
    ControlWidgetCopy changes;
    changes.signalIds = std::vector<std::string>{"other"};
    changes.showLegend = true;
    changes.dataType = DataType::rms;
    changes.showTitle = true;
    ImageCopy own;
    own.imagePath = "/b.png";
    const auto copy = record.copyWith(changes, own);
    EXPECT_EQ(copy->signalIds(), std::vector<std::string>{"x/y"});
    EXPECT_FALSE(copy->showLegend());
    EXPECT_EQ(copy->dataType(), DataType::act);
    EXPECT_TRUE(copy->showTitle());
    EXPECT_EQ(copy->fields().imagePath, "/b.png");
}

TEST(ImageRecord, SevenFitsAsRectangles)
{
    struct Case
    {
        ImageFit fit;
        QSizeF picture;
        QRectF expected;
    };
    const QRectF tile(0, 0, 200, 100);
    const QSizeF wide(400, 100);
    const QSizeF tall(50, 200);
    const std::vector<Case> cases{
        {ImageFit::fill, wide, {0, 0, 200, 100}},
        {ImageFit::contain, wide, {0, 25, 200, 50}},
        {ImageFit::cover, wide, {-100, 0, 400, 100}},
        {ImageFit::fitWidth, wide, {0, 25, 200, 50}},
        {ImageFit::fitHeight, wide, {-100, 0, 400, 100}},
        {ImageFit::none, wide, {-100, 0, 400, 100}},
        {ImageFit::scaleDown, wide, {0, 25, 200, 50}},
        {ImageFit::fill, tall, {0, 0, 200, 100}},
        {ImageFit::contain, tall, {87.5, 0, 25, 100}},
        {ImageFit::cover, tall, {0, -350, 200, 800}},
        {ImageFit::fitWidth, tall, {0, -350, 200, 800}},
        {ImageFit::fitHeight, tall, {87.5, 0, 25, 100}},
        {ImageFit::none, tall, {75, -50, 50, 200}},
        {ImageFit::scaleDown, tall, {87.5, 0, 25, 100}},
        // Never enlarged.
        {ImageFit::scaleDown, QSizeF(20, 10), {90, 45, 20, 10}},
        {ImageFit::contain, QSizeF(20, 10), {0, 0, 200, 100}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fittedImageRect(c.fit, c.picture, tile), c.expected)
            << imageFitName(c.fit) << " " << c.picture.width() << "x" << c.picture.height();
}

} // namespace
