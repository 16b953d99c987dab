/*
 * Checks logging from end to end: a message enters through a macro or logMessage, passes the level
 * of its component and then that of each attached sink, and comes out in a file, on stdout or in a
 * sink that remembers the last message. The file tests share a fixture that gives them an empty
 * folder, and they flush before they read anything back. Many of the others observe through the
 * last-message sink, where reading the message also clears the pending state that waitForMessage
 * reports, so the order of those calls matters.
 */
#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <opendaq/custom_log.h>
#include <opendaq/logger_factory.h>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace daq;
namespace fs = std::filesystem;

namespace {

// The numeric order carries the filtering: a message passes when its level is at or above the
// threshold, so Warn (3) lets Critical (5) through and stops Info (2), while Off (6) lies above
// the message levels and stops them all.
static_assert(static_cast<int>(LogLevel::Trace) == 0);
static_assert(static_cast<int>(LogLevel::Debug) == 1);
static_assert(static_cast<int>(LogLevel::Info) == 2);
static_assert(static_cast<int>(LogLevel::Warn) == 3);
static_assert(static_cast<int>(LogLevel::Error) == 4);
static_assert(static_cast<int>(LogLevel::Critical) == 5);
static_assert(static_cast<int>(LogLevel::Off) == 6);

// A file that can't be opened reads as an empty string, so a missing log shows up as a failed
// comparison in the caller and not as an exception.
std::string readFile(const fs::path& path)
{
    // Binary mode keeps the bytes as written, line ends included.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The line end after the last line adds no empty entry, so ten complete lines give exactly ten
// elements, and an empty text gives none.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The remembered message is reached through a second interface of the same sink object, so
// repeated calls on one sink see the same state.
LastMessageLoggerSinkPrivatePtr lastMessageOf(const LoggerSinkPtr& sink)
{
    return sink.asPtr<ILastMessageLoggerSinkPrivate>();
}

// A fresh folder per test, removed afterwards.
class LoggerFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps parallel runs of the test program apart, and the test name keeps
        // the tests of one run apart.
        m_folder = fs::temp_directory_path() /
                   ("daq_logger_" + std::to_string(::getpid()) + "_" + info->name());
        // Clears what an interrupted run with the same process id may have left behind, since the
        // tests compare the exact set of files.
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // Returns a set because directory iteration has no defined order; the expected names can then
    // be compared directly.
    std::set<std::string> fileNames() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    fs::path m_folder;
};

TEST_F(LoggerFileTest, RotatingSinkRotatesAtItsSizeAndKeepsTheSetNumberOfFiles)
{
    struct Case
    {
        // Counts the rotated files only; the current opendaq.log comes on top, so a value of 3
        // leaves four files.
        SizeT maxFiles;
        std::set<std::string> expected;
    };
    const Case cases[] = {
        {1, {"opendaq.log", "opendaq.1.log"}},
        {3, {"opendaq.log", "opendaq.1.log", "opendaq.2.log", "opendaq.3.log"}},
    };
    constexpr SizeT maxSize = 1000;
    const std::string payload(99, 'x'); // 100 bytes a line with its line end

    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxFiles);
        // Both cases run in one test and thus in one folder, so files of the first case must go
        // before the second one counts its own.
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        {
            auto sink = RotatingFileLoggerSink(String((m_folder / "opendaq.log").string()), maxSize,
                                               c.maxFiles);
            sink.setPattern(String("%v"));
            // The logger is a temporary here; the component alone keeps the sink usable for the
            // loop below.
            auto component = LoggerWithSinks(List<ILoggerSink>({sink}), LogLevel::Warn)
                                 .getOrAddComponent(String("Instance"));
            // The index takes 3 characters, the space 1 and the shortened payload 95, which makes
            // 99 plus the line end. Ten lines fill a file to exactly 1000 bytes, so 100 messages
            // fill ten files in turn and the older ones drop out.
            for (int i = 0; i < 100; ++i)
                DAQLOG_W(component, "{:03} {}", i, payload.substr(4));
            component.flush();
        }

        EXPECT_EQ(fileNames(), c.expected);
        for (const auto& name : c.expected) {
            const auto size = fs::file_size(m_folder / name);
            EXPECT_LE(size, maxSize) << name;
            // Every file but the current one was filled up to its size before it rotated.
            if (name != "opendaq.log") {
                EXPECT_EQ(size, maxSize) << name;
            }
        }
        const auto current = linesOf(readFile(m_folder / "opendaq.log"));
        ASSERT_FALSE(current.empty());
        EXPECT_EQ(current.back().substr(0, 3), "099");
        // The newest rotated file holds the ten lines just before the current ones.
        const auto previous = linesOf(readFile(m_folder / "opendaq.1.log"));
        ASSERT_EQ(previous.size(), 10u);
        // The current file holds 090 to 099 and the previous one 080 to 089, so 89 + 1 must equal
        // 90; stoi stops at the space after the index.
        EXPECT_EQ(std::stoi(previous.back().substr(0, 3)) + 1, std::stoi(current.front()));
    }
}

TEST_F(LoggerFileTest, FileLinesCarryComponentLevelAndSourceFile)
{
    {
        auto sink =
            RotatingFileLoggerSink(String((m_folder / "opendaq.log").string()), 1024 * 1024, 1);
        sink.setPattern(String("[%n] [%l] %s: %v"));
        auto logger = LoggerWithSinks(List<ILoggerSink>({sink}), LogLevel::Info);
        auto component = logger.getOrAddComponent(String("ConfigurationManager"));
        DAQLOG_I(component, "Deleting configuration '{}'", "bench");
        // A default SourceLocation has no file name, so %s adds nothing and the expected line has
        // only a space between the level and the colon.
        component.logMessage(SourceLocation{}, "no location", LogLevel::Error);
        logger.flush();
    }
    EXPECT_EQ(linesOf(readFile(m_folder / "opendaq.log")),
              (std::vector<std::string>{
                  "[ConfigurationManager] [info] test_logger.cpp: Deleting configuration 'bench'",
                  "[ConfigurationManager] [error] : no location"}));
}

TEST_F(LoggerFileTest, DefaultLoggerWritesItsFileAtInfo)
{
    const auto path = m_folder / "app.log";
    {
        // Capturing starts before the logger exists, so whatever it prints to the console is
        // caught from the beginning.
        testing::internal::CaptureStdout();
        auto logger = Logger(String(path.string()));
        EXPECT_EQ(logger.getLevel(), LogLevel::Info);
        auto component = logger.getOrAddComponent(String("Instance"));
        DAQLOG_D(component, "hidden");
        DAQLOG_I(component, "shown");
        logger.flush();
        // Fetching the text also ends the capture, which has to happen before another test may
        // start one.
        EXPECT_NE(testing::internal::GetCapturedStdout().find("[Instance] [info]"),
                  std::string::npos);
    }
    const auto text = readFile(path);
    EXPECT_NE(text.find("shown"), std::string::npos);
    EXPECT_EQ(text.find("hidden"), std::string::npos);
}

TEST_F(LoggerFileTest, ConcurrentLoggingKeepsEveryLineWhole)
{
    constexpr int threadCount = 8;
    constexpr int messagesPerThread = 400;
    const auto path = m_folder / "opendaq.log";
    {
        // The 6400 short lines come to well under a megabyte, so this limit rules out a rotation
        // that would split the messages over two files.
        auto sink = RotatingFileLoggerSink(String(path.string()), 64 * 1024 * 1024, 1);
        sink.setPattern(String("%v"));
        auto logger = LoggerWithSinks(List<ILoggerSink>({sink}), LogLevel::Info);

        std::vector<std::thread> threads;
        // Sized before the threads start: each thread writes only its own slot, so no lock is
        // needed and no reallocation can happen.
        std::vector<ILoggerComponent*> seen(threadCount);
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back([&, t] {
                // Every thread asks for the components itself, racing on their creation.
                auto loggerComponent = logger.getOrAddComponent(String("Shared"));
                auto own = logger.getOrAddComponent(String("Thread" + std::to_string(t)));
                seen[t] = loggerComponent.getObject();
                for (int i = 0; i < messagesPerThread; ++i) {
                    // LOG_W takes no component argument; it logs through the variable named
                    // loggerComponent in the enclosing scope, so that local must keep its name.
                    LOG_W("thread {} message {}", t, i);
                    // The offset keeps the two streams distinct: the shared component writes
                    // numbers 0 to 399 and the thread's own component 400 to 799.
                    DAQLOG_E(own, "thread {} message {}", t, messagesPerThread + i);
                    // Flushes at 0, 100, 200 and 300, so that flushing also runs against writers
                    // in other threads.
                    if (i % 100 == 0)
                        logger.flush();
                }
            });
        }
        // The threads use logger and seen by reference, so they must end before either is read or
        // leaves scope.
        for (auto& thread : threads)
            thread.join();
        logger.flush();

        for (auto* component : seen)
            EXPECT_EQ(component, seen.front());
        // One shared component plus one for each of the eight threads; a lost creation race would
        // raise the count above nine.
        EXPECT_EQ(logger.getComponents().getCount(), SizeT{threadCount + 1});
    }

    std::set<std::pair<int, int>> messages;
    for (const auto& line : linesOf(readFile(path))) {
        int t = -1;
        int i = -1;
        char tail = 0;
        // The trailing %c catches leftovers: a whole line yields 2 conversions, while two lines
        // run together yield 3 and a truncated one fewer than 2.
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d message %d%c", &t, &i, &tail), 2) << line;
        // The insertion fails for a pair already seen, which exposes a line written twice.
        EXPECT_TRUE(messages.emplace(t, i).second) << line;
    }
    EXPECT_EQ(messages.size(), SizeT{threadCount * messagesPerThread * 2});
}

TEST(LoggerTest, ComponentLevelsFilterEachComponentOnItsOwn)
{
    auto sink = LastMessageLoggerSink();
    // Opens the sink fully, so that the component's level alone decides the outcome of each case.
    sink.setLevel(LogLevel::Trace);
    auto last = lastMessageOf(sink);
    auto logger = LoggerWithSinks(List<ILoggerSink>({sink}), LogLevel::Trace);
    auto quiet = logger.getOrAddComponent(String("Quiet"));
    auto chatty = logger.getOrAddComponent(String("Chatty"));
    quiet.setLevel(LogLevel::Warn);
    chatty.setLevel(LogLevel::Debug);

    struct Case
    {
        LoggerComponentPtr component;
        LogLevel level;
        bool written;
    };
    const Case cases[] = {
        {quiet, LogLevel::Info, false},    {quiet, LogLevel::Warn, true},
        {quiet, LogLevel::Critical, true}, {chatty, LogLevel::Trace, false},
        {chatty, LogLevel::Debug, true},   {chatty, LogLevel::Error, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.level));
        EXPECT_EQ(c.component.shouldLog(c.level) != False, c.written);
        DAQLOG(c.component, c.level, "message");
        EXPECT_EQ(last.waitForMessage(0) != False, c.written);
        // Reading the message clears the pending state; without this, a filtered case after a
        // written one would still see the earlier message.
        last.getLastMessage();
    }

    // Even Critical, the highest message level, stays below Off.
    quiet.setLevel(LogLevel::Off);
    DAQLOG_C(quiet, "never");
    EXPECT_EQ(last.waitForMessage(0), False);
}

TEST(LoggerTest, SinkLevelsFilterEachSinkOnItsOwn)
{
    auto errors = LastMessageLoggerSink();
    auto everything = LastMessageLoggerSink();
    errors.setLevel(LogLevel::Error);
    everything.setLevel(LogLevel::Trace);
    auto logger = LoggerWithSinks(List<ILoggerSink>({errors, everything}), LogLevel::Trace);
    auto component = logger.getOrAddComponent(String("Instance"));

    DAQLOG_W(component, "warned");
    // The message passed the component at Trace, so only the sink's own Error level can have held
    // it back.
    EXPECT_EQ(lastMessageOf(errors).waitForMessage(0), False);
    EXPECT_EQ(lastMessageOf(everything).getLastMessage(), "warned");
    EXPECT_EQ(errors.shouldLog(LogLevel::Warn), False);
    EXPECT_EQ(errors.shouldLog(LogLevel::Error), True);

    DAQLOG_E(component, "failed");
    EXPECT_EQ(lastMessageOf(errors).getLastMessage(), "failed");
    EXPECT_EQ(lastMessageOf(everything).getLastMessage(), "failed");
}

TEST(LoggerTest, NewComponentsStartAtTheLoggersLevel)
{
    auto logger = LoggerWithSinks(List<ILoggerSink>(), LogLevel::Warn);
    EXPECT_EQ(logger.getLevel(), LogLevel::Warn);
    auto first = logger.getOrAddComponent(String("Instance"));
    EXPECT_EQ(first.getLevel(), LogLevel::Warn);

    logger.setLevel(LogLevel::Error);
    EXPECT_EQ(logger.addComponent(String("Module")).getLevel(), LogLevel::Error);
    // A component takes over the logger's level when it is created; later changes to the logger
    // leave existing components alone.
    EXPECT_EQ(first.getLevel(), LogLevel::Warn);

    // Default is resolved when it is set, so getLevel returns the concrete Info and not Default
    // itself.
    logger.setLevel(LogLevel::Default);
    EXPECT_EQ(logger.getLevel(), LogLevel::Info);
    EXPECT_EQ(LoggerWithSinks(List<ILoggerSink>()).getLevel(), LogLevel::Info);
}

TEST(LoggerTest, ComponentsAreFoundByName)
{
    auto logger = LoggerWithSinks(List<ILoggerSink>({LastMessageLoggerSink()}));
    auto instance = logger.getOrAddComponent(String("Instance"));
    EXPECT_EQ(instance.getName(), "Instance");
    // Compares the object pointers, since an equal name alone would not prove that the existing
    // component was returned.
    EXPECT_EQ(logger.getOrAddComponent(String("Instance")).getObject(), instance.getObject());
    EXPECT_EQ(logger.getComponent(String("Instance")).getObject(), instance.getObject());
    EXPECT_THROW(logger.addComponent(String("Instance")), AlreadyExistsException);
    EXPECT_THROW(logger.getComponent(String("ConfigurationManager")), NotFoundException);

    logger.addComponent(String("ConfigurationManager"));
    auto components = logger.getComponents();
    // The list follows the order in which components were added, which the two index checks below
    // rely on.
    ASSERT_EQ(components.getCount(), 2u);
    EXPECT_EQ(components[0].getName(), "Instance");
    EXPECT_EQ(components[1].getName(), "ConfigurationManager");

    logger.removeComponent(String("Instance"));
    EXPECT_THROW(logger.removeComponent(String("Instance")), NotFoundException);
    EXPECT_EQ(logger.getComponents().getCount(), 1u);
    // A removed component that someone still holds keeps logging into the sinks.
    EXPECT_NO_THROW(DAQLOG_C(instance, "still here"));
}

TEST(LoggerTest, MacrosFormatWithBracesAndOnlyWhenTheMessageIsWritten)
{
    auto sink = LastMessageLoggerSink();
    auto loggerComponent =
        LoggerWithSinks(List<ILoggerSink>({sink}), LogLevel::Info).getOrAddComponent(String("X"));
    auto last = lastMessageOf(sink);

    LOG_W("Adding {} group member(s) as client type {}", 3, 1);
    EXPECT_EQ(last.getLastMessage(), "Adding 3 group member(s) as client type 1");
    LOG_I("Loading configuration: {}", std::string("active"));
    EXPECT_EQ(last.getLastMessage(), "Loading configuration: active");
    LOG_E("Tried loading configuration from {}  but it doesn't exist. Loading skipped.", "/a");
    EXPECT_EQ(last.getLastMessage(),
              "Tried loading configuration from /a  but it doesn't exist. Loading skipped.");
    // Even without arguments the text goes through the formatter, so literal braces must be
    // doubled.
    LOG_C("no arguments {{}}");
    EXPECT_EQ(last.getLastMessage(), "no arguments {}");

    int evaluated = 0;
    // Counts its own calls, which shows whether a macro evaluates its arguments for a message that
    // is filtered out.
    auto argument = [&] {
        return ++evaluated;
    };
    LOG_D("{}", argument());
    LOG_T("{}", argument());
    EXPECT_EQ(evaluated, 0);
    EXPECT_EQ(last.waitForMessage(0), False);

    // Logging through an empty component pointer is a silent no-op, and the macro checks for it
    // before touching the arguments.
    LoggerComponentPtr unassigned;
    EXPECT_NO_THROW(DAQLOG_C(unassigned, "{}", argument()));
    EXPECT_EQ(evaluated, 0);
}

TEST(LoggerTest, WaitForMessageSeesAMessageFromAnotherThread)
{
    auto sink = LastMessageLoggerSink();
    auto last = lastMessageOf(sink);
    // A component can be built straight from a list of sinks, without a logger.
    auto component = LoggerComponent(String("Worker"), List<ILoggerSink>({sink}), LogLevel::Info);
    EXPECT_EQ(last.getLastMessage(), "");
    EXPECT_EQ(last.waitForMessage(0), False);

    std::thread writer([&] { DAQLOG_W(component, "from {}", "worker"); });
    // The wait succeeds whether the message arrives before or during it; the number only bounds
    // how long a failing test hangs.
    EXPECT_EQ(last.waitForMessage(10000), True);
    writer.join();
    EXPECT_EQ(last.getLastMessage(), "from worker");
    EXPECT_EQ(last.waitForMessage(0), False);
}

TEST(LoggerTest, BadArgumentsAreRefusedWithClearErrors)
{
    auto sink = LastMessageLoggerSink();
    auto logger = LoggerWithSinks(List<ILoggerSink>({sink}));
    auto component = logger.getOrAddComponent(String("Instance"));

    EXPECT_THROW(sink.setLevel(static_cast<LogLevel>(9)), InvalidParameterException);
    EXPECT_THROW(component.setLevel(static_cast<LogLevel>(-1)), InvalidParameterException);
    EXPECT_THROW(logger.setLevel(static_cast<LogLevel>(8)), InvalidParameterException);
    // Off is a threshold for filtering and not a level that a message can carry.
    EXPECT_THROW(component.logMessage({}, "x", LogLevel::Off), InvalidParameterException);
    EXPECT_THROW(component.logMessage({}, nullptr, LogLevel::Info), ArgumentNullException);
    EXPECT_THROW(LoggerWithSinks(nullptr), ArgumentNullException);
    EXPECT_THROW(RotatingFileLoggerSink(String("/tmp/daq_logger_zero.log"), 0, 1),
                 InvalidParameterException);

    // The list is neither null nor empty, but its one element is a string, so this reaches the
    // check on the elements.
    ListPtr<IBaseObject> notSinks = List<IBaseObject>({String("stdout")});
    EXPECT_THROW(LoggerWithSinks(ListPtr<ILoggerSink>(notSinks)), InvalidParameterException);
    // The refused setLevel calls must leave the earlier level in place.
    EXPECT_EQ(component.getLevel(), LogLevel::Info);
}

TEST(LoggerTest, AnUnopenableFileIsAnError)
{
    // Folders can't be created under /proc, even by root, so opening fails whether or not the sink
    // creates missing parent folders.
    EXPECT_THROW(RotatingFileLoggerSink(String("/proc/no_such_folder/opendaq.log"), 1024, 1),
                 DaqException);
}

TEST(LoggerTest, StdOutSinkWrites)
{
    auto sink = StdOutLoggerSink();
    sink.setPattern(String("%v"));
    auto component = LoggerWithSinks(List<ILoggerSink>({sink})).getOrAddComponent(String("Out"));
    testing::internal::CaptureStdout();
    DAQLOG_W(component, "to the console {}", 1);
    // The text must leave the sink's buffers before the capture ends, or the exact comparison
    // below could miss it.
    component.flush();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "to the console 1\n");
}

} // namespace
