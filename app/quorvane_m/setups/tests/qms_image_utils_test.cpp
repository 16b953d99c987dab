#include "quorvane_m/setups/qms_image_utils.h"
#include "quorvane_m/setups/view_thumbnail_utils.h"
#include "quorvane_m/setups/widget_image_files.h"
#include "temp_home.h"
#include "zip_fixture.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace setups {
namespace {

QByteArray png(QRgb color)
{
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

common::Json imageWidget(const QString& path, const char* source = "file")
{
    return common::Json{{"type", "ControlWidgetType.image"},
                        {"imageSource", source},
                        {"imagePath", path.toStdString()}};
}

// A view with one image at the top and the others inside a nested split.
common::Json view(const std::vector<common::Json>& images)
{
    common::Json nested = common::Json::array();
    for (std::size_t i = 1; i < images.size(); ++i)
        nested.push_back(common::Json{{"data", images[i]}});
    common::Json areas = common::Json::array();
    if (!images.empty())
        areas.push_back(common::Json{{"data", images[0]}});
    areas.push_back(
        common::Json{{"data", {{"type", "serializableMultiSplitView"}, {"areas", nested}}}});
    areas.push_back("not an area");
    return common::Json{{"areas", areas}};
}

std::string pathAt(const common::Json& view, int index)
{
    if (index == 0)
        return view["areas"][0]["data"]["imagePath"].get<std::string>();
    return view["areas"][1]["data"]["areas"][index - 1]["data"]["imagePath"].get<std::string>();
}

TEST(QmsImageUtils, PacksEachPictureOnceUnderAUniqueName)
{
    QTemporaryDir dir;
    const auto red = writeFile(dir.filePath(QStringLiteral("a/photo.png")), png(0xffff0000));
    const auto blue = writeFile(dir.filePath(QStringLiteral("b/photo.png")), png(0xff0000ff));
    const auto key =
        writeFile(dir.filePath(QStringLiteral("id_rsa")), "-----BEGIN OPENSSH PRIVATE KEY-----");
    const auto missing = dir.filePath(QStringLiteral("missing.png"));

    QmsArchive archive;
    QmsImageUtils::addWidgetImages(
        archive, {view({imageWidget(red), imageWidget(blue), imageWidget(red), imageWidget(key),
                        imageWidget(missing), imageWidget(red, "asset")}),
                  view({imageWidget(QString())})});

    std::vector<QString> names;
    for (const auto& entry : archive.entries())
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("images/photo.png"),
                                           QStringLiteral("images/photo_1.png"),
                                           QStringLiteral("images/manifest.json")}));
    EXPECT_EQ(archive.find(QStringLiteral("images/photo_1.png"))->data, png(0xff0000ff));
    const auto manifest =
        common::parseJson(qmsEntryText(*archive.find(QStringLiteral("images/manifest.json"))));
    EXPECT_EQ(manifest.size(), 2u);
    EXPECT_EQ(manifest[red.toStdString()], "images/photo.png");
    EXPECT_EQ(manifest[blue.toStdString()], "images/photo_1.png");
}

TEST(QmsImageUtils, NoPicturesNoManifest)
{
    QmsArchive archive;
    QmsImageUtils::addWidgetImages(archive,
                                   {view({imageWidget(QStringLiteral("/nonexistent/x.png"))})});
    EXPECT_TRUE(archive.empty());
}

// The image instrument at the bottom of `levels` nested split views; built and
// read without recursion (a copy of the value would recurse).
common::Json deeplyNestedView(common::Json image, int levels)
{
    auto data = std::move(image);
    for (int i = 0; i < levels; ++i) {
        common::Json areas = common::Json::array();
        areas.push_back(common::Json::object());
        areas.back()["data"] = std::move(data);
        data = common::Json{{"type", "serializableMultiSplitView"}};
        data["areas"] = std::move(areas);
    }
    common::Json view = common::Json::object();
    view["areas"] = common::Json::array();
    view["areas"].push_back(common::Json::object());
    view["areas"].back()["data"] = std::move(data);
    return view;
}

const common::Json& deepestData(const common::Json& view)
{
    const auto* data = &view["areas"][0]["data"];
    while (data->contains("areas"))
        data = &(*data)["areas"][0]["data"];
    return *data;
}

// Runs the work on a thread with a small stack: deep recursion ends the test.
void onSmallStack(const std::function<void()>& work)
{
    std::unique_ptr<QThread> thread(QThread::create(work));
    thread->setStackSize(512 * 1024);
    thread->start();
    thread->wait();
}

TEST(QmsImageUtils, DeeplyNestedSplitViewsAreWalkedWithoutExhaustingTheStack)
{
    QTemporaryDir dir;
    const auto red = writeFile(dir.filePath(QStringLiteral("deep.png")), png(0xffff0000));
    std::vector<common::Json> views;
    views.push_back(deeplyNestedView(imageWidget(red), 10000));
    const auto folder = dir.filePath(QStringLiteral("restored"));
    QmsArchive archive;
    onSmallStack([&] {
        QmsImageUtils::addWidgetImages(archive, views);
        QmsImageUtils::restoreWidgetImages(archive, views, folder);
    });
    ASSERT_TRUE(archive.find(QStringLiteral("images/deep.png")));
    EXPECT_EQ(deepestData(views[0])["imagePath"].get<std::string>(),
              (folder + QStringLiteral("/deep.png")).toStdString());
}

TEST(QmsImageUtils, RestoreWritesOnlyInsideTheImageFolder)
{
    QTemporaryDir dir;
    const auto folder = dir.filePath(QStringLiteral("docs/widget_images"));
    const auto archive = openQms(testing::rawZip({
        {"images/manifest.json",
         R"({"/m/up.png":"images/../../x","/m/dots.png":"..","/m/empty.png":"",)"
         R"("/m/back.png":"a\\b","/m/ok.png":"images/ok.png","/m/gone.png":"images/gone.png"})"},
        {"images/../../x", "escaped"},
        {"..", "dots"},
        {"a\\b", "back"},
        {"images/ok.png", "ok"},
    }));
    std::vector<common::Json> views{view(
        {imageWidget(QStringLiteral("/m/up.png")), imageWidget(QStringLiteral("/m/dots.png")),
         imageWidget(QStringLiteral("/m/empty.png")), imageWidget(QStringLiteral("/m/back.png")),
         imageWidget(QStringLiteral("/m/ok.png")), imageWidget(QStringLiteral("/m/gone.png")),
         imageWidget(QStringLiteral("/m/ok.png"))})};

    QmsImageUtils::restoreWidgetImages(archive, views, folder);

    QStringList written;
    QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        written << QDir(dir.path()).relativeFilePath(it.next());
    written.sort();
    EXPECT_EQ(written, (QStringList{QStringLiteral("docs/widget_images/b"),
                                    QStringLiteral("docs/widget_images/ok.png"),
                                    QStringLiteral("docs/widget_images/x")}));
    const auto& v = views[0];
    EXPECT_EQ(pathAt(v, 0), (folder + QStringLiteral("/x")).toStdString());
    EXPECT_EQ(pathAt(v, 1), "/m/dots.png");
    EXPECT_EQ(pathAt(v, 2), "/m/empty.png");
    EXPECT_EQ(pathAt(v, 3), (folder + QStringLiteral("/b")).toStdString());
    EXPECT_EQ(pathAt(v, 4), (folder + QStringLiteral("/ok.png")).toStdString());
    EXPECT_EQ(pathAt(v, 5), "/m/gone.png");
    EXPECT_EQ(pathAt(v, 6), pathAt(v, 4));
}

TEST(QmsImageUtils, ABadManifestChangesNothing)
{
    QTemporaryDir dir;
    const auto archive = openQms(testing::rawZip({{"images/manifest.json", R"({"/m/a.png":3})"}}));
    std::vector<common::Json> views{view({imageWidget(QStringLiteral("/m/a.png"))})};
    const auto before = views;
    QmsImageUtils::restoreWidgetImages(archive, views, dir.filePath(QStringLiteral("images")));
    EXPECT_EQ(views, before);
}

TEST(QmsImageUtils, WriteOrReuseKeepsOtherPictures)
{
    QTemporaryDir dir;
    const auto first = QmsImageUtils::writeOrReuse(dir.path(), QStringLiteral("p.png"), "one");
    EXPECT_EQ(first, dir.filePath(QStringLiteral("p.png")));
    EXPECT_EQ(QmsImageUtils::writeOrReuse(dir.path(), QStringLiteral("p.png"), "one"), first);
    EXPECT_EQ(QmsImageUtils::writeOrReuse(dir.path(), QStringLiteral("p.png"), "two"),
              dir.filePath(QStringLiteral("p_1.png")));
    EXPECT_EQ(QmsImageUtils::writeOrReuse(dir.path(), QStringLiteral("p.png"), "two"),
              dir.filePath(QStringLiteral("p_1.png")));
    EXPECT_EQ(QmsImageUtils::writeOrReuse(dir.path(), QStringLiteral(".hidden"), "x"),
              dir.filePath(QStringLiteral(".hidden")));
    EXPECT_EQ(QmsImageUtils::writeOrReuse(dir.path(), QStringLiteral(".hidden"), "y"),
              dir.filePath(QStringLiteral(".hidden_1")));
    QFile file(dir.filePath(QStringLiteral("p.png")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("one"));
}

struct UniqueNameCase
{
    const char* name;
    const char* fileName;
    QSet<QString> taken;
    const char* expected;
};

class UniqueImageFileName : public ::testing::TestWithParam<UniqueNameCase>
{};

TEST_P(UniqueImageFileName, PicksTheFirstFreeNumber)
{
    EXPECT_EQ(uniqueImageFileName(QString::fromUtf8(GetParam().fileName), GetParam().taken),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UniqueImageFileName,
    ::testing::Values(
        UniqueNameCase{"Free", "photo.png", {QStringLiteral("x.png")}, "photo.png"},
        UniqueNameCase{"SecondNumber",
                       "photo.png",
                       {QStringLiteral("photo.png"), QStringLiteral("photo_1.png")},
                       "photo_2.png"},
        UniqueNameCase{"LeadingDot", ".hidden", {QStringLiteral(".hidden")}, ".hidden_1"},
        UniqueNameCase{
            "LastDot", "archive.tar.gz", {QStringLiteral("archive.tar.gz")}, "archive.tar_1.gz"},
        UniqueNameCase{"NoDot", "README", {QStringLiteral("README")}, "README_1"},
        UniqueNameCase{"CaseCounts", "A.png", {QStringLiteral("a.png")}, "A.png"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ViewThumbnailUtils, FileNamesAndStorage)
{
    testing::TempHome home;
    EXPECT_EQ(ViewThumbnailUtils::thumbnailFileName(QStringLiteral("control_layouts_a-1"), 3),
              QStringLiteral("control_layouts_a-1_3.png"));
    EXPECT_EQ(ViewThumbnailUtils::thumbnailFileName(QStringLiteral("a/b:c"), 0),
              QStringLiteral("a_b_c_0.png"));
    EXPECT_FALSE(ViewThumbnailUtils::getThumbnailBytes(QStringLiteral("dev"), 0));
    ViewThumbnailUtils::saveThumbnailBytes(QStringLiteral("dev"), 0, "first");
    const auto path = ViewThumbnailUtils::saveThumbnailBytes(QStringLiteral("dev"), 0, "second");
    EXPECT_EQ(path, home.documents() + QStringLiteral("/view_thumbnails/dev_0.png"));
    EXPECT_EQ(ViewThumbnailUtils::getThumbnailBytes(QStringLiteral("dev"), 0),
              QByteArray("second"));
    ViewThumbnailUtils::saveThumbnailBytes(QStringLiteral("other"), 0, "kept");
    // An id that begins with another id is another device.
    ViewThumbnailUtils::saveThumbnailBytes(QStringLiteral("dev2"), 0, "kept");
    ViewThumbnailUtils::deleteThumbnails(QString());
    EXPECT_TRUE(ViewThumbnailUtils::getThumbnail(QStringLiteral("dev"), 0));
    ViewThumbnailUtils::deleteThumbnails(QStringLiteral("dev"));
    EXPECT_FALSE(ViewThumbnailUtils::getThumbnail(QStringLiteral("dev"), 0));
    EXPECT_TRUE(ViewThumbnailUtils::getThumbnail(QStringLiteral("other"), 0));
    EXPECT_TRUE(ViewThumbnailUtils::getThumbnail(QStringLiteral("dev2"), 0));
    EXPECT_EQ(widgetImagesDirectory(), home.documents() + QStringLiteral("/widget_images"));
    EXPECT_TRUE(QFileInfo(widgetImagesDirectory()).isDir());
}

} // namespace
} // namespace setups
