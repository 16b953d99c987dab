#include "quorvanem/common/data_type.h"

#include <gtest/gtest.h>

namespace {

using common::DataType;

TEST(DataType, StoredNamesReadBackAndOtherTextsAreUndefined)
{
    for (DataType type : {DataType::recorder, DataType::fft, DataType::act, DataType::min,
                          DataType::max, DataType::avg, DataType::rms, DataType::undefined}) {
        EXPECT_EQ(common::getDataTypeFromString(common::dataTypeName(type)), type);
    }
    EXPECT_EQ(common::getDataTypeFromString("ACT"), DataType::undefined);
    EXPECT_EQ(common::getDataTypeFromString("DataType.act"), DataType::undefined);
    EXPECT_EQ(common::getDataTypeFromString(""), DataType::undefined);
    EXPECT_EQ(common::dataTypeText(DataType::rms), "DataType.rms");
}

TEST(PausedDataType, TextFormNamesTheType)
{
    EXPECT_EQ(common::pausedDataTypeText(common::PausedDataType::panLeft),
              "PausedDataType.panLeft");
    EXPECT_EQ(common::pausedDataTypeText(common::PausedDataType::zoom), "PausedDataType.zoom");
}

} // namespace
