// The configuration transfer's holder over scripted calls, the dialog's rules
// and the CONFIG tile.

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <quorvane/platform/scripted_file_dialogs.h>
#include <quorvane_m/config/configuration_transfer.h>
#include <quorvane_m/connection/opendaq_repository.h>
#include <quorvanem/bridge/detail/completion.h>
#include <quorvanem/ui_kit/modal_overlay.h>
#include <stdexcept>

namespace config {
namespace {

using SavedText = bridge::detail::Completion<QString>;
using Loaded = bridge::detail::Completion<bool>;

struct ScriptedTransfers
{
    std::vector<std::shared_ptr<SavedText>> saves;
    std::vector<std::shared_ptr<Loaded>> loads;
    DeviceConfigurationBloc bloc{[this](QString) -> QCoro::Task<QString> {
                                     saves.push_back(std::make_shared<SavedText>());
                                     auto pending = saves.back();
                                     co_return co_await pending->wait();
                                 },
                                 [this](QString, QString) -> QCoro::Task<bool> {
                                     loads.push_back(std::make_shared<Loaded>());
                                     auto pending = loads.back();
                                     co_return co_await pending->wait();
                                 }};
};

template <typename T>
struct Outcome
{
    std::optional<T> value;
};

QCoro::Task<> keep(QCoro::Task<DeviceConfigurationState> task,
                   std::shared_ptr<Outcome<DeviceConfigurationState>> out)
{
    out->value = co_await std::move(task);
}

TEST(DeviceConfigurationBlocTest, EachFlowTakesOnlyItsOwnAnswer)
{
    ScriptedTransfers s;
    auto first = std::make_shared<Outcome<DeviceConfigurationState>>();
    auto second = std::make_shared<Outcome<DeviceConfigurationState>>();
    auto a = keep(saveConfigurationOf(s.bloc, "/r/Dev/A"), first);
    auto b = keep(saveConfigurationOf(s.bloc, "/r/Dev/B"), second);
    ASSERT_EQ(s.saves.size(), 2u);
    s.saves[1]->complete("{\"b\": 1}");
    EXPECT_FALSE(first->value) << "the second answer is not the first flow's";
    ASSERT_TRUE(second->value);
    EXPECT_EQ(std::get<DeviceConfigurationSaveSuccessState>(*second->value).configuration,
              QString("{\"b\": 1}"));
    s.saves[0]->fail(std::make_exception_ptr(std::runtime_error("Save configuration failed!")));
    ASSERT_TRUE(first->value);
    EXPECT_TRUE(std::holds_alternative<DeviceConfigurationSaveFailureState>(*first->value));
}

TEST(DeviceConfigurationBlocTest, ALoadAnswersSuccessFalseOrTheErrorsText)
{
    const struct
    {
        const char* name;
        std::optional<bool> answer; // none: an error
        const char* message;        // null: success
    } cases[] = {
        {"true", true, nullptr},
        {"false", false, "Failed to load device configuration to device /r/Dev/A"},
        {"error", std::nullopt, "Load configuration to /r/Dev/A failed!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTransfers s;
        auto out = std::make_shared<Outcome<DeviceConfigurationState>>();
        auto task = keep(loadConfigurationTo(s.bloc, "/r/Dev/A", "{}"), out);
        EXPECT_TRUE(s.bloc.holds<DeviceConfigurationLoadLoadingState>());
        if (c.answer)
            s.loads[0]->complete(*c.answer);
        else
            s.loads[0]->fail(std::make_exception_ptr(
                std::runtime_error("Load configuration to /r/Dev/A failed!")));
        ASSERT_TRUE(out->value);
        if (!c.message) {
            EXPECT_TRUE(std::holds_alternative<DeviceConfigurationLoadSuccessState>(*out->value));
        } else {
            const auto* failure = std::get_if<DeviceConfigurationLoadFailureState>(&*out->value);
            ASSERT_NE(failure, nullptr);
            EXPECT_EQ(failure->message, QString(c.message));
        }
    }
}

TEST(ConfigurationActionsTest, TheFileNameAndTheButtonsRules)
{
    EXPECT_EQ(suggestedConfigurationFileName("/quorvanem/Dev/QV-1001"), QString("QV-1001.json"));
    EXPECT_EQ(suggestedConfigurationFileName("QV-1001"), QString("QV-1001.json"));

    const struct
    {
        const char* name;
        bool disconnected;
        bool locked;
        connection::ClientType client;
        bool enabled;
    } cases[] = {
        {"control", false, false, connection::ClientType::control, true},
        {"exclusive", false, false, connection::ClientType::exclusiveControl, true},
        {"locked", false, true, connection::ClientType::control, false},
        {"disconnected", true, false, connection::ClientType::control, false},
        {"view only", false, false, connection::ClientType::viewOnly, false},
    };
    ScriptedTransfers s;
    connection::OpenDAQRepository repository{connection::OpenDAQRepository::makeFacade()};
    platform::ScriptedFileDialogs files;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigurationActionsInputs inputs;
        inputs.device.deviceModel = "Quenby";
        inputs.device.clientType = c.client;
        inputs.deviceId = "/quorvanem/Dev/QV-1001";
        inputs.disconnected = c.disconnected;
        inputs.locked = c.locked;
        EXPECT_EQ(mayTransferConfiguration(inputs), c.enabled);

        QWidget window;
        window.resize(600, 500);
        window.show();
        auto* overlay =
            openConfigurationActionsDialog(&window, {s.bloc, repository, files}, inputs);
        auto* upload = overlay->findChild<QPushButton*>("UploadConfigButton");
        auto* download = overlay->findChild<QPushButton*>("DownloadConfigButton");
        ASSERT_TRUE(upload && download);
        EXPECT_EQ(upload->isEnabled(), c.enabled);
        EXPECT_EQ(download->isEnabled(), c.enabled);
        EXPECT_EQ(upload->size(), QSize(220, 40));
        EXPECT_EQ(overlay->findChild<QLabel*>("ConfigurationActionsDialogTitle")->text(),
                  QString("Quenby"))
            << "the model when the name is empty";
        overlay->cancel();
    }
}

TEST(ConfigurationActionsTest, TheConfigTileCallsBackAndShowsItsSelection)
{
    int taps = 0;
    DeviceConfigurationCard tile(
        "/quorvanem/Dev/QV-1001", [&taps] { ++taps; }, true);
    tile.resize(300, 56);
    tile.show();
    QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(150, 28));
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(tile.isSelected());
    EXPECT_EQ(tile.findChild<QLabel*>("DeviceConfigurationCardTitle")->text(), QString("CONFIG"));
}

} // namespace
} // namespace config
