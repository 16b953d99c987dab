// The signal catalogue and latest values through the facade over the bench,
// and latest-value records the bench cannot produce, filled by the test.

#include "bench_fixture.h"
#include "quorvanem/bridge/signal_color_palette.h"

#include <cstring>
#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <variant>

using namespace bridge_test;
using bridge::IsolateCommand;
using bridge::LatestSignalValueType;

namespace {

// One pass over the list checks order and colour by position; a second search then looks closely
// at a single analog input. The string argument plays no part in the expected result.
TEST(BenchSignals, TheCatalogueListsDeviceSignalsFirstWithPaletteColours)
{
    // An empty result ends the test here, before anything is asked of a bench that has no device.
    ASSERT_FALSE(quenbyDevice().isEmpty());
    const auto signalList = await(benchFacade().getSignals({QStringLiteral("ignored")}));
    ASSERT_TRUE(signalList.ok()) << signalList.text;
    ASSERT_FALSE(signalList.value->isEmpty());
    // A latch: the first id outside "Dev/" clears it and nothing sets it again. With ids Dev/a,
    // X/b, Dev/c the check fails at Dev/c, because the flag fell at X/b.
    bool deviceGroup = true;
    qsizetype devices = 0;
    for (qsizetype index = 0; index < signalList.value->size(); ++index) {
        const auto& info = (*signalList.value)[index];
        const bool underDev = QString::fromStdString(info.id).startsWith(QStringLiteral("Dev/"));
        if (!underDev)
            deviceGroup = false;
        EXPECT_TRUE(!underDev || deviceGroup) << "a device signal after the others: " << info.id;
        devices += underDev ? 1 : 0;
        // Colours go by position in the finished list and wrap after 500 entries, so index 499
        // takes colour 499 and index 500 takes colour 0 again.
        EXPECT_EQ(info.color, bridge::signalColorPalette[static_cast<std::size_t>(index) % 500])
            << info.id;
        EXPECT_EQ(info.status, common::SignalInfoStatus::ok) << info.id;
        EXPECT_TRUE(info.statusMessage.empty());
        EXPECT_FALSE(info.deviceLabel) << "no group is connected";
        EXPECT_FALSE(info.changed);
    }
    // Without this count the order check would also pass on a list with no device signals at all.
    EXPECT_GT(devices, 0);

    // The pointer refers to an element inside signalList, so it is good only while that list lives
    // unchanged. A null result means that no id matched, and the assertion below stops the test
    // before it is dereferenced.
    const auto* ai0 = [&]() -> const common::SignalInfo* {
        for (const auto& info : *signalList.value) {
            if (QString::fromStdString(info.id).contains(QStringLiteral("QV-1001/IO/AI0/")))
                return &info;
        }
        return nullptr;
    }();
    ASSERT_NE(ai0, nullptr);
    EXPECT_EQ(ai0->dataType, "Float64");
    EXPECT_EQ(ai0->unit, "V");
    EXPECT_FALSE(ai0->isSystemMonitor);
    EXPECT_EQ(ai0->delta, 1);

    // A list of another type fails the request.
    const auto wrong = askEngine(IsolateCommand::getSignals, {QStringLiteral("not a list")});
    EXPECT_TRUE(wrong.isFailure());
}

TEST(BenchSignals, LatestValuesOfCataloguedSignals)
{
    ASSERT_FALSE(quenbyDevice().isEmpty());
    const auto signalList = await(benchFacade().getSignals({}));
    ASSERT_TRUE(signalList.ok());
    QStringList ids;
    for (const auto& info : *signalList.value) {
        // Both conditions matter: the loop over the results expects a floating value for each
        // entry, so ids of other types must not get into the request.
        if (QString::fromStdString(info.id).contains(QStringLiteral("QV-1001/IO/AI")) &&
            info.dataType == "Float64")
            ids.append(QString::fromStdString(info.id));
    }
    ASSERT_FALSE(ids.isEmpty());
    ASSERT_TRUE(advanceBenchClock(std::chrono::milliseconds(100)));

    const auto values = await(benchFacade().getMultipleLatestSignalValue(ids));
    ASSERT_TRUE(values.ok()) << values.text;
    // There are two layers here: the outer value belongs to the request, the inner optional to the
    // map. Both must be present before the double dereference below.
    ASSERT_TRUE(values.value->has_value());
    const auto& map = **values.value;
    ASSERT_FALSE(map.isEmpty());
    // Explicit iterators are used because the check needs the keys, and a range-for over a Qt map
    // yields just the values.
    for (auto entry = map.begin(); entry != map.end(); ++entry) {
        // The keys are not compared for equality with the requested ids, which leaves room for a
        // longer path in front of them.
        EXPECT_TRUE(entry.key().endsWith(ids.front()) ||
                    entry.key().contains(QStringLiteral("/IO/AI")))
            << entry.key().toStdString();
        EXPECT_EQ(entry.value().type, LatestSignalValueType::floating);
        // The stored type is compared, since QVariant would convert an integer to double on
        // request and hide a wrong type.
        EXPECT_EQ(entry.value().value.metaType(), QMetaType::fromType<double>());
    }

    // The plug-in refuses an empty list.
    const auto none = askEngine(IsolateCommand::getMultipleLatestSignalValue, {QStringList()});
    ASSERT_TRUE(none.isFailure());
    EXPECT_EQ(none.exception()->toString(),
              "OpenDAQGeneralException: Get multiple latest signal values failed!");

    // The id that was asked for comes back inside the error text, so the expected string below
    // changes with it.
    const auto unknownBlock = askEngine(IsolateCommand::getFunctionBlockRecursiveSignalLatestValues,
                                        {QStringLiteral("Dev/none")});
    ASSERT_TRUE(unknownBlock.isFailure());
    EXPECT_EQ(unknownBlock.exception()->toString(),
              "OpenDAQGeneralException: Get function block Dev/none signals failed!");
}

// Builds native records by hand and passes them to the engine's conversion. The list handed over
// points straight into the vector, so this object must stay alive and unchanged during a reading.
struct ValueRecords : NativeTexts
{
    std::vector<::LatestSignalValue> values;

    ::LatestSignalValue& add(const std::string& id, My_Sample_Type_Enum type)
    {
        auto& record = values.emplace_back();
        // Zeroed fields are the defaults the tests build on: value 0 and has_unit false unless a
        // test sets them.
        std::memset(&record, 0, sizeof record);
        record.id = text(id);
        record.sample_type = type;
        record.valid = true;
        return record;
    }

    bridge::LatestSignalValueMap read(bool skipEmptyIds)
    {
        LatestSignalValueList list{values.data(), values.size()};
        bridge::LatestSignalValueMap map;
        // The callable writes to a local by reference, so the map is complete only if onEngine has
        // run it to the end before returning.
        onEngine(
            [&](bridge::OpenDAQ& engine) { map = engine.readLatestValues(list, skipEmptyIds); });
        return map;
    }
};

TEST(NativeLatestValues, EveryKindAndTheRecordsThatGiveNoValue)
{
    ValueRecords records;
    records.add("/f", My_Sample_Type_Enum::CT_FLOAT).value.as_double = 2.5;
    auto& wide = records.add("/i", My_Sample_Type_Enum::CT_INT);
    // The value is 4294967301, just above 32 bits. Cut down to 32 bits it would read as 5, so a
    // narrowing conversion shows up.
    wide.value.as_int64 = (std::int64_t{1} << 32) + 5;
    records.add("/n", My_Sample_Type_Enum::CT_INT).value.as_int64 = -5;
    records.add("/b", My_Sample_Type_Enum::CT_BOOL).value.as_bool = true;
    // A null text pointer must still give an entry, of type string and with an empty text.
    records.add("/s", My_Sample_Type_Enum::CT_STRING).value.as_string = nullptr;
    auto& unit = records.add("/u", My_Sample_Type_Enum::CT_FLOAT);
    unit.unit = records.text("V");
    unit.has_unit = true;
    // The unit text is set but has_unit stays false; the flag decides, so the result must carry no
    // unit.
    auto& hidden = records.add("/h", My_Sample_Type_Enum::CT_FLOAT);
    hidden.unit = records.text("V");
    // Two separate ways to give no value: here the valid flag is cleared, while the next record
    // stays valid but has the type CT_INVALID. Both are left out of the map without an error.
    records.add("/x", My_Sample_Type_Enum::CT_FLOAT).valid = false;
    records.add("/v", My_Sample_Type_Enum::CT_INVALID);
    records.add("", My_Sample_Type_Enum::CT_FLOAT);

    const auto map = records.read(false);
    EXPECT_EQ(map.value(QStringLiteral("/f")).value.toDouble(), 2.5);
    EXPECT_EQ(map.value(QStringLiteral("/i")).value.toLongLong(), (qint64{1} << 32) + 5);
    EXPECT_EQ(map.value(QStringLiteral("/i")).type, LatestSignalValueType::integer);
    EXPECT_EQ(map.value(QStringLiteral("/n")).value.toLongLong(), -5);
    EXPECT_EQ(map.value(QStringLiteral("/b")).value, QVariant(true));
    EXPECT_EQ(map.value(QStringLiteral("/s")).value, QVariant(QString()));
    EXPECT_EQ(map.value(QStringLiteral("/s")).type, LatestSignalValueType::string);
    EXPECT_EQ(map.value(QStringLiteral("/u")).unit, QStringLiteral("V"));
    // The value was left at zero, and the text form adds one decimal, a space and the unit.
    EXPECT_EQ(map.value(QStringLiteral("/u")).toString(), "0.0 V");
    EXPECT_FALSE(map.value(QStringLiteral("/h")).unit);
    EXPECT_FALSE(map.contains(QStringLiteral("/x")));
    EXPECT_FALSE(map.contains(QStringLiteral("/v")));
    EXPECT_TRUE(map.contains(QString()));
    // The same records are read a second time, so the missing empty key can come only from the
    // changed argument.
    EXPECT_FALSE(records.read(true).contains(QString()));
}

TEST(NativeLatestValues, AnUnknownSampleTypeFailsTheWholeReading)
{
    ValueRecords records;
    records.add("/f", My_Sample_Type_Enum::CT_FLOAT);
    // Unlike CT_INVALID, which is skipped, a number the conversion does not know raises an error,
    // even though a good record stands before it.
    records.add("/z", static_cast<My_Sample_Type_Enum>(7));
    std::string error;
    LatestSignalValueList list{records.values.data(), records.values.size()};
    onEngine([&](bridge::OpenDAQ& engine) {
        // The exception is caught inside the callable, and its text is copied out because the
        // exception object ends with the handler.
        try {
            (void)engine.readLatestValues(list, false);
        } catch (const std::exception& raised) {
            error = raised.what();
        }
    });
    EXPECT_EQ(error, "Unknown value for My_Sample_Type_Enum: 7");
}

TEST(LatestSignalValues, TextFormsOfViewValues)
{
    bridge::LatestSignalValue view{std::nullopt, QVariant(QStringLiteral("frame")),
                                   LatestSignalValueType::structure};
    // The separating space is written even when there is no unit, hence the trailing blank.
    EXPECT_EQ(view.toString(), "frame ");
    EXPECT_EQ(bridge::latestSignalValueTypeText(LatestSignalValueType::structure),
              "LatestSignalValueType.struct");
    bridge::LatestSignalValue number{QStringLiteral("ms"), QVariant(qlonglong(3)),
                                     LatestSignalValueType::integer};
    EXPECT_EQ(number.toString(), "3 ms");
}

// A catalogue the test fills, put in place of the plug-in's for one reading on
// the worker and taken out again before anything else runs there.
struct CatalogueRecords : NativeTexts
{
    std::vector<::SignalInfo> records;

    ::SignalInfo& add(const std::string& id, std::uint32_t status, const std::string& message)
    {
        auto& record = records.emplace_back();
        std::memset(&record, 0, sizeof record);
        record.id = text(id);
        // The name is the part after the last slash: "Dev/broken" gives "broken". Without a slash,
        // npos + 1 wraps to 0 and the whole id becomes the name.
        record.name = text(id.substr(id.rfind('/') + 1));
        // The cast lets a test store a number that the conversion rejects, such as 2.
        record.status = static_cast<Signal_Status>(status);
        record.status_message = text(message);
        return record;
    }

    // The catalogue's list, or the reading's error text.
    std::variant<bridge::SignalInfoList, std::string> read()
    {
        std::variant<bridge::SignalInfoList, std::string> outcome;
        onEngine([&](bridge::OpenDAQ& engine) {
            ::SignalInfoList& catalogue = engine.contextBlock()->signals;
            // This must be a copy, because catalogue is a reference to the engine's own field and
            // the next line overwrites it.
            const ::SignalInfoList own = catalogue;
            // The count comes first here and the pointer second, the reverse of
            // LatestSignalValueList.
            catalogue = ::SignalInfoList{records.size(), records.data()};
            try {
                const auto result = engine.getSignals();
                outcome = result.value().value<bridge::SignalInfoList>();
            } catch (const std::exception& error) {
                // Catching here lets control go on to the line that restores the engine's own
                // catalogue, and switches the outcome to its text alternative.
                outcome = std::string(error.what());
            }
            catalogue = own;
        });
        return outcome;
    }
};

TEST(NativeCatalogue, StatusesAndTheirMessages)
{
    ASSERT_FALSE(quenbyDevice().isEmpty());
    CatalogueRecords catalogue;
    // Added ahead of the device signal on purpose: the result must list Dev/broken first, and
    // X/fine, now at position 1, takes the colour of that position. Its message is dropped because
    // its status is ok.
    catalogue.add("X/fine", 0, "not shown");
    catalogue.add("Dev/broken", 1, "Sensor open");
    const auto read = catalogue.read();
    ASSERT_TRUE(std::holds_alternative<bridge::SignalInfoList>(read)) << std::get<1>(read);
    const auto& list = std::get<bridge::SignalInfoList>(read);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].id, "Dev/broken");
    EXPECT_EQ(list[0].status, common::SignalInfoStatus::error);
    EXPECT_EQ(list[0].statusMessage, "Sensor open");
    EXPECT_EQ(list[1].status, common::SignalInfoStatus::ok);
    EXPECT_EQ(list[1].statusMessage, "");
    EXPECT_EQ(list[1].color, bridge::signalColorPalette[1]);

    // An unknown status fails the whole reading.
    catalogue.add("Dev/odd", 2, "");
    const auto refused = catalogue.read();
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    EXPECT_EQ(std::get<std::string>(refused), "Unknown value for Signal_Status: 2");
}

// Last in this file: it leaves the single devices for a group and comes back.
TEST(BenchSignals, GroupMembersGetTheirLettersByConnectedOrder)
{
    ASSERT_FALSE(quenbyDevice().isEmpty());
    ASSERT_TRUE(disconnectBenchDevice(quenbyConnection));

    const QString group = QStringLiteral("LetterGroup");
    // Configured in the other order than they connect.
    const auto created = await(benchFacade().createMultidevice(
        group, {QStringLiteral("QV-1002"), QStringLiteral("QV-1001")}));
    ASSERT_TRUE(created.ok()) << created.text;
    const auto connected = await(benchFacade().connect(group, bridge::ClientType::control, true));
    ASSERT_TRUE(connected.ok()) << connected.text;
    const auto info = await(benchFacade().getGroupDeviceInfo());
    ASSERT_TRUE(info.ok());
    // The expected letters are derived from the reported connection order, not from the order in
    // which the group was created.
    const QStringList order(info.value->connectedSerialNumbers.begin(),
                            info.value->connectedSerialNumbers.end());
    ASSERT_EQ(order.size(), 2);

    const auto signalList = await(benchFacade().getSignals({}));
    ASSERT_TRUE(signalList.ok()) << signalList.text;
    int lettered = 0;
    for (const auto& info : *signalList.value) {
        const QString id = QString::fromStdString(info.id);
        if (id.contains(order[0]))
            EXPECT_EQ(info.deviceLabel, std::optional<std::string>("A")) << info.id;
        else if (id.contains(order[1]))
            EXPECT_EQ(info.deviceLabel, std::optional<std::string>("B")) << info.id;
        else
            EXPECT_FALSE(info.deviceLabel) << info.id;
        // Counts the labels so that the test cannot pass on a list where no id matches either
        // serial number.
        lettered += info.deviceLabel ? 1 : 0;
    }
    EXPECT_GT(lettered, 0);

    // The order matters: the group is disconnected before it is deleted, and the single device is
    // asked for last.
    const auto disconnected = await(benchFacade().disconnect(group, true));
    ASSERT_TRUE(disconnected.ok()) << disconnected.text;
    EXPECT_TRUE(await(benchFacade().deleteMultidevice(group)).ok());
    EXPECT_FALSE(quenbyDevice().isEmpty());
}

} // namespace
