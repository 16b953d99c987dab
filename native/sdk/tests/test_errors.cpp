#include <coretypes/coretypes.h>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace daq;

namespace {

// A raw call that fails inside with its own text, as an implementation does.
template <class Exception>
ErrCode failingCall(const std::string& message)
{
    return daqTry([&] { throw Exception(message); });
}

struct ExceptionCase
{
    ErrCode code;
    ErrCode (*raw)(const std::string&);
    std::function<void(ErrCode)> throwsOwnClass;
};

template <class Exception>
ExceptionCase caseOf()
{
    return {Exception::code, &failingCall<Exception>, [](ErrCode code) {
                EXPECT_THROW(checkErrorInfo(code), Exception);
            }};
}

TEST(Errors, CodeToExceptionToCodeKeepsTheMessage)
{
    const std::vector<ExceptionCase> cases = {
        caseOf<NotFoundException>(),
        caseOf<InvalidParameterException>(),
        caseOf<InvalidOperationException>(),
        caseOf<ArgumentNullException>(),
        caseOf<NoInterfaceException>(),
        caseOf<ComponentRemovedException>(),
        caseOf<InvalidStateException>(),
        caseOf<ConversionFailedException>(),
        caseOf<FrozenException>(),
        caseOf<ControlClientRejectedException>(),
        caseOf<ConnectionLimitReachedException>(),
        caseOf<AccessDeniedException>(),
        caseOf<InvalidTypeException>(),
        caseOf<ValidateFailedException>(),
        caseOf<NativeClientCallNotAvailableException>(),
        caseOf<AlreadyExistsException>(),
    };
    for (const auto& testCase : cases) {
        const std::string message = "refused: " + std::to_string(testCase.code);
        const ErrCode code = testCase.raw(message);
        EXPECT_EQ(code, testCase.code);
        EXPECT_EQ(getErrorInfoMessage(), message);
        try {
            checkErrorInfo(code);
            ADD_FAILURE() << "no exception for " << std::hex << code;
        } catch (const DaqException& e) {
            EXPECT_EQ(e.getErrCode(), testCase.code);
            EXPECT_EQ(std::string(e.what()), message);
        }
        EXPECT_FALSE(getErrorInfoMessage().has_value()) << "message is taken by the throw";
        testCase.throwsOwnClass(testCase.raw(message));
    }
}

TEST(Errors, CodesCarryTheirKnownNumbers)
{
    EXPECT_EQ(NoInterfaceException::code, 0x80004002u);
    EXPECT_EQ(ConversionFailedException::code, 0x80000004u);
    EXPECT_EQ(NotFoundException::code, 0x80000006u);
    EXPECT_EQ(InvalidTypeException::code, 0x80000011u);
    EXPECT_EQ(AccessDeniedException::code, 0x80000012u);
    EXPECT_EQ(FrozenException::code, 0x80000017u);
    EXPECT_EQ(CoerceFailedException::code, 0x80000040u);
    EXPECT_EQ(ConnectionLimitReachedException::code, 0x80010002u);
    EXPECT_EQ(ControlClientRejectedException::code, 0x80010004u);
    EXPECT_EQ(NativeClientCallNotAvailableException::code, 0x80100001u);
    EXPECT_EQ(ComponentRemovedException::code, 0x800E0000u);
    EXPECT_STREQ(errorCodeName(0x80004002u), "OPENDAQ_ERR_NOINTERFACE");
}

TEST(Errors, SuccessCodesPassIncludingIgnored)
{
    EXPECT_EQ(checkErrorInfo(OPENDAQ_SUCCESS), OPENDAQ_SUCCESS);
    EXPECT_EQ(checkErrorInfo(OPENDAQ_IGNORED), 6u);
    EXPECT_TRUE(OPENDAQ_SUCCEEDED(OPENDAQ_IGNORED));
}

TEST(Errors, UnknownCodesAndForeignExceptionsStayReadable)
{
    try {
        checkErrorInfo(0x8000ABCDu);
        FAIL();
    } catch (const DaqException& e) {
        EXPECT_EQ(e.getErrCode(), 0x8000ABCDu);
        EXPECT_STREQ(e.what(), "Unknown error");
    }
    const ErrCode code = daqTry([] { throw std::runtime_error("disk full"); });
    EXPECT_EQ(code, OPENDAQ_ERR_GENERALERROR);
    EXPECT_THROW(
        {
            try {
                checkErrorInfo(code);
            } catch (const GeneralErrorException& e) {
                EXPECT_STREQ(e.what(), "disk full");
                throw;
            }
        },
        GeneralErrorException);
}

TEST(Errors, MessagesStayOnTheirThread)
{
    setErrorInfoMessage("main thread");
    std::optional<std::string> seenElsewhere = "unset";
    std::thread([&] { seenElsewhere = getErrorInfoMessage(); }).join();
    EXPECT_FALSE(seenElsewhere.has_value());
    EXPECT_EQ(takeErrorInfoMessage(), "main thread");
}

TEST(Errors, FailingValueCallsThrowTheirClassWithTheirText)
{
    auto list = List<IInteger>();
    try {
        list.getItemAt(3);
        FAIL();
    } catch (const OutOfRangeException& e) {
        EXPECT_STREQ(e.what(), "Index 3 is out of range for 0 items.");
    }
    EXPECT_THROW(Ratio(1, 0), InvalidParameterException);
}

} // namespace
