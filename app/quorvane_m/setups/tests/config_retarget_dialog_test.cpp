/*
 * Drives the questions asked before a configuration, views or a whole archive made on one device
 * are loaded on another. A test starts the routine as a coroutine on a shown window, waits for the
 * question card where one is expected, answers it, runs the coroutine to its end and then looks at
 * the returned value and the notice. The routine is suspended while its question is up, so the
 * answer has to come before the wait for the end. An empty result means that nothing is to be
 * loaded; an unneeded or failed rewrite still returns the original content.
 */
#include "quorvane/testing/run_to_end.h"
#include "quorvane/testing/widget_grab.h"
#include "quorvane_m/setups/config_retarget_dialog.h"
#include "quorvane_m/setups/qms_archive.h"
#include "quorvanem/ui_kit/notice_host.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace setups {
namespace {

using connection::OpenDAQDevice;

// The device name is the same for all of them and differs from the model, so a question that reads
// "This device is Q8" shows that the model is what gets named.
OpenDAQDevice connectedDevice(const char* serial, const char* model = "M8")
{
    OpenDAQDevice device;
    device.deviceSerialNumber = QString::fromLatin1(serial);
    device.deviceModel = QString::fromLatin1(model);
    device.deviceName = QStringLiteral("Bench rig");
    device.deviceManufacturer = QStringLiteral("Acme");
    return device;
}

// The inner lambda is a coroutine that reads `modules` from its closure and not from its own
// frame, so the lister must outlive the tasks it starts. An empty vector stands for a device that
// reports no modules.
SubdeviceLister modulesOf(std::vector<QmsSubdevice> modules)
{
    return
        [modules](const OpenDAQDevice&) -> QCoro::Task<std::optional<std::vector<QmsSubdevice>>> {
            co_return modules;
        };
}

const QString kMadeOnAb12 =
    QStringLiteral(R"({"serialNumber":"AB12","name":"M8","sig":"/Dev/AB12/ch"})");

class RetargetPrompts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_window.resize(900, 600);
        m_window.setStyleSheet(QStringLiteral("background: #121212"));
        m_window.show();
    }

    // Runs the routine, pressing `answer` when the question comes up
    // (nullptr: expect none; "Escape": close it with the key).
    template <typename T>
    std::optional<T> answered(QCoro::Task<std::optional<T>> task, const char* answer)
    {
        // The outer optional tells whether the routine ended at all, the inner one is what it
        // returned.
        std::optional<std::optional<T>> result;
        m_question.clear();
        // This coroutine reaches `task` and `result` through the closure, so `run` has to stay in
        // scope until runToEnd has finished with it.
        auto run = [&]() -> QCoro::Task<> {
            result.emplace(co_await std::move(task));
        };
        // QCoro tasks start when called, so the routine already runs from here up to its first
        // suspension.
        auto running = run();
        if (answer) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return question() != nullptr; }, 20000));
            // Read while the card is still up, before the answer can take it away.
            m_question = question() ? question()->text() : QString();
            // "Outside" clicks at the corner of the widget two levels above the label, a point
            // that has to lie beside the card.
            if (QString::fromLatin1(answer) == QLatin1String("Outside")) {
                QTest::mouseClick(question()->parentWidget()->parentWidget(), Qt::LeftButton, {},
                                  QPoint(2, 2));
            } else if (QString::fromLatin1(answer) == QLatin1String("Escape")) {
                // Sent straight to the widget, so the case does not depend on which window has the
                // keyboard focus.
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(question()->parentWidget()->parentWidget(), &escape);
            } else if (auto* button = m_window.findChild<QPushButton*>(answer))
                button->click();
        }
        // When no answer was given, an unexpected question would keep the routine suspended, and
        // this is the check that fails then.
        EXPECT_TRUE(testing_support::runToEnd(std::move(running)));
        EXPECT_EQ(answer == nullptr, m_question.isEmpty());
        // A routine that never ended and one that returned nothing look the same to the caller;
        // only the check above tells them apart.
        return result.value_or(std::nullopt);
    }

    // The card is found by its object name and the question by its word wrap, so the first
    // wrapping label on the card must be the question. Gives null while no card is up, which is
    // what the waits poll for.
    QLabel* question()
    {
        auto* card = m_window.findChild<QWidget*>(QStringLiteral("setupQuestionCard"));
        for (auto* label : card ? card->findChildren<QLabel*>() : QList<QLabel*>())
            if (label->wordWrap())
                return label;
        return nullptr;
    }

    ui_kit::NoticeHost& notices() { return *ui_kit::NoticeHost::of(&m_window); }

    QWidget m_window;
    QString m_question;
};

TEST_F(RetargetPrompts, TheDeviceItWasMadeOnNeedsNoQuestionAndNoNotice)
{
    const auto result =
        answered(resolveConfigForDevice(&m_window, kMadeOnAb12, connectedDevice("AB12"),
                                        noSubdeviceListing()),
                 nullptr);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, (ConfigForDevice{false, std::nullopt, kMadeOnAb12, true}));
    EXPECT_FALSE(notices().isShowing());

    // With no device connected the text also passes through unchanged, but modelConfirmed stays
    // false, as there was nothing to compare it with.
    const auto none =
        answered(resolveConfigForDevice(&m_window, kMadeOnAb12, std::nullopt, noSubdeviceListing()),
                 nullptr);
    EXPECT_EQ(*none, (ConfigForDevice{false, std::nullopt, kMadeOnAb12, false}));
}

TEST_F(RetargetPrompts, AnotherModelIsAskedAndLoadAnywayRepointsWithTheGreenNotice)
{
    const auto result =
        answered(resolveConfigForDevice(&m_window, kMadeOnAb12, connectedDevice("XY99", "Q8"),
                                        noSubdeviceListing()),
                 "LOAD ANYWAY");
    EXPECT_EQ(m_question, "This configuration was created on M8 (serial AB12). This device is "
                          "Q8. Signal references will be repointed, but inputs with no matching "
                          "channel stay disconnected. Load it anyway?");
    ASSERT_TRUE(result);
    // Confirming repoints /Dev/AB12/ch to /Dev/XY99/ch and sets modelConfirmed, although the
    // models M8 and Q8 still differ.
    EXPECT_TRUE(result->changed);
    EXPECT_EQ(result->fromSerial, "AB12");
    EXPECT_TRUE(result->json.contains("/Dev/XY99/ch"));
    EXPECT_TRUE(result->modelConfirmed);
    EXPECT_EQ(notices().text(),
              "Adapted from device AB12 \u2014 signal references now point at this device");
    EXPECT_EQ(notices().color(), ui_kit::NoticeColor::green);

    // Declining gives no value at all and not the unchanged configuration, so a caller can tell a
    // refusal from a rewrite that was not needed.
    for (const char* decline : {"CANCEL", "Escape"}) {
        SCOPED_TRACE(decline);
        EXPECT_FALSE(
            answered(resolveConfigForDevice(&m_window, kMadeOnAb12, connectedDevice("XY99", "Q8"),
                                            noSubdeviceListing()),
                     decline));
    }
}

TEST_F(RetargetPrompts, ASourceWithoutNamesOrSerialReadsAsAnUnknownDevice)
{
    const QString bare = QStringLiteral(R"({"serialNumber":"AB12","x":"/AB12/"})");
    // No names on the source and none on the device: compared as one model.
    auto nameless = connectedDevice("XY99", "");
    nameless.deviceName.reset();
    nameless.deviceModel.reset();
    const auto result = answered(
        resolveConfigForDevice(&m_window, bare, nameless, noSubdeviceListing(), true), nullptr);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->changed);
    EXPECT_FALSE(notices().isShowing()) << "silent on applied";

    // Views have no serial or manufacturer field; both are read from the signal path. Other_AB12
    // gives the maker Other and the serial AB12, and Other against the connected device's Acme
    // brings up the question.
    const auto views =
        answered(resolveViewsForDevice(&m_window, connectedDevice("XY99"),
                                       QStringLiteral(R"([{"s":"/Dev/Other_AB12/ch"}])")),
                 "CANCEL");
    EXPECT_FALSE(views);
    EXPECT_EQ(m_question, "These views were created on Other (serial AB12). This device is M8. "
                          "Signal references will be repointed, but widgets bound to channels "
                          "this device does not have stay blank. Load them anyway?");
}

TEST_F(RetargetPrompts, OtherModulesListBothSummariesAndAFailureIsReportedEvenWhenSilent)
{
    // The configuration lists module 2 and the device reports none, so the question shows both
    // summaries. The archive's views follow the same answer without a question of their own.
    QmsArchive archive;
    archive.addFile(QStringLiteral("config.json"),
                    R"({"serialNumber":"AB12","name":"M8","Dev":{"items":{"2":)"
                    R"({"name":"MOD8","serialNumber":"B1234"}}},"sig":"/Dev/AB12/ch"})");
    archive.addFile(QStringLiteral("views.json"), R"([{"s":"/Dev/Acme_AB12/ch"}])");
    const QByteArray bytes = encodeZip(archive);

    const auto result = answered(
        resolveQmsForDevice(&m_window, connectedDevice("XY99"), bytes, modulesOf({}), false, true),
        "LOAD ANYWAY");
    testing_support::drainEvents();
    EXPECT_EQ(m_question, "This setup was created on a M8 with different modules.\n\nSetup: 2 "
                          "MOD8 (B1234)\nThis device: no modules\n\nSignal references will be "
                          "repointed, but inputs on modules this device does not have stay "
                          "disconnected. Load it anyway?");
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->changed);
    EXPECT_EQ(result->viewsJson, R"([{"s":"/Dev/Acme_XY99/ch"}])");
    EXPECT_FALSE(notices().isShowing());

    // A destination serial with a delimiter cannot take the rewrite.
    const auto failed = answered(resolveQmsForDevice(&m_window, connectedDevice("XY_99"), bytes,
                                                     noSubdeviceListing(), true, true),
                                 nullptr);
    ASSERT_TRUE(failed);
    // A failed rewrite returns the original bytes and views with `changed` false, so the setup can
    // still be loaded as it was.
    EXPECT_EQ(*failed,
              (QmsRepointed{bytes, false, std::nullopt, R"([{"s":"/Dev/Acme_AB12/ch"}])"}));
    EXPECT_EQ(notices().text(), "Could not adapt this configuration to the device \u2014 some "
                                "inputs may not connect");
    EXPECT_EQ(notices().color(), ui_kit::NoticeColor::orange);
    testing_support::grabWidgetToPng(m_window, QStringLiteral("setups_retarget_failed_notice"));
}

// Written out instead of using answered(), because the picture has to be taken between the
// question coming up and its answer.
TEST_F(RetargetPrompts, TheDifferentDeviceQuestionIsGrabbed)
{
    std::optional<std::optional<ConfigForDevice>> result;
    auto task = resolveConfigForDevice(&m_window, kMadeOnAb12, connectedDevice("XY99", "Q8"),
                                       noSubdeviceListing());
    auto run = [&]() -> QCoro::Task<> {
        result.emplace(co_await std::move(task));
    };
    auto running = run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return question() != nullptr; }, 20000));
    testing_support::grabWidgetToPng(m_window, QStringLiteral("setups_different_device_dialog"));
    // The question must be answered before the test returns: the suspended routine refers to
    // locals of this function.
    m_window.findChild<QPushButton*>("CANCEL")->click();
    ASSERT_TRUE(testing_support::runToEnd(std::move(running)));
    ASSERT_TRUE(result) << "the routine ended";
    EXPECT_FALSE(*result) << "declined";
}

// A click beside the card has the effect of CANCEL. Nothing was repointed, so there is no notice
// either.
TEST_F(RetargetPrompts, ATapBesideTheQuestionDeclines)
{
    const auto declined =
        answered(resolveConfigForDevice(&m_window, kMadeOnAb12, connectedDevice("XY99", "Q8"),
                                        noSubdeviceListing()),
                 "Outside");
    EXPECT_FALSE(declined);
    EXPECT_TRUE(m_question.startsWith("This configuration was created on M8 (serial AB12)."));
    EXPECT_FALSE(notices().isShowing());
}

TEST_F(RetargetPrompts, ViewsOfADeviceWithOtherModulesGetNoModulesQuestion)
{
    // Views name no modules: the same maker's device takes them without asking.
    const auto views =
        answered(resolveViewsForDevice(&m_window, connectedDevice("XY99"),
                                       QStringLiteral(R"([{"s":"/Dev/Acme_AB12/ch"}])")),
                 nullptr);
    ASSERT_TRUE(views);
    EXPECT_TRUE(views->changed);
    EXPECT_EQ(views->json, R"([{"s":"/Dev/Acme_XY99/ch"}])");
    EXPECT_EQ(notices().text(),
              "Adapted from device AB12 \u2014 signal references now point at this device");
}

// The question is asked for a child widget, but its card is looked up in the window and can still
// be answered after that child is gone.
TEST_F(RetargetPrompts, AScreenThatGoesWhileAskingGetsNothingAndNoNotice)
{
    auto* screen = new QWidget(&m_window);
    std::optional<std::optional<ConfigForDevice>> result;
    auto task = resolveConfigForDevice(screen, kMadeOnAb12, connectedDevice("XY99", "Q8"),
                                       noSubdeviceListing());
    const auto body = [&]() -> QCoro::Task<> {
        result.emplace(co_await std::move(task));
    };
    auto running = body();
    ASSERT_TRUE(QTest::qWaitFor([&] { return question() != nullptr; }, 20000));
    // Deleted while the routine is suspended. When the button resumes it, the routine has to find
    // the screen gone and end without a value, even though the answer was to load.
    delete screen;
    m_window.findChild<QPushButton*>("LOAD ANYWAY")->click();
    ASSERT_TRUE(testing_support::runToEnd(std::move(running)));
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_FALSE(notices().isShowing());
}

} // namespace
} // namespace setups
