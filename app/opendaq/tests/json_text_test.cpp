// openDAQ's JSON texts of values and property descriptions.
#include "quorvanem/opendaq/json_text.h"
#include "tree_fixture.h"

#include <coreobjects/event.h>
#include <coreobjects/property_object_ptr.h>
#include <coreobjects/property_ptr.h>
#include <coretypes/json_serializer.h>
#include <coretypes/type_ptrs.h>

namespace opendaq::testing {
namespace {

// Checks the JSON texts the wrappers give against those of the SDK's own serializer, and that a
// value without such a text gives nullopt. The first test reaches the same root twice, through the
// layer's wrappers and through the SDK's smart pointers, and compares the two texts. The second
// takes what has no text, then shows that a disposed wrapper throws instead of answering nullopt.
// Both lean on TreeTest, which makes the root before the body and counts live SDK objects after
// it.
class JsonText : public TreeTest
{
protected:
    // The root's property of that name, as a wrapper.
    std::shared_ptr<Property> property(const char* name) const
    {
        daqString* key = nullptr;
        daqString_createString(&key, name);
        daqProperty* found = nullptr;
        daqPropertyObject_getProperty(reinterpret_cast<daqPropertyObject*>(root), key, &found);
        daqBaseObject_releaseRef(key);
        // The returned wrapper takes over the reference getProperty gave, so only the key is
        // released by hand.
        return fromHandle<Property>(found, runtime);
    }
    daq::PropertyObjectPtr rootObject() const
    {
        // Borrowing adds no reference, so the pointer is good only while the fixture holds the
        // root.
        return daq::PropertyObjectPtr::borrow(reinterpret_cast<daq::IPropertyObject*>(root));
    }
    static QString sdkJson(const daq::BaseObjectPtr& object)
    {
        return QString::fromStdString(daq::toJsonString(object));
    }
};

TEST_F(JsonText, TextsAreTheSdkSerializersOwn)
{
    // The last argument is the default selection, an index into the list: 1 stands for "Fast".
    rootObject().addProperty(
        daq::SelectionProperty("Mode", daq::List<daq::IBaseObject>({"Slow", "Fast"}), 1));
    const auto mode = property("Mode");
    const auto gain = property("Gain");
    const auto add = property("Add");
    const auto sdkAdd = rootObject().getProperty("Add");
    const auto sdkMode = rootObject().getProperty("Mode");

    EXPECT_EQ(gain->defaultValueJson(), sdkJson(daq::Integer(1)));
    EXPECT_EQ(gain->defaultValueJson(), "1");
    EXPECT_EQ(mode->selectionValuesJson(), sdkJson(sdkMode.getSelectionValues()));
    EXPECT_EQ(add->callableInfoJson(), sdkJson(sdkAdd.getCallableInfo()));
    EXPECT_EQ(add->defaultValueJson(), std::nullopt);
    EXPECT_EQ(gain->callableInfoJson(), std::nullopt);
    EXPECT_EQ(gain->selectionValuesJson(), std::nullopt);
    EXPECT_EQ(gain->suggestedValuesJson(), std::nullopt);

    const auto device = fromHandle<Device>(root, runtime, false);
    EXPECT_EQ(device->getPropertyValueJson("Gain"), "1");
    // A selection property's value is its index, so the text is 1 and not "Fast".
    EXPECT_EQ(device->getPropertyValueJson("Mode"), "1");

    const auto types = daq::TypeManager();
    types.addType(daq::StructType(
        "Span", daq::List<daq::IString>({"low", "high"}),
        daq::List<daq::IType>({daq::SimpleType(daq::ctFloat), daq::SimpleType(daq::ctFloat)})));
    auto fields = daq::Dict<daq::IString, daq::IBaseObject>();
    fields.set("low", -10.0);
    fields.set("high", 10.0);
    const auto span = daq::Struct("Span", fields, types);
    // fromDaq consumes the new reference; the struct has no plain form, so the value holds a
    // wrapper.
    const PlainValue value = fromDaq(newReference(span), runtime);
    const auto& wrapper = std::get<DaqObjectPtr>(value);
    // Compared again after two serializations, to show that neither leaves a reference on the
    // object.
    const int before = referenceCount(wrapper->handle());
    EXPECT_EQ(wrapper->toJsonString(), sdkJson(span));
    EXPECT_NE(wrapper->toJsonString()->indexOf("\"Span\""), -1);
    EXPECT_EQ(referenceCount(wrapper->handle()), before);

    void* list = toDaq(PlainList{1, "a", PlainMap{{"k", 2.5}}}, runtime);
    EXPECT_EQ(daqObjectToJsonString(list, runtime),
              sdkJson(daq::BaseObjectPtr::borrow(static_cast<daq::IBaseObject*>(list))));
    // Making the text does not consume the handle, so the reference from toDaq is still ours to
    // release.
    daqBaseObject_releaseRef(list);
}

TEST_F(JsonText, NoTextIsNullAndReleasesWhatItMade)
{
    const auto device = fromHandle<Device>(root, runtime, false);
    // Counted after the device wrapper exists, so that only the two reads below can change the
    // number.
    const auto objects = testTree_objectCount();
    EXPECT_EQ(device->getPropertyValueJson("NoSuchProperty"), std::nullopt);
    EXPECT_EQ(device->getPropertyValueJson("Add"), std::nullopt); // a function has no JSON form
    EXPECT_EQ(testTree_objectCount(), objects);

    const auto handler =
        daq::EventHandler([](const daq::BaseObjectPtr&, const daq::EventArgsPtr&) {});
    EXPECT_EQ(daqObjectToJsonString(handler.getObject(), runtime), std::nullopt);
    EXPECT_EQ(daqObjectToJsonString(nullptr, runtime), std::nullopt);

    device->dispose();
    EXPECT_THROW(device->toJsonString(), StateError);
    EXPECT_THROW(device->getPropertyValueJson("Gain"), StateError);
}

} // namespace
} // namespace opendaq::testing
