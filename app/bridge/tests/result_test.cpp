/*
 * Pins the small value types that the bridge shares: the fixed texts of its exceptions, success
 * and failure results, the command table, connection errors and readable type names. The exception
 * texts run from one parameter table, in which each row becomes a test of its own; the other tests
 * build what they need in place. No state is shared between tests, so they can run in any order.
 * Many expectations are literal texts and positions, so renaming an exception or moving a command
 * fails here even when the code agrees with itself.
 */
#include "quorvanem/bridge/connection_result.h"
#include "quorvanem/bridge/errors.h"
#include "quorvanem/bridge/isolate_command.h"
#include "quorvanem/bridge/message_types.h"
#include "quorvanem/bridge/opendaq_result.h"

#include <QSize>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <set>

using namespace bridge;

namespace {

// One row of the table: the exception, the text it must give and a label. The label becomes part
// of the test's name, so it must be unique and made of letters, digits or underscores.
struct TextCase
{
    const char* name;
    // Held by the base type, so that one table can mix the exception classes and toString() is
    // reached the way callers reach it.
    std::shared_ptr<const OpenDAQException> exception;
    std::string text;
};

// Keeps the CTest names free of the case's bytes.
void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << c.name;
}

class ExceptionText : public ::testing::TestWithParam<TextCase>
{};

TEST_P(ExceptionText, IsTheFixedTextForm)
{
    EXPECT_EQ(GetParam().exception->toString(), GetParam().text);
}

// An empty message still leaves the colon and the space after the class name, while
// InstanceNotAssigned has no message part and so no colon either.
INSTANTIATE_TEST_SUITE_P(
    Family, ExceptionText,
    ::testing::Values(
        TextCase{"General", std::make_shared<OpenDAQGeneralException>("boom"),
                 "OpenDAQGeneralException: boom"},
        TextCase{"GeneralEmpty", std::make_shared<OpenDAQGeneralException>(""),
                 "OpenDAQGeneralException: "},
        TextCase{"InstanceNotAssigned", std::make_shared<OpenDAQInstanceNotAssignedException>(),
                 "OpenDAQInstanceNotAssignedException"},
        TextCase{"TooManyClients", std::make_shared<OpenDAQTooManyClientsException>(),
                 "OpenDAQTooManyClientsException: Too many clients connected to the device."},
        TextCase{"ConnectionLimit", std::make_shared<OpenDAQConnectionLimitException>(),
                 "OpenDAQConnectionLimitException: The device's connection limit is reached."},
        TextCase{"FailedToConnect",
                 std::make_shared<OpenDAQFailedToConnectException>("Error connecting to device"),
                 "OpenDAQFailedToConnectException: Failed to connect to the device. Error: Error "
                 "connecting to device"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenDAQResult, AFailureFitsEveryExpectedTypeAndCarriesNoValue)
{
    const auto failure = OpenDAQResult::generalFailure("nope");
    ASSERT_TRUE(failure.isFailure());
    // A failure's value is an invalid QVariant, so asking it for a bool or a QString says no
    // instead of giving a default such as false or an empty text.
    EXPECT_FALSE(failure.value().isValid());
    EXPECT_FALSE(holds<bool>(failure.value()));
    EXPECT_FALSE(holds<QString>(failure.value()));
    EXPECT_EQ(failure.exception()->toString(), "OpenDAQGeneralException: nope");
    // A null exception is refused by a throw, because a null exception() is what a success shows.
    EXPECT_THROW(OpenDAQResult::failure(nullptr), std::invalid_argument);
}

TEST(OpenDAQResult, ASuccessKeepsItsValueTypeExactly)
{
    const auto success = OpenDAQResult::success(qint64(3));
    ASSERT_TRUE(success.isSuccess());
    EXPECT_EQ(success.exception(), nullptr);
    // QVariant could convert a qint64 of 3 to int or double; holds() looks at the stored type and
    // accepts no such conversion.
    EXPECT_TRUE(holds<qint64>(success.value()));
    EXPECT_FALSE(holds<int>(success.value()));
    EXPECT_FALSE(holds<double>(success.value()));
}

TEST(GenericException, CarriesTheFailureAndShowsItsText)
{
    const auto exception = std::make_shared<OpenDAQTooManyClientsException>();
    const GenericException carried(exception);
    // Compares the pointers, so the very same exception object must be carried and not an equal
    // copy.
    EXPECT_EQ(carried.exception(), exception);
    EXPECT_STREQ(carried.what(), exception->toString().c_str());
    const GenericException own("Worker is not initialized");
    EXPECT_EQ(own.exception(), nullptr);
    EXPECT_STREQ(own.what(), "Worker is not initialized");
}

TEST(IsolateCommand, IndicesAndTextsComeFromOneTable)
{
    std::set<std::string> names;
    // Goes from index to command and back for the whole range, which catches a gap or a shift; the
    // set's insert reports false when a name comes up a second time.
    for (int index = 0; index < isolateCommandCount; ++index) {
        const auto command = commandAt(index);
        ASSERT_TRUE(command.has_value());
        EXPECT_EQ(commandIndex(*command), index);
        EXPECT_TRUE(names.insert(std::string(commandName(*command))).second)
            << "name used twice: " << commandName(*command);
    }
    // The indices just outside both ends give no value, so an unknown number can be told from a
    // command.
    EXPECT_FALSE(commandAt(-1).has_value());
    EXPECT_FALSE(commandAt(isolateCommandCount).has_value());
    EXPECT_EQ(commandText(IsolateCommand::nativeLibPath), "IsolateCommand.nativeLibPath");
    EXPECT_EQ(commandText(IsolateCommand::fetchData), "IsolateCommand.fetchData");
    // Fixed positions: a command inserted or removed ahead of these moves them, which the round
    // trip above would not notice.
    EXPECT_EQ(commandIndex(IsolateCommand::setConnectionTimeouts), 65);
    EXPECT_EQ(commandName(*commandAt(31)), "getStoringStatus");
    EXPECT_EQ(commandName(*commandAt(57)), "changeDeviceOperationMode");
}

TEST(IsolateCommand, PollingAndUnhandledSets)
{
    std::set<int> polling;
    std::set<int> unhandled;
    for (int index = 0; index < isolateCommandCount; ++index) {
        if (isPollingCommand(*commandAt(index)))
            polling.insert(index);
        if (isUnhandledCommand(*commandAt(index)))
            unhandled.insert(index);
    }
    // The sets are independent of each other: index 20, getLatestSignalValue, is in both.
    EXPECT_EQ(polling, (std::set<int>{6, 20, 22, 31, 32, 35}));
    EXPECT_EQ(unhandled, (std::set<int>{20, 21, 23, 34}));
    EXPECT_EQ(commandIndex(IsolateCommand::getLatestSignalValue), 20);
}

TEST(ConnectionError, KeepsItsOrderAndMapsConnectFailures)
{
    // Only the relative order is fixed here, each error being less than the next, not the numbers
    // behind them.
    EXPECT_LT(ConnectionError::noError, ConnectionError::tooManyClients);
    EXPECT_LT(ConnectionError::tooManyClients, ConnectionError::connectionLimitReached);
    EXPECT_LT(ConnectionError::connectionLimitReached, ConnectionError::noDevicesConnected);
    EXPECT_LT(ConnectionError::noDevicesConnected, ConnectionError::undefined);
    EXPECT_EQ(connectionErrorText(ConnectionError::connectionLimitReached),
              "ConnectionError.connectionLimitReached");

    EXPECT_EQ(connectionErrorFor(OpenDAQTooManyClientsException()),
              ConnectionError::tooManyClients);
    EXPECT_EQ(connectionErrorFor(OpenDAQConnectionLimitException()),
              ConnectionError::connectionLimitReached);
    // A failed connect has no connection error of its own and ends as undefined, just like a
    // general failure.
    EXPECT_EQ(connectionErrorFor(OpenDAQFailedToConnectException("x")), ConnectionError::undefined);
    EXPECT_EQ(connectionErrorFor(OpenDAQGeneralException("x")), ConnectionError::undefined);
}

TEST(ReadableTypeName, NamesMessageTypesFromTheTable)
{
    EXPECT_EQ(readableTypeName(QVariant(true)), "bool");
    EXPECT_EQ(readableTypeName(QVariant(qint64(1))), "int");
    EXPECT_EQ(readableTypeName(QVariant(QStringLiteral("x"))), "String");
    EXPECT_EQ(readableTypeName(QVariant(QStringList{"x"})), "List<String>");
    // An empty QVariant has its own name, while a valid type that the table lacks, such as QSize,
    // falls back to Object.
    EXPECT_EQ(readableTypeName(QVariant()), "Null");
    EXPECT_EQ(readableTypeName(QMetaType::fromType<QSize>()), "Object");
}

} // namespace
