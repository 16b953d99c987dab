#pragma once

#include <coretypes/containers.h>
#include <coretypes/scalars.h>

namespace daq {

// How a signal's values come about: stored per sample (Explicit) or computed (Linear, Constant).
enum class DataRuleType : uint32_t
{
    Other = 0,
    Linear = 1,
    Constant = 2,
    Explicit = 3,
};

// A data rule and its parameters, e.g. "delta" and "start" of a linear rule. Immutable.
struct IDataRule : IBaseObject
{
    DAQ_INTERFACE(IDataRule, IBaseObject)
    virtual ErrCode getType(DataRuleType* type) = 0;
    // A frozen dictionary of parameter names to values.
    virtual ErrCode getParameters(IDict** parameters) = 0;
};

enum class DimensionRuleType : uint32_t
{
    Other = 0,
    Linear = 1,
    Logarithmic = 2,
    List = 3,
};

// How the labels of a dimension are made: linear ("delta", "start", "size"), logarithmic
// ("delta", "start", "base", "size") or an explicit "list". Immutable.
struct IDimensionRule : IBaseObject
{
    DAQ_INTERFACE(IDimensionRule, IBaseObject)
    virtual ErrCode getType(DimensionRuleType* type) = 0;
    virtual ErrCode getParameters(IDict** parameters) = 0;
};

} // namespace daq
