#pragma once

#include <coretypes/coretypes.h>

namespace daq {

// One argument of a callable: its name and type; lists name their item type, dictionaries
// their key and item types (ctUndefined otherwise).
struct IArgumentInfo : IBaseObject
{
    DAQ_INTERFACE(IArgumentInfo, IBaseObject)
    virtual ErrCode getName(IString** name) = 0;
    virtual ErrCode getType(CoreType* type) = 0;
    virtual ErrCode getItemType(CoreType* type) = 0;
    virtual ErrCode getKeyType(CoreType* type) = 0;
};

// The signature of a function or procedure property. A const callable changes nothing, so it
// stays callable on a locked device.
struct ICallableInfo : IBaseObject
{
    DAQ_INTERFACE(ICallableInfo, IBaseObject)
    virtual ErrCode getReturnType(CoreType* type) = 0;
    virtual ErrCode getArguments(IList** arguments) = 0;
    virtual ErrCode isConst(Bool* constFlag) = 0;
};

class ArgumentInfoPtr : public ObjectPtr<IArgumentInfo>
{
public:
    using ObjectPtr<IArgumentInfo>::ObjectPtr;
    ArgumentInfoPtr(const ObjectPtr<IArgumentInfo>& other) : ObjectPtr<IArgumentInfo>(other) {}
    ArgumentInfoPtr(ObjectPtr<IArgumentInfo>&& other) noexcept
        : ObjectPtr<IArgumentInfo>(std::move(other))
    {}
    static ArgumentInfoPtr adopt(IArgumentInfo* obj)
    {
        return ArgumentInfoPtr(ObjectPtr<IArgumentInfo>::adopt(obj));
    }

    StringPtr getName() const
    {
        IString* name = nullptr;
        checkErrorInfo(object()->getName(&name));
        return StringPtr::adopt(name);
    }
    CoreType getType() const { return read(&IArgumentInfo::getType); }
    CoreType getItemType() const { return read(&IArgumentInfo::getItemType); }
    CoreType getKeyType() const { return read(&IArgumentInfo::getKeyType); }

private:
    CoreType read(ErrCode (IArgumentInfo::*getter)(CoreType*)) const
    {
        CoreType type = ctUndefined;
        checkErrorInfo((object()->*getter)(&type));
        return type;
    }
};

template <>
struct InterfaceToSmartPtr<IArgumentInfo>
{
    using SmartPtr = ArgumentInfoPtr;
};

class CallableInfoPtr : public ObjectPtr<ICallableInfo>
{
public:
    using ObjectPtr<ICallableInfo>::ObjectPtr;
    CallableInfoPtr(const ObjectPtr<ICallableInfo>& other) : ObjectPtr<ICallableInfo>(other) {}
    CallableInfoPtr(ObjectPtr<ICallableInfo>&& other) noexcept
        : ObjectPtr<ICallableInfo>(std::move(other))
    {}
    static CallableInfoPtr adopt(ICallableInfo* obj)
    {
        return CallableInfoPtr(ObjectPtr<ICallableInfo>::adopt(obj));
    }

    CoreType getReturnType() const
    {
        CoreType type = ctUndefined;
        checkErrorInfo(object()->getReturnType(&type));
        return type;
    }
    ListPtr<IArgumentInfo> getArguments() const
    {
        IList* arguments = nullptr;
        checkErrorInfo(object()->getArguments(&arguments));
        return ListPtr<IArgumentInfo>::adopt(arguments);
    }
    bool isConst() const
    {
        Bool constFlag = False;
        checkErrorInfo(object()->isConst(&constFlag));
        return constFlag != False;
    }
};

template <>
struct InterfaceToSmartPtr<ICallableInfo>
{
    using SmartPtr = CallableInfoPtr;
};

ErrCode createArgumentInfo(IArgumentInfo** obj, IString* name, CoreType type, CoreType itemType,
                           CoreType keyType);
ErrCode createCallableInfo(ICallableInfo** obj, IList* arguments, CoreType returnType,
                           Bool constFlag);

ArgumentInfoPtr ArgumentInfo(std::string_view name, CoreType type);
ArgumentInfoPtr ListArgumentInfo(std::string_view name, CoreType itemType);
ArgumentInfoPtr DictArgumentInfo(std::string_view name, CoreType keyType, CoreType itemType);

// A function's signature; arguments may be unassigned for none.
CallableInfoPtr FunctionInfo(CoreType returnType,
                             const ListPtr<IArgumentInfo>& arguments = ListPtr<IArgumentInfo>(),
                             bool isConst = false);
// A procedure's signature: no return value (ctUndefined).
CallableInfoPtr ProcedureInfo(const ListPtr<IArgumentInfo>& arguments = ListPtr<IArgumentInfo>(),
                              bool isConst = false);

} // namespace daq
