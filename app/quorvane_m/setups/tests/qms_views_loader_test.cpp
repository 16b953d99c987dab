/*
 * Drives offerViewsFromQms with a small archive built in memory and checks what reaches the
 * current views, the picture folder and the store callback. The retarget step comes first; if it
 * yields nothing, the question is not asked. Otherwise the offer waits at a dialog in the test
 * window, and only REPLACE leads to a load. QCoro tasks start eagerly, so a test starts the offer,
 * clicks while the task is suspended, and only then waits for its result. The fixture seeds old
 * pictures before each test, so both untouched and overwritten files can be recognised.
 */
#include "quorvane/testing/widget_grab.h"
#include "quorvane_m/setups/qms_archive.h"
#include "quorvane_m/setups/qms_views_loader.h"
#include "quorvane_m/setups/view_thumbnail_utils.h"
#include "temp_home.h"

#include <QDirIterator>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace setups {
namespace {

// Keeps one entry per loadConfig call, so a test can tell "never loaded" from "loaded an empty
// list" and can notice a second load.
class RecordingViews : public QmsViewsHolder
{
public:
    QString viewsKey() const override { return QStringLiteral("control_layouts_7"); }
    void loadConfig(std::vector<common::Json> views) override { loads.push_back(std::move(views)); }
    std::vector<std::vector<common::Json>> loads;
};

// File name and bytes of every stored view picture.
QStringList storedPictures()
{
    QStringList pictures;
    // Without the Subdirectories flag the iterator stays in this one folder.
    QDirIterator it(ViewThumbnailUtils::thumbnailsDirectory(), QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        file.open(QIODevice::ReadOnly);
        pictures << it.fileName() + QLatin1Char('=') + QString::fromLatin1(file.readAll());
    }
    // QDirIterator promises no order, so the list is sorted to make two snapshots comparable.
    pictures.sort();
    return pictures;
}

// The serial AB12 stands both in the configuration and in the path of view A, so retargeting to
// XY99 has to change both places, while retargeting to AB12 changes nothing. View B has no path at
// all. Picture 999 matches neither of the two views, whose indexes are 0 and 1.
QByteArray twoViewArchive()
{
    QmsArchive archive;
    archive.addFile(QStringLiteral("config.json"), R"({"serialNumber":"AB12","name":"M8"})");
    archive.addFile(QStringLiteral("views.json"),
                    R"([{"name":"A","s":"/Dev/Acme_AB12/ch"},{"name":"B"}])");
    archive.addFile(QStringLiteral("thumbnails/0.png"), "new0");
    archive.addFile(QStringLiteral("thumbnails/1.png"), "new1");
    archive.addFile(QStringLiteral("thumbnails/999.png"), "far");
    return encodeZip(archive);
}

ConfigDeviceIdentity device(const char* serial)
{
    ConfigDeviceIdentity identity;
    identity.serialNumber = QString::fromLatin1(serial);
    identity.names = {QStringLiteral("M8")};
    return identity;
}

// The code of the QmsParseException the task ends with, if any.
QCoro::Task<std::optional<QmsParseErrorCode>> parseErrorOf(QCoro::Task<bool> task)
{
    try {
        co_await std::move(task);
    } catch (const QmsParseException& error) {
        co_return error.code();
    }
    co_return std::nullopt;
}

class ViewsFromArchives : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_window.resize(900, 600);
        m_window.setStyleSheet(QStringLiteral("background: #121212"));
        m_window.show();
        // Picture 0 has a counterpart in the archive and picture 3 has none, so a replace shows
        // both an overwrite and a leftover. The snapshot is taken after both are saved.
        ViewThumbnailUtils::saveThumbnailBytes(m_views.viewsKey(), 0, "old0");
        ViewThumbnailUtils::saveThumbnailBytes(m_views.viewsKey(), 3, "old3");
        m_before = storedPictures();
    }

    QCoro::Task<bool> offer(const char* destination) { return offer(destination, {}); }

    QCoro::Task<bool> offer(const char* destination, StoreRepointed store)
    {
        OfferViewsOptions options;
        options.storeRepointed = std::move(store);
        return offerViewsFromQms(
            &m_window, twoViewArchive(), QStringLiteral("setup"), m_views,
            [](const common::Json& view) { return view; },
            retargetWithoutPrompt(device(destination)), options);
    }

    // The lookup goes by object name, not by caption, and gives null when the window has no such
    // button; the tests use that to see whether the question is open.
    QPushButton* button(const char* text)
    {
        return m_window.findChild<QPushButton*>(QString::fromLatin1(text));
    }

    testing::TempHome m_home;
    QWidget m_window;
    RecordingViews m_views;
    QStringList m_before;
};

TEST_F(ViewsFromArchives, KeepCurrentLeavesViewsAndPicturesAlone)
{
    auto offered = offer("AB12");
    ASSERT_TRUE(button("KEEP CURRENT"));
    testing_support::grabWidgetToPng(m_window, QStringLiteral("setups_load_views_dialog"));
    button("KEEP CURRENT")->click();
    EXPECT_FALSE(QCoro::waitFor(std::move(offered)));
    EXPECT_TRUE(m_views.loads.empty());
    EXPECT_EQ(storedPictures(), m_before);
}

TEST_F(ViewsFromArchives, DismissingCountsAsNo)
{
    auto offered = offer("AB12");
    // Escape goes to the widget around the card that holds the buttons. sendEvent delivers it
    // before returning, so the answer is already given when the wait starts.
    auto* card = button("REPLACE")->parentWidget();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(card->parentWidget(), &escape);
    EXPECT_FALSE(QCoro::waitFor(std::move(offered)));
    EXPECT_TRUE(m_views.loads.empty());
    EXPECT_EQ(storedPictures(), m_before);
}

TEST_F(ViewsFromArchives, ReplaceLoadsTheRepointedViewsAndStoresTheirPictures)
{
    std::vector<QByteArray> stored;
    // The callback captures the local vector by reference, so the vector must outlive the task.
    // The body never suspends and has finished by the time the call returns.
    auto offered = offer("XY99", [&](QByteArray bytes) -> QCoro::Task<void> {
        stored.push_back(bytes);
        co_return;
    });
    ASSERT_TRUE(button("REPLACE"));
    button("REPLACE")->click();
    EXPECT_TRUE(QCoro::waitFor(std::move(offered)));
    ASSERT_EQ(m_views.loads.size(), 1u);
    ASSERT_EQ(m_views.loads[0].size(), 2u);
    EXPECT_EQ(m_views.loads[0][0]["s"], "/Dev/Acme_XY99/ch");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(findQmsConfig(openQms(stored[0])),
              QStringLiteral(R"({"serialNumber":"XY99","name":"M8"})"));
    // Picture 0 now has the archive's bytes, 1 is new, 3 keeps its old bytes because nothing
    // replaced it, and 999 is not stored.
    EXPECT_EQ(storedPictures(), (QStringList{QStringLiteral("control_layouts_7_0.png=new0"),
                                             QStringLiteral("control_layouts_7_1.png=new1"),
                                             QStringLiteral("control_layouts_7_3.png=old3")}));
}

// The destination has the serial the archive already carries, so the views are loaded but the
// store callback is not called.
TEST_F(ViewsFromArchives, AnUnchangedArchiveIsNotStoredAgain)
{
    int stores = 0;
    auto offered = offer("AB12", [&](QByteArray) -> QCoro::Task<void> {
        ++stores;
        co_return;
    });
    button("REPLACE")->click();
    EXPECT_TRUE(QCoro::waitFor(std::move(offered)));
    EXPECT_EQ(stores, 0);
}

TEST_F(ViewsFromArchives, ACancelledRetargetAsksNothing)
{
    const QmsRetargetStep cancelled =
        [](QByteArray, QmsRetargetOptions) -> QCoro::Task<std::optional<QmsRepointed>> {
        co_return std::nullopt;
    };
    EXPECT_FALSE(QCoro::waitFor(offerViewsFromQms(
        &m_window, twoViewArchive(), QStringLiteral("s"), m_views,
        [](const common::Json& v) { return v; }, cancelled)));
    EXPECT_FALSE(button("REPLACE"));
    // Bytes that are not a zip end the task with an exception. parseErrorOf awaits it and turns
    // the exception into a value that can be compared.
    auto broken = offerViewsFromQms(
        &m_window, "no zip", QStringLiteral("s"), m_views, [](const common::Json& v) { return v; },
        retargetWithoutPrompt(device("AB12")));
    EXPECT_EQ(QCoro::waitFor(parseErrorOf(std::move(broken))), QmsParseErrorCode::readError);
}

} // namespace
} // namespace setups
