// The configuration section end to end: the real bridge, plug-in and bench on
// the manual clock, QV-1001 storing its configurations in a folder the SFTP
// test server serves, the section's dialogs answered through their widgets.

#include "configuration_section_bench.h"
#include "quorvane/testing/widget_grab.h"
#include "quorvane_m/component_views/configuration_name_dialog.h"
#include "quorvane_m/setups/qms_encoder.h"
#include "quorvane_m/setups/sftp_login_dialog.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/theme.h"

#include <QLabel>
#include <QMainWindow>
#include <QSignalSpy>

namespace component_views {
namespace {

using namespace std::chrono_literals;
using testing::answerCard;
using testing::sectionBench;
using testing::SectionBench;
using testing::waitForChild;

const auto* const g_sectionEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing::SectionBenchEnvironment);

const QString kQuestion = QStringLiteral("configurationQuestion");
const QString kSetupQuestion = QStringLiteral("setupQuestionCard");

QByteArray configurationOf(const QString& serial, double gain = 2.0)
{
    return QStringLiteral(R"({"serialNumber":"%1","values":{"Gain":%2}})")
        .arg(serial)
        .arg(gain, 0, 'f', 1)
        .toUtf8();
}

class ConfigurationSectionRoad : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ui_kit::applyDarkTheme(*qApp); }

    void SetUp() override
    {
        SectionBench& b = sectionBench();
        ASSERT_TRUE(b.started);
        ASSERT_TRUE(m_served.open());
        if (!b.devices.device())
            b.connectQuenby();
        ASSERT_TRUE(b.devices.device());
        m_served.serveDeviceFolder(SectionBench::deviceFolder());
        // Every test starts on an unnamed configuration of the device.
        ASSERT_TRUE(std::holds_alternative<connection::PropertyWriteOk>(b.call("New")));
        b.users.setCurrentUser(std::nullopt);
        b.views.loaded.clear();
        b.views.current.clear();
        m_sftp = std::make_unique<setups::SftpRepository>(
            m_served.settings(), setups::SftpDefaultLogin{m_served.user(), m_served.password()});
        m_qms = std::make_unique<setups::QmsRepository>(*m_sftp, m_served.remote());
        m_window.resize(900, 700);
        m_window.show();
    }

    void TearDown() override
    {
        delete m_section.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ConfigurationSection& open(bool readOnly = false, QWidget* parent = nullptr)
    {
        SectionBench& b = sectionBench();
        ConfigurationSectionDeps deps{b.repository,
                                      b.devices,
                                      b.discovery,
                                      b.components,
                                      *m_sftp,
                                      *m_qms,
                                      b.users,
                                      b.storage,
                                      b.files,
                                      b.views,
                                      [this]() -> QCoro::Task<> {
                                          ++m_cleared;
                                          co_return;
                                      },
                                      [](const common::Json& view) { return view; },
                                      &b.clock};
        m_section = new ConfigurationSection(
            std::move(deps),
            {b.deviceId(), QStringLiteral("CONFIGURATION"), readOnly, SectionBuilder()},
            parent ? parent : &m_window);
        m_section->setGeometry(0, 0, 880, 400);
        m_section->show();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !m_section->isBusy(); }, 20000));
        return *m_section;
    }

    // Runs one flow of the section while the test answers its dialogs.
    void start(QCoro::Task<> flow)
    {
        m_ended = false;
        common::runDetached(
            [](QCoro::Task<> flow, bool& ended) -> QCoro::Task<> {
                co_await std::move(flow);
                ended = true;
            }(std::move(flow), m_ended),
            [](const std::exception_ptr&) { ADD_FAILURE() << "the flow threw"; });
    }
    bool ended(int ms = 30000)
    {
        return QTest::qWaitFor([this] { return m_ended; }, ms);
    }

    QString pickUploadFile(const QString& fileName, const QByteArray& bytes)
    {
        const QString path = m_local.filePath(fileName);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        sectionBench().files.answer(path);
        return path;
    }

    ui_kit::NoticeHost& notices() { return *ui_kit::NoticeHost::of(&m_window); }
    QString questionText() const
    {
        auto* card = m_window.findChild<QWidget*>(kQuestion);
        QStringList texts;
        if (card)
            for (auto* label : card->findChildren<QLabel*>())
                texts << label->text();
        return texts.join(QLatin1Char('|'));
    }

    testing::ServedFolder m_served;
    QTemporaryDir m_local;
    std::unique_ptr<setups::SftpRepository> m_sftp;
    std::unique_ptr<setups::QmsRepository> m_qms;
    QWidget m_window;
    QPointer<ConfigurationSection> m_section;
    bool m_ended = false;
    int m_cleared = 0;
};

TEST_F(ConfigurationSectionRoad, ListsTheStoredNamesAndTheRunningOneAndSaveAsAddsOne)
{
    m_served.makeFile("configurations/alpha.json", configurationOf("QV-1001"));
    m_served.makeFile("configurations/beta.json", configurationOf("QV-1001", 3.0));
    ASSERT_TRUE(std::holds_alternative<connection::PropertyWriteOk>(
        sectionBench().call("Load", QStringLiteral("\"alpha\""))));
    auto& section = open();
    EXPECT_FALSE(section.isSectionHidden());
    EXPECT_EQ(section.devicePath(), setups::componentPath(sectionBench().deviceId()));
    EXPECT_EQ(section.names(), (QStringList{"alpha", "beta"}));
    EXPECT_EQ(section.runningName(), std::optional<QString>("alpha"));
    EXPECT_EQ(section.nameField()->lineEdit()->text(), "alpha");
    EXPECT_TRUE(section.saveButton()->isVisible());
    EXPECT_TRUE(section.newButton()->isVisible());

    start(section.saveAs());
    auto* field = waitForChild<QLineEdit>(m_window, kConfigurationNameFieldName);
    ASSERT_TRUE(field);
    field->setText("cfg_a");
    m_window.findChild<QPushButton*>("SAVE")->click();
    ASSERT_TRUE(ended());
    EXPECT_EQ(section.names(), (QStringList{"alpha", "beta", "cfg_a"}));
    EXPECT_EQ(section.runningName(), std::optional<QString>("cfg_a"));
    EXPECT_NE(m_served.read("configurations/cfg_a.json"), QByteArray("<missing>"));
    EXPECT_FALSE(section.isBusy());
    // The list opens as high as its five options want: both actions in sight.
    ConfigurationNameField* names = section.nameField();
    names->open();
    ASSERT_TRUE(QTest::qWaitFor([names] { return names->isListOpen(); }, 20000));
    auto* upload = names->list()->findChild<QLabel*>(
        QString::fromUtf8("ConfigurationOption:Upload configuration\u2026"));
    ASSERT_TRUE(upload);
    EXPECT_TRUE(names->list()->rect().contains(
        QRect(upload->mapTo(names->list(), QPoint()), upload->size())))
        << "behind the list's scroll bar";
    testing_support::savePng(m_window.grab().toImage(), "configuration_section_after_save_as");
    names->lineEdit()->clearFocus();

    // A changed configuration still saves under its own name: the device's "*" is no part of it.
    SectionBench& b = sectionBench();
    connection::PropertyWriteResult written;
    ASSERT_TRUE(
        b.run([](SectionBench& b, connection::PropertyWriteResult& written) -> QCoro::Task<> {
            written = co_await b.repository.setProperty(setups::componentPath(b.deviceId()), "Gain",
                                                        "6.5");
        }(b, written)));
    ASSERT_TRUE(std::holds_alternative<connection::PropertyWriteOk>(written));
    QString reply;
    ASSERT_TRUE(b.run([](SectionBench& b, QString& reply) -> QCoro::Task<> {
        reply = co_await b.repository.getCurrentConfiguration(setups::componentPath(b.deviceId()));
    }(b, reply)));
    EXPECT_EQ(reply, "cfg_a*");
    ASSERT_TRUE(b.run(section.fetch()));
    EXPECT_EQ(section.runningName(), std::optional<QString>("cfg_a"));
    section.saveButton()->mainPart()->click();
    ASSERT_TRUE(waitForChild(m_window, kQuestion));
    EXPECT_EQ(questionText(),
              "Save Configuration|Overwrite \"cfg_a\" with the current device configuration?");
    ASSERT_TRUE(answerCard(m_window, kQuestion, "SAVE"));
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return m_served.read("configurations/cfg_a.json").contains("6.5"); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&section] { return !section.isBusy(); }, 20000));
    EXPECT_NE(notices().text(), "Configuration action failed");

    // A name that exists asks first; CANCEL writes nothing.
    const QByteArray beta = m_served.read("configurations/beta.json");
    start(section.saveAs());
    field = waitForChild<QLineEdit>(m_window, kConfigurationNameFieldName);
    ASSERT_TRUE(field);
    field->setText("beta");
    m_window.findChild<QPushButton*>("SAVE")->click();
    ASSERT_TRUE(waitForChild(m_window, kQuestion));
    EXPECT_EQ(questionText(), "Overwrite Configuration|\"beta\" already exists. Overwrite it?");
    ASSERT_TRUE(answerCard(m_window, kQuestion, "CANCEL"));
    ASSERT_TRUE(ended());
    EXPECT_EQ(m_served.read("configurations/beta.json"), beta);
    EXPECT_EQ(section.runningName(), std::optional<QString>("cfg_a"));
}

// The operator types in the name field, its list open, when the window or the
// section goes: the field loses its focus while its widgets are being
// destroyed, and nothing may be drawn into them.
TEST_F(ConfigurationSectionRoad, AWindowOrSectionClosedWhileTypingInTheNameFieldEndsCleanly)
{
    m_served.makeFile("configurations/alpha.json", configurationOf("QV-1001"));
    m_served.makeFile("configurations/beta.json", configurationOf("QV-1001", 3.0));
    ASSERT_TRUE(std::holds_alternative<connection::PropertyWriteOk>(
        sectionBench().call("Load", QStringLiteral("\"alpha\""))));
    enum class Closing
    {
        windowDestroyed,
        sectionDestroyed,
        // The app's quit: its main window is closed, then destroyed.
        windowClosed,
    };
    for (const Closing closing :
         {Closing::windowDestroyed, Closing::sectionDestroyed, Closing::windowClosed}) {
        SCOPED_TRACE(int(closing));
        auto window = std::make_unique<QMainWindow>();
        auto* central = new QWidget;
        window->setCentralWidget(central);
        window->resize(900, 500);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        auto& section = open(false, central);
        ASSERT_EQ(section.runningName(), std::optional<QString>("alpha"));
        ConfigurationNameField* field = section.nameField();
        QTest::mouseClick(field->arrow(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([field] { return field->isListOpen(); }, 20000));
        QTest::keyClick(field->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field->lineEdit(), "bet");
        ASSERT_TRUE(field->lineEdit()->hasFocus());
        ASSERT_TRUE(field->list()->findChild<QLabel*>("ConfigurationOption:beta"));
        const QPointer<QWidget> list = field->list();
        switch (closing) {
        case Closing::windowDestroyed:
            window.reset();
            break;
        case Closing::sectionDestroyed:
            delete &section;
            EXPECT_EQ(QApplication::focusWidget(), nullptr);
            break;
        case Closing::windowClosed:
            EXPECT_TRUE(window->close());
            EXPECT_FALSE(field->isListOpen());
            EXPECT_EQ(field->lineEdit()->text(), "alpha") << "typed text never stays";
            window.reset();
            break;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(list.isNull()) << "the list goes with its field";
    }
}

TEST_F(ConfigurationSectionRoad, WithoutARunningNameSaveIsSaveAsAndEnterOnNoMatchAsksForNew)
{
    auto& section = open();
    EXPECT_EQ(section.runningName(), std::nullopt);
    EXPECT_EQ(section.nameField()->lineEdit()->text(), "");
    EXPECT_FALSE(section.saveButton()->isSaveEnabled());
    section.saveButton()->mainPart()->click();
    ASSERT_TRUE(waitForChild(m_window, kConfigurationNameDialogName));
    m_window.findChild<QPushButton*>("CANCEL")->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return !m_window.findChild<QWidget*>(kConfigurationNameDialogName); }, 20000));

    section.nameField()->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return section.nameField()->isListOpen(); }, 20000));
    section.nameField()->lineEdit()->setText("zzz");
    QTest::keyClick(section.nameField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitForChild(m_window, kQuestion));
    EXPECT_TRUE(questionText().startsWith("New Configuration|Start a new configuration?"));
    ASSERT_TRUE(answerCard(m_window, kQuestion, "CANCEL"));
}

TEST_F(ConfigurationSectionRoad, NewStartsAnUnnamedConfigurationAndMayClearTheViews)
{
    SectionBench& b = sectionBench();
    m_served.makeFile("configurations/alpha.json", configurationOf("QV-1001"));
    ASSERT_TRUE(std::holds_alternative<connection::PropertyWriteOk>(
        b.call("Load", QStringLiteral("\"alpha\""))));
    b.views.current = {common::parseJson(R"({"areas":[{"flex":1,"data":{}}]})")};
    auto& section = open();
    ASSERT_EQ(section.runningName(), std::optional<QString>("alpha"));
    section.newButton()->click();
    ASSERT_TRUE(answerCard(m_window, kQuestion, "CREATE"));
    ASSERT_TRUE(answerCard(m_window, setups::kClearLiveViewsQuestionName, "CLEAR"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_cleared == 1; }, 20000));
    EXPECT_EQ(section.runningName(), std::nullopt);
    EXPECT_EQ(section.names(), QStringList{"alpha"});
}

TEST_F(ConfigurationSectionRoad, ARefusedSaveTellsTheOperatorAndKeepsTheNames)
{
    auto& section = open();
    const QStringList names = section.names();
    ASSERT_TRUE(sectionBench().setLocked(true));
    start(section.saveAs());
    auto* field = waitForChild<QLineEdit>(m_window, kConfigurationNameFieldName);
    ASSERT_TRUE(field);
    field->setText("while_locked");
    m_window.findChild<QPushButton*>("SAVE")->click();
    ASSERT_TRUE(ended());
    EXPECT_TRUE(sectionBench().setLocked(false));
    EXPECT_EQ(notices().text(), "Configuration action failed");
    EXPECT_EQ(notices().color(), ui_kit::NoticeColor::red);
    EXPECT_EQ(section.names(), names);
    EXPECT_FALSE(section.isBusy());
    EXPECT_EQ(m_served.read("configurations/while_locked.json"), QByteArray("<missing>"));
}

TEST_F(ConfigurationSectionRoad, ALoadRetargetsAConfigurationMadeOnAnotherDevice)
{
    m_served.makeFile("configurations/from_v2.json", configurationOf("QV-1002", 5.0));
    auto& section = open();
    start(section.pickOption("from_v2"));
    ASSERT_TRUE(waitForChild(m_window, kQuestion));
    EXPECT_EQ(questionText(),
              "Load Configuration|Load \"from_v2\"? This will change the device configuration.");
    ASSERT_TRUE(answerCard(m_window, kQuestion, "LOAD"));
    ASSERT_TRUE(ended());
    const auto stored =
        common::tryParseJson(m_served.read("configurations/from_v2.json").toStdString());
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["serialNumber"], "QV-1001");
    EXPECT_EQ(notices().text(),
              "Adapted from device QV-1002 \u2014 signal references now point at this device");
    EXPECT_EQ(notices().color(), ui_kit::NoticeColor::green);
    EXPECT_EQ(section.runningName(), std::optional<QString>("from_v2"));
}

TEST_F(ConfigurationSectionRoad, AnAdaptedFileThatCannotBeWrittenLoadsTheOriginal)
{
    const QByteArray original = configurationOf("QV-1002", 5.0);
    m_served.makeFile("configurations/from_v2.json", original, 0444);
    m_served.setMode("configurations", 0555);
    auto& section = open();
    start(section.loadConfiguration("from_v2"));
    ASSERT_TRUE(answerCard(m_window, kQuestion, "LOAD"));
    ASSERT_TRUE(ended());
    EXPECT_EQ(
        notices().text(),
        "Could not write the adapted configuration to the device \u2014 loading the original");
    EXPECT_EQ(notices().color(), ui_kit::NoticeColor::orange);
    EXPECT_EQ(m_served.read("configurations/from_v2.json"), original);
    EXPECT_EQ(section.runningName(), std::optional<QString>("from_v2"));
}

TEST_F(ConfigurationSectionRoad, AnUploadStoresAndLoadsAndABadFileNameWritesNothing)
{
    auto& section = open();
    pickUploadFile("Setup.JSON", configurationOf("QV-1001", 7.0));
    start(section.pickOption(detail::uploadConfigurationOption()));
    // Stored, listed and announced, then loaded after its own question.
    ASSERT_TRUE(waitForChild(m_window, kQuestion));
    EXPECT_EQ(notices().text(), "Configuration \"Setup\" uploaded");
    EXPECT_EQ(notices().color(), ui_kit::NoticeColor::green);
    EXPECT_TRUE(section.names().contains("Setup"));
    ASSERT_TRUE(answerCard(m_window, kQuestion, "LOAD"));
    ASSERT_TRUE(ended());
    EXPECT_EQ(m_served.read("configurations/Setup.json"), configurationOf("QV-1001", 7.0));
    EXPECT_EQ(section.runningName(), std::optional<QString>("Setup"));

    // A name that the device cannot store never reaches the server.
    const auto before = testing::filesBelow(m_served.local({}));
    pickUploadFile("my setup.json", configurationOf("QV-1001"));
    start(section.uploadConfiguration());
    ASSERT_TRUE(ended());
    EXPECT_EQ(notices().text(), "Spaces are not allowed");
    EXPECT_EQ(notices().color(), ui_kit::NoticeColor::red);
    EXPECT_EQ(testing::filesBelow(m_served.local({})), before);

    // A file that is there already asks before it is replaced.
    pickUploadFile("Setup.json", configurationOf("QV-1001", 9.0));
    start(section.uploadConfiguration());
    ASSERT_TRUE(waitForChild(m_window, kQuestion));
    EXPECT_EQ(questionText(), "Overwrite Configuration|\"Setup\" already exists. Overwrite it?");
    ASSERT_TRUE(answerCard(m_window, kQuestion, "CANCEL"));
    ASSERT_TRUE(ended());
    EXPECT_EQ(m_served.read("configurations/Setup.json"), configurationOf("QV-1001", 7.0));
}

TEST_F(ConfigurationSectionRoad, AMissingOrRefusedLoginAsksForALoginOnceThenTheUploadGoesOn)
{
    struct Case
    {
        const char* name;
        QString user;
        QString password;
    };
    // The shipped default login is empty: libssh will not even try it.
    const std::vector<Case> cases{{"wrong_password", m_served.user(), QStringLiteral("wrong")},
                                  {"empty_login", QString(), QString()},
                                  {"empty_user", QString(), m_served.password()}};
    for (const Case& login : cases) {
        SCOPED_TRACE(login.name);
        delete m_section.data();
        m_sftp = std::make_unique<setups::SftpRepository>(
            m_served.settings(), setups::SftpDefaultLogin{login.user, login.password});
        m_qms = std::make_unique<setups::QmsRepository>(*m_sftp, m_served.remote());
        auto& section = open();
        const QString name = QStringLiteral("cfg_") + QString::fromLatin1(login.name);
        pickUploadFile(name + ".json", configurationOf("QV-1001", 4.0));
        start(section.uploadConfiguration());
        auto* dialog = waitForChild(m_window, setups::kSftpLoginDialogName);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->findChild<QLineEdit*>(setups::kSftpLoginUsernameField)->text(),
                  login.user);
        dialog->findChild<QLineEdit*>(setups::kSftpLoginUsernameField)->setText(m_served.user());
        dialog->findChild<QLineEdit*>(setups::kSftpLoginPasswordField)
            ->setText(m_served.password());
        dialog->findChild<QPushButton*>("LOGIN")->click();
        ASSERT_TRUE(waitForChild(m_window, kQuestion));
        EXPECT_FALSE(m_window.findChild<QWidget*>(setups::kSftpLoginDialogName))
            << "the login is asked for once";
        EXPECT_EQ(notices().text(), "Configuration \"" + name + "\" uploaded");
        ASSERT_TRUE(answerCard(m_window, kQuestion, "LOAD"));
        ASSERT_TRUE(ended());
        EXPECT_EQ(m_served.read("configurations/" + name + ".json"),
                  configurationOf("QV-1001", 4.0));
        EXPECT_EQ(section.runningName(), std::optional<QString>(name));
    }
}

TEST_F(ConfigurationSectionRoad, ASetupArchiveBesideTheConfigurationOffersItsViews)
{
    m_served.makeFile("configurations/with_views.json", configurationOf("QV-1001"));
    m_served.makeDir("configurations/with_views");
    setups::QuorvaneMSetup setup;
    setup.name = "with_views";
    setup.configJson = QString::fromUtf8(configurationOf("QV-1001"));
    setup.views = {common::parseJson(R"({"name":"From setup","areas":[]})")};
    m_served.makeFile("configurations/with_views/with_views.qms",
                      setups::encodeQms(setup, sectionBench().views.viewsKey()));
    auto& section = open();
    start(section.loadConfiguration("with_views"));
    ASSERT_TRUE(answerCard(m_window, kQuestion, "LOAD"));
    ASSERT_TRUE(waitForChild(m_window, kSetupQuestion));
    ASSERT_TRUE(answerCard(m_window, kSetupQuestion, "REPLACE"));
    ASSERT_TRUE(ended());
    ASSERT_EQ(sectionBench().views.loaded.size(), 1u);
    ASSERT_EQ(sectionBench().views.loaded[0].size(), 1u);
    EXPECT_EQ(sectionBench().views.loaded[0][0]["name"], "From setup");

    // Without the permission no views are offered.
    sectionBench().users.setCurrentUser(shell::AppUser{"viewer", shell::AppRole::viewer, {}});
    start(section.loadConfiguration("with_views"));
    ASSERT_TRUE(answerCard(m_window, kQuestion, "LOAD"));
    ASSERT_TRUE(ended());
    EXPECT_FALSE(m_window.findChild<QWidget*>(kSetupQuestion));
    EXPECT_EQ(sectionBench().views.loaded.size(), 1u);
}

TEST_F(ConfigurationSectionRoad, ADeviceWithoutAnAddressLoadsAsStoredAndCannotUpload)
{
    SectionBench& b = sectionBench();
    const auto device = *b.devices.device();
    auto without = device;
    without.deviceIpv4.reset();
    without.deviceIpv6.reset();
    b.devices.setDevice(without);
    const QByteArray foreign = configurationOf("QV-1002", 5.0);
    m_served.makeFile("configurations/from_v2.json", foreign);
    auto& section = open();
    start(section.loadConfiguration("from_v2"));
    ASSERT_TRUE(answerCard(m_window, kQuestion, "LOAD"));
    ASSERT_TRUE(ended());
    EXPECT_EQ(m_served.read("configurations/from_v2.json"), foreign);
    EXPECT_EQ(section.runningName(), std::optional<QString>("from_v2"));

    const auto before = testing::filesBelow(m_served.local({}));
    pickUploadFile("cfg_b.json", configurationOf("QV-1001"));
    start(section.uploadConfiguration());
    ASSERT_TRUE(ended());
    b.devices.setDevice(device);
    EXPECT_EQ(notices().text(), "Device has no IP address!");
    EXPECT_EQ(notices().color(), ui_kit::NoticeColor::red);
    EXPECT_EQ(testing::filesBelow(m_served.local({})), before);
}

TEST_F(ConfigurationSectionRoad, ExportWritesTheRunningConfigurationUnderItsName)
{
    SectionBench& b = sectionBench();
    auto& section = open();
    const QString unnamed = m_local.filePath("unnamed.json");
    b.files.answer(unnamed);
    start(section.runMenuItem("export"));
    ASSERT_TRUE(ended());
    ASSERT_FALSE(b.files.requests().empty());
    EXPECT_EQ(b.files.requests().back().proposedName,
              section.devicePath().section('/', -1) + ".json");
    QFile written(unnamed);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const auto json = common::tryParseJson(written.readAll().toStdString());
    ASSERT_TRUE(json && json->is_object());
    EXPECT_EQ((*json)["serialNumber"], "QV-1001");

    m_served.makeFile("configurations/alpha.json", configurationOf("QV-1001"));
    ASSERT_TRUE(std::holds_alternative<connection::PropertyWriteOk>(
        b.call("Load", QStringLiteral("\"alpha\""))));
    ASSERT_TRUE(b.run(section.fetch()));
    b.files.answer(std::nullopt);
    start(section.saveToFile());
    ASSERT_TRUE(ended());
    EXPECT_EQ(b.files.requests().back().proposedName, "alpha.json");
}

TEST_F(ConfigurationSectionRoad, AChangeAnnouncedForAnyDeviceRefreshesAfterTheQuietTime)
{
    auto& section = open();
    m_served.makeFile("configurations/late.json", configurationOf("QV-1001"));
    QSignalSpy fetched(&section, &ConfigurationSection::fetched);
    emit sectionBench().repository.configurationsChanged(QStringLiteral("Dev/Elsewhere"));
    emit sectionBench().repository.configurationsChanged(QStringLiteral("Dev/Elsewhere"));
    sectionBench().clock.advance(499ms);
    QTest::qWait(20);
    EXPECT_EQ(fetched.count(), 0);
    sectionBench().clock.advance(1ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fetched.count() == 1; }, 20000));
    EXPECT_TRUE(section.names().contains("late"));
}

TEST_F(ConfigurationSectionRoad, ReadOnlyShowsTheFieldAloneAndTheLayoutFollowsTheWidth)
{
    auto& section = open();
    section.resize(540, 300);
    EXPECT_TRUE(QTest::qWaitFor([&] { return section.isSingleRow(); }, 20000));
    const auto fieldAt = section.nameField()->mapTo(&section, QPoint());
    const auto saveAt = section.saveButton()->mapTo(&section, QPoint());
    EXPECT_EQ(saveAt.y(), fieldAt.y());
    section.resize(539, 300);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !section.isSingleRow(); }, 20000));
    EXPECT_GE(section.saveButton()->mapTo(&section, QPoint()).y(),
              section.nameField()->mapTo(&section, QPoint()).y() + 40 + 12);

    section.setReadOnly(true);
    EXPECT_FALSE(section.saveButton()->isVisible());
    EXPECT_FALSE(section.newButton()->isVisible());
    EXPECT_TRUE(section.nameField()->isVisible());
    EXPECT_TRUE(section.nameField()->lineEdit()->isReadOnly());
    section.setReadOnly(false);
    EXPECT_TRUE(section.saveButton()->isVisible());
}

} // namespace
} // namespace component_views
