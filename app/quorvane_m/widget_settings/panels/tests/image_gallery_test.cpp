// The instrument images folder, the storing of picked pictures and the
// gallery sheet over a real folder, with the file dialog answered by script.

#include "quorvane/platform/scripted_file_dialogs.h"
#include "quorvane_m/widget_settings/image_gallery.h"
#include "quorvanem/common/async.h"
#include "view_panels_harness.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

namespace {

using namespace view_panel_tests;

// The handler installed below is a lambda without captures, so it can't carry a pointer to its
// recorder. The lines go into this one list, which recorders alive at the same time would share.
QStringList g_galleryDebug;

// Collects each Qt message for as long as it lives and puts the former handler back at the end.
// Meanwhile the lines go only into the list, since the former handler is not called.
class GalleryDebugLines
{
public:
    GalleryDebugLines()
    {
        // Emptied before the handler goes in, so that a line from an earlier test can't satisfy a
        // check in this one.
        g_galleryDebug.clear();
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& line) { g_galleryDebug << line; });
    }
    ~GalleryDebugLines() { qInstallMessageHandler(m_previous); }
    // A copy would restore the handler a second time when destroyed, perhaps over one installed
    // since.
    GalleryDebugLines(const GalleryDebugLines&) = delete;
    GalleryDebugLines& operator=(const GalleryDebugLines&) = delete;
    bool anyStartsWith(const QString& prefix) const
    {
        for (const QString& line : g_galleryDebug)
            if (line.startsWith(prefix))
                return true;
        return false;
    }

private:
    QtMessageHandler m_previous;
};

// An answer that arrives later, read once the task has ended.
struct PendingPath
{
    // An empty path can mean a cancelled choice or a task that is still running; only this flag
    // tells them apart.
    bool done = false;
    std::optional<QString> path;
};

// Lets plain test code follow a coroutine. The state is shared, so it stays valid whether the test
// or the task lets go of it first.
std::shared_ptr<PendingPath> start(QCoro::Task<std::optional<QString>> task)
{
    auto pending = std::make_shared<PendingPath>();
    // The task and the state are parameters, not captures. Parameters are moved into the
    // coroutine's frame, while captures would die with the temporary lambda at the end of this
    // statement, before a suspended task resumes.
    common::runDetached(
        [](QCoro::Task<std::optional<QString>> task,
           std::shared_ptr<PendingPath> pending) -> QCoro::Task<> {
            pending->path = co_await std::move(task);
            // Set after the path, so that whoever sees the flag can read the result.
            pending->done = true;
        }(std::move(task), pending),
        nullptr);
    return pending;
}

// Runs the event loop until the task has ended, or answers false after 20 seconds. Callers assert
// on it, so a task that hangs fails the test and does not block it.
bool ended(const std::shared_ptr<PendingPath>& pending)
{
    return QTest::qWaitFor([&] { return pending->done; }, 20000);
}

void writePicture(const QString& path, QSize size = {40, 30}, QColor colour = Qt::darkCyan)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    // The format is given by name because files such as "scan" have no suffix to derive it from. A
    // failed assertion leaves only this helper; the calling test is marked as failed but runs on.
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

void setModified(const QString& path, qint64 secondsSinceEpoch)
{
    QFile file(path);
    // Qt sets a file time only on an open file.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(secondsSinceEpoch),
                                 QFileDevice::FileModificationTime));
}

// A window of the given size with an images folder and scripted dialogs.
struct GalleryScene
{
    QTemporaryDir folder;
    // Members are initialised in the order of their declaration, so the folder has to stand above
    // this line, and the window above the overlays that refer to it.
    QString images = folder.filePath("widget_images");
    platform::ScriptedFileDialogs dialogs;
    QWidget window;
    Dialogs overlays{window};

    explicit GalleryScene(QSize size = {800, 900})
    {
        QDir().mkpath(images);
        window.resize(size);
        window.show();
        Dialogs::settle();
    }
    ~GalleryScene()
    {
        // Runs before any member is destroyed, so a sheet still waiting is cancelled while its
        // window, folder and dialogs exist. Tests may therefore leave a sheet open. The loop ends
        // once no open overlay is reported.
        while (ui_kit::ModalOverlay* overlay = overlays.openOverlay())
            overlay->cancel();
        testing_support::drainEvents();
    }
    QString image(const QString& name) const { return images + "/" + name; }
    QString outside(const QString& name) const { return folder.filePath(name); }
    std::shared_ptr<PendingPath> open()
    {
        // The task may have ended by the time this returns, as with a folder that has nothing to
        // show, or may still wait behind an open sheet.
        auto pending = start(showImageGalleryBottomSheet(&window, images, dialogs));
        Dialogs::settle();
        return pending;
    }
    ImageGallerySheet* sheet() const { return window.findChild<ImageGallerySheet*>(); }
    // The confirmation over the sheet, and its buttons by text.
    ui_kit::ModalOverlay* question() const
    {
        // An overlay counts as the question only if it is unfinished and holds the title label.
        // The first condition passes over one that was answered but still hangs in the window's
        // object tree.
        for (auto* overlay : window.findChildren<ui_kit::ModalOverlay*>())
            if (!overlay->isFinished() && overlay->findChild<QLabel*>("NotificationDialogTitle"))
                return overlay;
        return nullptr;
    }
    QString questionTitle() const
    {
        auto* overlay = question();
        // Without a question the title is empty, so a comparison fails with a readable message and
        // no null pointer is followed.
        return overlay ? overlay->findChild<QLabel*>("NotificationDialogTitle")->text() : QString();
    }
    void answer(const QString& button) const
    {
        auto* overlay = question();
        ASSERT_NE(overlay, nullptr);
        // The search goes by object name, so the text passed in has to be the button's object name
        // too.
        auto* pressed = overlay->findChild<QAbstractButton*>(button);
        ASSERT_NE(pressed, nullptr) << button.toStdString();
        pressed->click();
        Dialogs::settle();
    }
};

TEST(ImageFiles, TheStoredNameIsTheLastSlashSegment)
{
    EXPECT_EQ(storedImageName("/home/op/photo.png"), "photo.png");
    EXPECT_EQ(storedImageName("photo.png"), "photo.png");
    // Only the forward slash separates segments, so a path with backslashes is one segment and
    // comes back whole.
    EXPECT_EQ(storedImageName("C:\\Users\\op\\photo.png"), "C:\\Users\\op\\photo.png");
    EXPECT_EQ(storedImageName("/home/op/.hidden"), ".hidden");
    // An empty last segment, "." and ".." give no name, as none of them could name a file inside
    // the images folder. A leading point alone is no obstacle, as ".hidden" shows above.
    EXPECT_EQ(storedImageName(""), std::nullopt);
    EXPECT_EQ(storedImageName("/home/op/"), std::nullopt);
    EXPECT_EQ(storedImageName("/home/op/."), std::nullopt);
    EXPECT_EQ(storedImageName("/home/op/.."), std::nullopt);
}

TEST(ImageFiles, ColumnsFollowTheSheetWidth)
{
    // Both sides of each threshold are tried: 599 gives 2 and 600 gives 3, then 899 gives 3 and
    // 900 gives 4.
    const std::vector<std::pair<int, int>> cases{{320, 2}, {599, 2}, {600, 3}, {650, 3},
                                                 {899, 3}, {900, 4}, {1280, 4}};
    for (const auto& [width, columns] : cases)
        EXPECT_EQ(imageGalleryColumns(width), columns) << width;
}

TEST(ImageFiles, StoringTheSameNameTwiceNumbersTheSecond)
{
    GalleryScene scene;
    const QString picked = scene.outside("photo.png");
    writePicture(picked);
    writePicture(scene.outside("scan"));
    writePicture(scene.outside(".hidden"));
    // Six answers are queued here for the six picks below, two for each file, and are used up in
    // this order.
    for (int i = 0; i < 2; ++i)
        scene.dialogs.answer(picked);
    scene.dialogs.answer(scene.outside("scan"));
    scene.dialogs.answer(scene.outside("scan"));
    scene.dialogs.answer(scene.outside(".hidden"));
    scene.dialogs.answer(scene.outside(".hidden"));
    QStringList stored;
    for (int i = 0; i < 6; ++i) {
        auto pending = start(pickAndStoreImage(&scene.window, scene.images, scene.dialogs));
        // Each pick has to end before the next starts, because the number given depends on the
        // files already stored.
        ASSERT_TRUE(ended(pending));
        stored << pending->path.value_or("<none>");
    }
    // The number goes before the suffix, so photo.png becomes photo_1.png. Without a suffix it
    // goes at the end, and the leading point of .hidden does not start one: the second copy is
    // .hidden_1, not _1.hidden.
    EXPECT_EQ(stored, (QStringList{scene.image("photo.png"), scene.image("photo_1.png"),
                                   scene.image("scan"), scene.image("scan_1"),
                                   scene.image(".hidden"), scene.image(".hidden_1")}));
    for (const QString& path : stored)
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    QStringList listed;
    for (const QFileInfo& file : galleryImages(scene.images))
        listed << file.fileName();
    // Sorted here because the gallery's own order follows modification times, which say little for
    // files stored moments apart.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"photo.png", "photo_1.png", "scan", "scan_1"}))
        << "names starting with a point are not listed";
}

TEST(ImageFiles, AFailedCopyAnswersThePickedFileAndLogsIt)
{
    GalleryScene scene;
    GalleryDebugLines debug;
    // The file is never written, so the dialog hands over a path that can't be copied. The caller
    // still gets that path back, not an empty answer.
    const QString missing = scene.outside("gone.png");
    scene.dialogs.answer(missing);
    auto pending = start(pickAndStoreImage(&scene.window, scene.images, scene.dialogs));
    ASSERT_TRUE(ended(pending));
    EXPECT_EQ(pending->path, missing);
    EXPECT_TRUE(debug.anyStartsWith("Error copying picked image: "));
    EXPECT_TRUE(QDir(scene.images).isEmpty());
}

TEST(ImageGallery, AnEmptyOrHiddenOnlyFolderGoesStraightToTheDialog)
{
    for (const bool hiddenFile : {false, true}) {
        // A new scene for each turn, so that the folder and the count of requests start from
        // nothing.
        GalleryScene scene;
        if (hiddenFile)
            writePicture(scene.image(".thumbnail.png"));
        // No answer is queued, which the scripted dialog treats as cancelled.
        auto cancelled = scene.open();
        ASSERT_TRUE(ended(cancelled));
        EXPECT_EQ(cancelled->path, std::nullopt);
        EXPECT_EQ(scene.sheet(), nullptr) << "no sheet is shown";
        ASSERT_EQ(scene.dialogs.requests().size(), 1u);
        EXPECT_EQ(scene.dialogs.requests()[0].kind, platform::ScriptedFileDialogs::Kind::image);

        const QString picked = scene.outside("plant.png");
        writePicture(picked);
        scene.dialogs.answer(picked);
        auto stored = scene.open();
        ASSERT_TRUE(ended(stored));
        // The folder still has nothing to list, so the dialog comes up again. The answer is the
        // stored copy, not the file that was picked.
        EXPECT_EQ(stored->path, scene.image("plant.png"));
    }
}

TEST(ImageGallery, TilesFollowTheModificationTimesNewestFirst)
{
    GalleryScene scene;
    for (const QString name : {"a.png", "b.png", "c.png"})
        writePicture(scene.image(name));
    // Set by hand, as files written one after another may carry the same time. The order expected,
    // b, c, a, is neither that of the names nor that of writing or its reverse.
    setModified(scene.image("a.png"), 1700000100);
    setModified(scene.image("b.png"), 1700000300);
    setModified(scene.image("c.png"), 1700000200);
    // A folder with a picture's name, which must not become a tile.
    QDir().mkpath(scene.image("folder.png"));
    auto pending = scene.open();
    ImageGallerySheet* sheet = scene.sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->shownPaths(),
              (QStringList{scene.image("b.png"), scene.image("c.png"), scene.image("a.png")}))
        << "files only";
    // The newest is the first tile after BROWSE.
    auto* newest = sheet->tile("b.png");
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->objectName(), "image_gallery_b.png");
    EXPECT_EQ(newest->geometry().top(), sheet->browseTile()->geometry().top());
    EXPECT_GT(newest->geometry().left(), sheet->browseTile()->geometry().left());
    EXPECT_EQ(scene.window.findChild<QLabel*>("image_gallery_title")->text(), "Select image");
    EXPECT_EQ(scene.window.findChild<QLabel*>("image_gallery_title")->height(), 50);

    QTest::mouseClick(sheet->tile("c.png"), Qt::LeftButton);
    ASSERT_TRUE(ended(pending));
    EXPECT_EQ(pending->path, scene.image("c.png"));
}

TEST(ImageGallery, ColumnsAtTheSheetWidths)
{
    for (const int width : {599, 600, 899, 900}) {
        GalleryScene scene({width, 900});
        // Six pictures and BROWSE make seven tiles, so even four columns leave some for a second
        // row.
        for (int i = 0; i < 6; ++i)
            writePicture(scene.image(QString("p%1.png").arg(i)));
        // Never waited for; the scene cancels the sheet when the turn ends.
        auto pending = scene.open();
        ImageGallerySheet* sheet = scene.sheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->width(), width) << "the sheet spans the window";
        const int columns = imageGalleryColumns(width);
        EXPECT_EQ(sheet->columns(), columns);
        // BROWSE and the first columns - 1 pictures share the top row.
        const int top = sheet->browseTile()->geometry().top();
        // Starts at one for BROWSE itself. At a width of 600 two pictures join it, which makes the
        // three columns.
        int onTop = 1;
        for (const QString& path : sheet->shownPaths())
            onTop += sheet->tile(QFileInfo(path).fileName())->geometry().top() == top ? 1 : 0;
        EXPECT_EQ(onTop, columns) << width;
        const QRect tile = sheet->browseTile()->geometry();
        // Tile sides are whole pixels, so the ratio is met only approximately.
        EXPECT_NEAR(double(tile.width()) / tile.height(), ImageGallerySheet::kTileAspect, 0.01);
        EXPECT_EQ(tile.left(), ImageGallerySheet::kGridMargin);
        // The title's 50 and half the window's height: 50 + 450 = 500.
        EXPECT_EQ(sheet->height(), 50 + 900 / 2);
    }
}

TEST(ImageGallery, BrowseStoresAPictureAndClosesWithIt)
{
    GalleryScene scene;
    // Does two jobs: a folder with a picture makes the sheet appear, and the same name as the
    // picked file forces the stored copy to become old_1.png.
    writePicture(scene.image("old.png"));
    const QString picked = scene.outside("old.png");
    writePicture(picked);
    auto pending = scene.open();
    ASSERT_NE(scene.sheet(), nullptr);
    // A cancelled dialog leaves the sheet open.
    QTest::mouseClick(scene.sheet()->browseTile(), Qt::LeftButton);
    Dialogs::settle();
    EXPECT_FALSE(pending->done);
    ASSERT_NE(scene.sheet(), nullptr);
    scene.dialogs.answer(picked);
    QTest::mouseClick(scene.sheet()->browseTile(), Qt::LeftButton);
    ASSERT_TRUE(ended(pending));
    EXPECT_EQ(pending->path, scene.image("old_1.png"));
    // One request was cancelled and one answered, which shows that the first click did reach the
    // dialog.
    EXPECT_EQ(scene.dialogs.requests().size(), 2u);
}

TEST(ImageGallery, ALongPressDeletesAPictureAndItsTileEvenWhenTheDeletionFails)
{
    GalleryScene scene;
    GalleryDebugLines debug;
    for (const QString name : {"keep.png", "drop.png", "vanished.png"})
        writePicture(scene.image(name));
    auto pending = scene.open();
    ImageGallerySheet* sheet = scene.sheet();
    ASSERT_NE(sheet, nullptr);

    sheet->tile("drop.png")->longPress();
    Dialogs::settle();
    EXPECT_EQ(scene.questionTitle(), "DELETE IMAGE?");
    QStringList texts;
    // The warning is looked for among all the labels of the question, so the test does not depend
    // on where it stands.
    for (auto* label : scene.question()->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("Widgets using this image will no longer display it!"));
    scene.answer("CANCEL");
    EXPECT_TRUE(QFile::exists(scene.image("drop.png")));
    EXPECT_NE(sheet->tile("drop.png"), nullptr);

    sheet->tile("drop.png")->longPress();
    Dialogs::settle();
    scene.answer("CONFIRM");
    EXPECT_FALSE(QFile::exists(scene.image("drop.png")));
    EXPECT_EQ(sheet->tile("drop.png"), nullptr);
    EXPECT_FALSE(pending->done) << "the sheet stays open";

    // The file goes behind the sheet's back: the deletion fails, the tile goes all the same.
    QFile::remove(scene.image("vanished.png"));
    sheet->tile("vanished.png")->longPress();
    Dialogs::settle();
    scene.answer("CONFIRM");
    EXPECT_EQ(sheet->tile("vanished.png"), nullptr);
    EXPECT_TRUE(debug.anyStartsWith("Error deleting image " + scene.image("vanished.png") + ": "));
    EXPECT_EQ(sheet->shownPaths(), QStringList{scene.image("keep.png")});
    // Searches the whole window by object name, which shows that the widget itself is gone and not
    // just that the sheet no longer finds it.
    EXPECT_EQ(scene.window.findChild<QWidget*>("image_gallery_drop.png"), nullptr);
}

TEST(ImageGallery, PicturesDecodeAtTheTileSizeOrShowBroken)
{
    QTemporaryDir folder;
    const QString big = folder.filePath("big.png");
    writePicture(big, {400, 300});
    const QImage tile = decodeGalleryTile(big, {100, 120});
    // Covering takes the larger factor: 100/400 is 0.25 and 120/300 is 0.4, so the picture becomes
    // 160 × 120 and 30 pixels go from each side.
    EXPECT_EQ(tile.size(), QSize(100, 120)) << "scaled to cover, the middle kept";
    const QString broken = folder.filePath("broken.png");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    // Closing writes the buffered bytes out, so that the decoder and the later copy find them.
    file.close();
    EXPECT_TRUE(decodeGalleryTile(broken, {100, 120}).isNull());

    GalleryScene scene;
    writePicture(scene.image("good.png"), {400, 300});
    QFile::copy(broken, scene.image("broken.png"));
    auto pending = scene.open();
    ImageGallerySheet* sheet = scene.sheet();
    ASSERT_NE(sheet, nullptr);
    // The broken picture counts as decoded too; otherwise this would wait for a second one until
    // the time ran out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->decodedCount() == 2; }, 20000));
    EXPECT_TRUE(sheet->tile("broken.png")->isBroken());
    EXPECT_FALSE(sheet->tile("good.png")->isBroken());
    // The picture is held in device pixels: at a ratio of 2, a rectangle of 100 × 120 needs 200 ×
    // 240.
    EXPECT_EQ(sheet->tile("good.png")->picture().size(),
              sheet->tile("good.png")->pictureRect().size() *
                  sheet->tile("good.png")->devicePixelRatioF());
}

} // namespace
