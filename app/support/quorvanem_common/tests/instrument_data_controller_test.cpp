#include "quorvanem/common/instrument_data_controller.h"

#include <gtest/gtest.h>

namespace {

TEST(InstrumentDataController, NothingGoesIntoAClosedController)
{
    common::InstrumentDataController controller;
    int delivered = 0;
    int closed = 0;
    QObject::connect(&controller, &common::InstrumentDataController::delivered,
                     [&](const common::InstrumentData&) { ++delivered; });
    QObject::connect(&controller, &common::InstrumentDataController::closed, [&] { ++closed; });

    common::LiveData values;
    values.insert_or_assign("a", std::optional<double>(1.5));
    EXPECT_TRUE(controller.add(values));
    controller.close();
    controller.close();
    EXPECT_TRUE(controller.isClosed());
    EXPECT_FALSE(controller.add(values));
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(closed, 1);
}

} // namespace
