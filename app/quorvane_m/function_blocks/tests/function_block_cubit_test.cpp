// The holder of function block types over a scripted repository: the state
// sequences of fetches and adds, and the filter.

#include "quorvane_m/function_blocks/function_block_cubit.h"

#include <gtest/gtest.h>
#include <quorvane/testing/run_to_end.h>
#include <stdexcept>
#include <vector>

namespace function_blocks {
namespace {

// Keeps the rows' order in the list, which matters because the search test compares the ids it
// gets back as an ordered list.
bridge::DaqFunctionBlockTypeList
typesOf(std::initializer_list<std::tuple<const char*, const char*, const char*>> rows)
{
    bridge::DaqFunctionBlockTypeList list;
    for (const auto& [id, name, description] : rows)
        list.push_back(std::make_shared<const bridge::DaqFunctionBlockType>(id, name, description));
    return list;
}

// The repository's two device calls, answered from the script.
struct ScriptedDevice
{
    bool fetchFails = false;
    bridge::DaqFunctionBlockTypeList types;
    bool addFails = false;
    QString addedId = "/quorvanem/Dev/FB/new_1";
    std::vector<std::pair<QString, QString>> adds;

    // Both lambdas capture this and read the fields at call time, not when the repository is made.
    // That lets a test flip fetchFails between two gets, and it means the device must outlive the
    // repository's use.
    FunctionBlockRepository repository()
    {
        return FunctionBlockRepository(
            [this](QString) -> QCoro::Task<bridge::DaqFunctionBlockTypeList> {
                if (fetchFails)
                    throw std::runtime_error("device gone");
                co_return types;
            },
            [this](QString parentId, QString typeId) -> QCoro::Task<QString> {
                // Recorded before the failure check, so a refused add still counts as one call;
                // the "refused" case expects exactly one entry.
                adds.emplace_back(parentId, typeId);
                if (addFails)
                    throw std::runtime_error("refused");
                co_return addedId;
            });
    }
};

// Keeps each state a cubit emits after the recorder was attached, as a name for comparing
// sequences and as the full value for reading tokens and ids. The listener holds this recorder's
// address; the QObject member makes the struct non-copyable, so that address stays right.
struct Recorder
{
    QObject context;
    std::vector<std::string> names;
    std::vector<FunctionBlockState> states;

    explicit Recorder(FunctionBlockCubit& cubit)
    {
        cubit.listen(&context, [this](const FunctionBlockState& state) {
            // Indexed by the variant's alternative, so the names must follow the order in which
            // FunctionBlockState lists its states: index 2 has to be the get success. A state
            // inserted in the middle shifts the later names, and one added at the end needs an
            // entry here or the read runs past the array.
            static const char* const kNames[] = {"Initial",    "GetLoading", "GetSuccess",
                                                 "GetFailure", "AddLoading", "AddSuccess",
                                                 "AddFailure", "Search"};
            names.emplace_back(kNames[state.index()]);
            states.push_back(state);
        });
    }
};

TEST(FunctionBlockCubitTest, GetStoresTheAnswerAndAFailureKeepsTheOldList)
{
    ScriptedDevice device;
    device.types = typesOf({{"RefFBModuleFFT", "FFT", "Spectrum"}});
    auto repository = device.repository();
    FunctionBlockCubit cubit(repository);
    // Attached while the cubit is still in its initial state. The expected sequence starts at
    // GetLoading, so listening must not replay the current state.
    Recorder recorder(cubit);
    EXPECT_TRUE(cubit.holds<FunctionBlockInitialState>());
    EXPECT_TRUE(cubit.filteredFunctionBlocks("/quorvanem/Dev").isEmpty());

    testing_support::runToEnd(cubit.get("/quorvanem/Dev"));
    EXPECT_EQ(recorder.names, (std::vector<std::string>{"GetLoading", "GetSuccess"}));
    ASSERT_EQ(cubit.filteredFunctionBlocks("/quorvanem/Dev").size(), 1);

    // The repository reads this flag at the next fetch, so the same cubit now sees a failure on
    // top of a stored list.
    device.fetchFails = true;
    testing_support::runToEnd(cubit.get("/quorvanem/Dev"));
    // The recorder is never cleared, so the first two names are still those of the first get and
    // only the last two belong to the failed one.
    EXPECT_EQ(recorder.names,
              (std::vector<std::string>{"GetLoading", "GetSuccess", "GetLoading", "GetFailure"}));
    EXPECT_EQ(cubit.filteredFunctionBlocks("/quorvanem/Dev").size(), 1);
    // Another parent was never fetched.
    EXPECT_TRUE(cubit.filteredFunctionBlocks("/quorvanem/Dev/FB/fft_1").isEmpty());
}

// Runs one add per case and checks the state sequence, the arguments that reached the device and
// the token in the outcome. The token has to come back on failure as well as on success, since it
// is what ties an outcome to its request.
TEST(FunctionBlockCubitTest, AddOutcomesCarryTheirTokenAndAnEmptyIdIsAFailure)
{
    struct Case
    {
        const char* label;
        QString addedId;
        bool fails;
        const char* outcome;
    };
    // In the "empty id" case the device call returns normally, so the failure can only come from
    // the check of the answer. In the "refused" case the call throws before it answers, so "/x" is
    // never returned.
    const Case cases[] = {{"added", "/quorvanem/Dev/FB/fft_1", false, "AddSuccess"},
                          {"empty id", "", false, "AddFailure"},
                          {"refused", "/x", true, "AddFailure"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Device, cubit and recorder are new for each case; otherwise the names and the count of
        // adds would pile up across cases.
        ScriptedDevice device;
        device.addedId = c.addedId;
        device.addFails = c.fails;
        auto repository = device.repository();
        FunctionBlockCubit cubit(repository);
        Recorder recorder(cubit);
        const quint64 token = cubit.nextToken();
        testing_support::runToEnd(cubit.add("/quorvanem/Dev", "RefFBModuleFFT", token));
        EXPECT_EQ(recorder.names, (std::vector<std::string>{"AddLoading", c.outcome}));
        // Stops the test here if the count is wrong, because the next lines read the first entry.
        ASSERT_EQ(device.adds.size(), 1u);
        EXPECT_EQ(device.adds[0].first, "/quorvanem/Dev");
        EXPECT_EQ(device.adds[0].second, "RefFBModuleFFT");
        const auto& last = recorder.states.back();
        if (const auto* success = std::get_if<FunctionBlockAddSuccessState>(&last)) {
            EXPECT_EQ(success->functionBlockId, c.addedId);
            EXPECT_EQ(success->token, token);
        } else {
            // std::get throws if the last state is neither outcome, so an unexpected state fails
            // the test instead of passing unnoticed.
            EXPECT_EQ(std::get<FunctionBlockAddFailureState>(last).token, token);
        }
    }
}

TEST(FunctionBlockCubitTest, SearchFiltersOnTheNameElseTheDescription)
{
    ScriptedDevice device;
    device.types = typesOf({{"RefFBModuleFFT", "Spectrum", "Computes the FFT of a signal"},
                            {"QNStatistics", "Statistics", "Average and RMS"},
                            {"RefFBModuleStatistics", "Reference statistics", "Window stats"},
                            {"QNFormula", "Formula", " trimmed"}});
    auto repository = device.repository();
    FunctionBlockCubit cubit(repository);
    testing_support::runToEnd(cubit.get("/quorvanem/Dev"));
    // Attached only after the get, so its loading and success states are not recorded. Six
    // searches must then give exactly six states.
    Recorder recorder(cubit);
    struct Case
    {
        QString text;
        QStringList ids;
    };
    // Matching ignores case and keeps the list's order. "stat" is in the names "Statistics" and
    // "Reference statistics". "STATS" is in neither name, but the description "Window stats" has
    // it, so only the third row stays. "FFT" likewise finds the first row through its description,
    // as its name is "Spectrum". " trim" matches " trimmed" with its leading space, so neither
    // side may be trimmed. The empty text lets every row through.
    const Case cases[] = {
        {"", {"RefFBModuleFFT", "QNStatistics", "RefFBModuleStatistics", "QNFormula"}},
        {"FFT", {"RefFBModuleFFT"}},
        {"stat", {"QNStatistics", "RefFBModuleStatistics"}},
        {"STATS", {"RefFBModuleStatistics"}},
        {" trim", {"QNFormula"}},
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        cubit.search(c.text);
        EXPECT_EQ(cubit.searchText(), c.text);
        QStringList ids;
        for (const auto& type : cubit.filteredFunctionBlocks("/quorvanem/Dev"))
            ids << type->id();
        EXPECT_EQ(ids, c.ids);
    }
    // Equal searches in a row both reach the listeners.
    EXPECT_EQ(recorder.names.size(), std::size(cases));
}

} // namespace
} // namespace function_blocks
