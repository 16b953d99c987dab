#include "quorvane/testing/widget_grab.h"
#include "quorvanem/ui_kit/model_image.h"

#include <QHBoxLayout>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

using namespace ui_kit;

struct ModelCase
{
    const char* model;
    ModelPicture picture;
};

class ModelPictureTest : public ::testing::TestWithParam<ModelCase>
{};

TEST_P(ModelPictureTest, TheModelTextPicksThePicture)
{
    EXPECT_EQ(modelPictureOf(GetParam().model), GetParam().picture);
}

INSTANTIATE_TEST_SUITE_P(Models, ModelPictureTest,
                         ::testing::Values(ModelCase{"Simulator", ModelPicture::simulator},
                                           ModelCase{"Reference device", ModelPicture::simulator},
                                           ModelCase{"QuorvaneM", ModelPicture::desktopClient},
                                           ModelCase{"QUORVANEDESK", ModelPicture::desktopClient},
                                           ModelCase{"Quenby-8", ModelPicture::quenby},
                                           ModelCase{"VantorMini", ModelPicture::vantor},
                                           ModelCase{"granvelt", ModelPicture::granvelt},
                                           ModelCase{"GatewayDevice", ModelPicture::gateway},
                                           ModelCase{"DeviceGroup", ModelPicture::hub},
                                           ModelCase{"", ModelPicture::openDaqDevice},
                                           ModelCase{"XYZ-100", ModelPicture::openDaqDevice}),
                         [](const auto& info) {
                             std::string name;
                             for (const char c : std::string(info.param.model))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name.empty() ? std::string("empty") : name;
                         });

TEST(ModelImageTest, EveryPictureIsDrawnAtItsSizeAndTheHubTakesTheColour)
{
    QWidget row;
    row.setStyleSheet("background: #121212");
    auto* line = new QHBoxLayout(&row);
    for (int i = 0; i <= static_cast<int>(ModelPicture::hub); ++i) {
        const QPixmap picture =
            modelPicture(static_cast<ModelPicture>(i), QColor::fromRgba(0xFF828282), 40);
        ASSERT_EQ(picture.size(), QSize(40, 40)) << i;
        const QImage image = picture.toImage();
        int painted = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                painted += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_GT(painted, 200) << i;
        auto* label = new QLabel(&row);
        label->setPixmap(picture);
        line->addWidget(label);
    }
    const QImage hub = modelImage("Group", QColor(Qt::red), 64).toImage();
    EXPECT_EQ(hub.pixelColor(32, 32), QColor(Qt::red));
    EXPECT_TRUE(modelImage("Simulator", Qt::red, 0).isNull());
    testing_support::grabWidgetToPng(row, "ui_kit_model_images");
}

} // namespace
