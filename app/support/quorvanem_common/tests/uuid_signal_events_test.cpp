#include "quorvanem/common/signal_event_channel.h"
#include "quorvanem/common/uuid.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>

namespace {

TEST(UuidV1, LowerCaseVersionOneWithAMulticastRandomNode)
{
    const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-1[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string id = common::newUuidV1();
        ASSERT_TRUE(std::regex_match(id, form)) << id;
        // The node's first octet carries the multicast bit.
        EXPECT_EQ(std::stoi(id.substr(24, 2), nullptr, 16) & 1, 1) << id;
        EXPECT_TRUE(seen.insert(id).second) << id;
    }
}

TEST(SignalEventChannel, BroadcastsEveryFormToEveryListener)
{
    common::SignalEventChannel channel;
    std::vector<std::string> first;
    std::vector<std::string> second;
    QObject::connect(&channel, &common::SignalEventChannel::message,
                     [&](const common::SignalEventMessage& m) { first.push_back(messageKind(m)); });
    QObject::connect(
        &channel, &common::SignalEventChannel::message,
        [&](const common::SignalEventMessage& m) { second.push_back(messageKind(m)); });
    channel.publish(common::SignalsUpdateMessage{});
    channel.publish(common::SignalExistenceMessage{"a/b", false, std::nullopt});
    channel.publish(common::SignalsResetMessage{});
    const std::vector<std::string> expected{"update", "existence", "reset"};
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);
}

} // namespace
