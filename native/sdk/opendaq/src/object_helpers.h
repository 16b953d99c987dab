#pragma once

#include <coretypes/coretypes.h>

namespace daq::detail {

// Hands a new reference of value to an out parameter.
template <class Ptr, class Intf>
ErrCode giveOut(const Ptr& value, Intf** target)
{
    OPENDAQ_PARAM_NOT_NULL(target);
    *target = value.addRefAndReturn();
    return OPENDAQ_SUCCESS;
}

// A frozen copy, so that an immutable object cannot be changed through a list or dictionary
// the caller still holds or receives.
DictPtr<IString, IBaseObject> frozenDictCopy(IDict* source);
ListPtr<IBaseObject> frozenListCopy(IList* source);

// Value equality where both null counts as equal.
bool sameValue(const BaseObjectPtr& a, const BaseObjectPtr& b);

// A number as an object of the narrowest fitting kind: Integer when it is integral.
NumberPtr numberOf(double value);

} // namespace daq::detail
