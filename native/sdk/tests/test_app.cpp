// Fails any test that leaves SDK objects alive or a stale error message on the thread.
#include <coretypes/coretypes.h>
#include <gtest/gtest.h>

namespace {

class ObjectLeakListener : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo&) override
    {
        m_objectsAtStart = daq::getTrackedObjectCount();
        daq::clearErrorInfo();
    }
    void OnTestEnd(const testing::TestInfo&) override
    {
        EXPECT_EQ(daq::getTrackedObjectCount(), m_objectsAtStart) << "SDK objects leaked";
        const auto stale = daq::takeErrorInfoMessage();
        EXPECT_FALSE(stale.has_value()) << "unreported error: " << stale.value_or("");
    }

    daq::SizeT m_objectsAtStart = 0;
};

const bool listenerInstalled = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new ObjectLeakListener);
    return true;
}();

} // namespace
