/*
 * Gives the object classes frozen copies of containers, value comparison and number wrapping.
 */
#include "object_helpers.h"

#include <cmath>

namespace daq::detail {

// Null yields an empty frozen dictionary, so callers need no null check.
DictPtr<IString, IBaseObject> frozenDictCopy(IDict* source)
{
    auto copy = Dict<IString, IBaseObject>();
    if (source != nullptr) {
        const auto dict = DictPtr<IBaseObject, IBaseObject>(source);
        for (const auto& key : dict.getKeyList()) {
            const auto name = key.asPtrOrNull<IString>();
            if (!name.assigned())
                throw InvalidParameterException("Parameter names must be texts.");
            copy.set(name, dict.get(key));
        }
    }
    checkErrorInfo(copy.as<IFreezable>()->freeze());
    return copy;
}

ListPtr<IBaseObject> frozenListCopy(IList* source)
{
    auto copy = List<IBaseObject>();
    if (source != nullptr)
        for (const auto& item : ListPtr<IBaseObject>(source))
            copy.pushBack(item);
    checkErrorInfo(copy.as<IFreezable>()->freeze());
    return copy;
}

bool sameValue(const BaseObjectPtr& a, const BaseObjectPtr& b)
{
    return a.equals(b.getObject());
}

NumberPtr numberOf(double value)
{
    // The limit lies just below 2^53, so whole values under it are exact and fit Int. NaN fails
    // the first test and infinity the second, and both stay floats. 3.0 becomes the Integer 3.
    if (std::nearbyint(value) == value && std::fabs(value) < 9.0e15)
        return NumberPtr(static_cast<Int>(value));
    return NumberPtr(value);
}

} // namespace daq::detail
