/*
 * Turns openDAQ objects and property attributes into JSON text through the library's own
 * serializer. daqObjectToJsonString creates a serializer for each call, and writeJson asks the
 * object for its serializable interface, runs the serializer and reads the output text. The
 * property methods share jsonOfGetter, which fetches one object from a getter, passes it to
 * daqObjectToJsonString and releases it afterwards. Failing result codes and null objects give an
 * empty optional along this path, so a caller cannot tell one cause from another.
 */
#include "quorvanem/opendaq/json_text.h"

#include "quorvanem/opendaq/values.h"
#include "quorvanem/opendaq/wrappers.h"
#include "reference.h"

#include <exception>

namespace opendaq {

using detail::Reference;

namespace {

std::optional<QString> writeJson(void* object, daqSerializer* serializer, const OpenDaqPtr& runtime)
{
    auto& bindings = runtime->bindings();
    void* serializable = nullptr;
    // An object without the serializable interface is no error here; it simply has no text.
    if (daqFailed(bindings.daqBaseObject_queryInterface(object, bindings.DAQ_SERIALIZABLE_INTF_ID(),
                                                        &serializable)))
        return std::nullopt;
    // Declared outside the block so the result code survives the release of view, which happens
    // before the code is tested.
    daqErrCode code = 0;
    {
        // Our bindings answer a view object that keeps the object alive: let it go at once.
        const Reference view(*runtime, serializable);
        code = bindings.daqSerializable_serialize(static_cast<daqSerializable*>(serializable),
                                                  serializer);
    }
    if (daqFailed(code))
        return std::nullopt;
    daqString* output = nullptr;
    const auto outputCode = bindings.daqSerializer_getOutput(serializer, &output);
    if (daqFailed(outputCode)) {
        // A failed call may still have written a string; the Reference releases it on the way out.
        const Reference stray(*runtime, output);
        return std::nullopt;
    }
    return readOwnedDaqString(output, runtime);
}

// The text of what getter writes into its cell, which it owns: a failed getter or an empty cell
// gives null.
template <typename Getter>
std::optional<QString> jsonOfGetter(const OpenDaqPtr& runtime, Getter&& getter)
{
    void* value = nullptr;
    const auto code = getter(&value);
    // Takes ownership before the code is tested, so a value written by a failing getter is
    // released as well. It also keeps value alive while daqObjectToJsonString uses it.
    const Reference owned(*runtime, value);
    if (daqFailed(code) || value == nullptr)
        return std::nullopt;
    return daqObjectToJsonString(value, runtime);
}

} // namespace

std::optional<QString> daqObjectToJsonString(void* object, const OpenDaqPtr& runtime)
{
    if (object == nullptr)
        return std::nullopt;
    auto& bindings = runtime->bindings();
    daqSerializer* serializer = nullptr;
    const auto code = bindings.daqSerializer_createJsonSerializer(&serializer, 0);
    // Held from before the failure test until after writeJson returns, since writeJson only
    // borrows the serializer.
    const Reference serializerReference(*runtime, serializer);
    if (daqFailed(code))
        return std::nullopt;
    try {
        return writeJson(object, serializer, runtime);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QString> PropertyObject::getPropertyValueJson(const QString& name) const
{
    checkAlive();
    auto& bindings = runtime()->bindings();
    // The conversion happens outside any catch, so an exception from it reaches the caller instead
    // of becoming an empty result.
    const Reference nameString(*runtime(), toDaq(name, runtime()));
    return jsonOfGetter(runtime(), [&](void** cell) {
        return bindings.daqPropertyObject_getPropertyValue(as<daqPropertyObject>(),
                                                           nameString.as<daqString>(), cell);
    });
}

std::optional<QString> Property::defaultValueJson() const
{
    checkAlive();
    auto& bindings = runtime()->bindings();
    return jsonOfGetter(runtime(), [&](void** cell) {
        return bindings.daqProperty_getDefaultValue(as<daqProperty>(), cell);
    });
}

std::optional<QString> Property::callableInfoJson() const
{
    checkAlive();
    auto& bindings = runtime()->bindings();
    return jsonOfGetter(runtime(), [&](void** cell) {
        return bindings.daqProperty_getCallableInfo(as<daqProperty>(),
                                                    reinterpret_cast<daqCallableInfo**>(cell));
    });
}

std::optional<QString> Property::selectionValuesJson() const
{
    checkAlive();
    auto& bindings = runtime()->bindings();
    return jsonOfGetter(runtime(), [&](void** cell) {
        return bindings.daqProperty_getSelectionValues(as<daqProperty>(), cell);
    });
}

std::optional<QString> Property::suggestedValuesJson() const
{
    checkAlive();
    auto& bindings = runtime()->bindings();
    return jsonOfGetter(runtime(), [&](void** cell) {
        return bindings.daqProperty_getSuggestedValues(as<daqProperty>(),
                                                       reinterpret_cast<daqList**>(cell));
    });
}

} // namespace opendaq
