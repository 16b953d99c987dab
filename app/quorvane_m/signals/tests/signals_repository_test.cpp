/*
 * Checks the catalogue's lookup by id and its list of system monitor signals. Signals are appended
 * in the order they arrive, and that list is built from them and reused until the catalogue is
 * changed.
 */
#include "quorvane_m/signals/signals_repository.h"

#include <gtest/gtest.h>

namespace {

using common::SignalInfo;
using signals_feature::SignalsRepository;

SignalInfo entry(std::string id, std::string name, bool systemMonitor = false)
{
    SignalInfo info;
    info.id = std::move(id);
    info.name = std::move(name);
    info.isSystemMonitor = systemMonitor;
    return info;
}

TEST(SignalsRepository, DuplicatesStayAndTheFirstIsFound)
{
    SignalsRepository repository;
    EXPECT_FALSE(repository.getSignalById("a").has_value());
    repository.addAllSignals({entry("a", "first"), entry("b", "other")});
    // The second "a" is appended, neither replacing nor merging with the first, so the size is 3
    // and a lookup stops at the earlier entry.
    repository.addAllSignals({entry("a", "second")});
    EXPECT_EQ(repository.signalList().size(), 3u);
    EXPECT_EQ(repository.getSignalById("a")->name, "first");
    EXPECT_FALSE(repository.getSignalById("c").has_value());
}

TEST(SignalsRepository, SystemMonitorListIsKeptUntilTheCatalogueChanges)
{
    SignalsRepository repository;
    repository.addAllSignals({entry("m2", "x", true), entry("a", "y"), entry("m1", "z", true)});
    const auto first = repository.getSystemMonitorSignals();
    // Compares the returned pointers and not the contents: two calls without a change in between
    // must hand out the same list.
    EXPECT_EQ(first, repository.getSystemMonitorSignals());
    ASSERT_EQ(first->size(), 2u);
    EXPECT_EQ((*first)[0].id, "m2");
    EXPECT_EQ((*first)[1].id, "m1");

    repository.addAllSignals({entry("m3", "w", true)});
    const auto grown = repository.getSystemMonitorSignals();
    EXPECT_NE(grown, first);
    EXPECT_EQ(grown->size(), 3u);

    repository.clearSignals();
    EXPECT_TRUE(repository.getSystemMonitorSignals()->empty());
}

} // namespace
