/*
 * Describes the signature of a callable: its return type, whether it is const, and its arguments
 * with their types. Both classes get their content in the constructor and have no setters, so a
 * description can be shared once it is built. The create functions serve callers of the raw
 * interface and report errors as codes, while the shorthands at the end return wrappers and fill
 * in the types that do not apply.
 */
#include <coreobjects/callable_info.h>

namespace daq {

namespace {

class ArgumentInfoImpl final : public ImplementationOf<IArgumentInfo>
{
public:
    ArgumentInfoImpl(IString* name, CoreType type, CoreType itemType, CoreType keyType)
        : m_name(name), m_type(type), m_itemType(itemType), m_keyType(keyType)
    {
        // The name may arrive as a null pointer through createArgumentInfo, so assigned() has to
        // be tested before getLength() is called on it.
        if (!m_name.assigned() || m_name.getLength() == 0)
            throw InvalidParameterException("An argument needs a name.");
    }

    ErrCode getName(IString** name) override { return writeOut(name, m_name.addRefAndReturn()); }
    ErrCode getType(CoreType* type) override { return writeOut(type, m_type); }
    ErrCode getItemType(CoreType* type) override { return writeOut(type, m_itemType); }
    ErrCode getKeyType(CoreType* type) override { return writeOut(type, m_keyType); }
    ErrCode equals(IBaseObject* other, Bool* equal) const override
    {
        OPENDAQ_PARAM_NOT_NULL(equal);
        // The wrapper calls inside can throw, and daqTry turns that into an error code, as
        // exceptions must not leave an interface method. A null or an object of another kind
        // leaves info unassigned; the && chain then stops at once and the answer is False, not an
        // error.
        return daqTry([&] {
            const auto info = BaseObjectPtr(other).asPtrOrNull<IArgumentInfo>();
            *equal = info.assigned() && info.getName() == m_name && info.getType() == m_type &&
                             info.getItemType() == m_itemType && info.getKeyType() == m_keyType
                         ? True
                         : False;
        });
    }

protected:
    std::string toStdString() override
    {
        // Item and key types are left out, so a list of integers and a list of floats print the
        // same under one name.
        return m_name.toStdString() + ": " + coreTypeToString(m_type);
    }

private:
    StringPtr m_name;
    CoreType m_type;
    CoreType m_itemType;
    CoreType m_keyType;
};

class CallableInfoImpl final : public ImplementationOf<ICallableInfo>
{
public:
    CallableInfoImpl(IList* arguments, CoreType returnType, Bool constFlag)
        : m_arguments(List<IArgumentInfo>()), m_returnType(returnType), m_const(constFlag != False)
    {
        // Copies the entries into a list of its own, so that neither the caller's later changes
        // nor the freeze below reach across. A null list counts as no arguments.
        if (arguments != nullptr)
            for (const auto& argument : ListPtr<IArgumentInfo>(arguments))
                m_arguments.pushBack(argument);
        // getArguments hands out this very list, so without the freeze a caller could alter the
        // signature from outside.
        m_arguments.as<IFreezable>()->freeze();
    }

    ErrCode getReturnType(CoreType* type) override { return writeOut(type, m_returnType); }
    ErrCode getArguments(IList** arguments) override
    {
        return writeOut(arguments, m_arguments.addRefAndReturn());
    }
    ErrCode isConst(Bool* constFlag) override
    {
        return writeOut(constFlag, m_const ? True : False);
    }
    ErrCode equals(IBaseObject* other, Bool* equal) const override
    {
        OPENDAQ_PARAM_NOT_NULL(equal);
        // The return type, the const flag and the arguments must all agree: a function without
        // arguments that returns ctInt differs from a procedure without arguments.
        return daqTry([&] {
            const auto info = BaseObjectPtr(other).asPtrOrNull<ICallableInfo>();
            *equal = info.assigned() && info.getReturnType() == m_returnType &&
                             info.isConst() == m_const && info.getArguments().equals(m_arguments)
                         ? True
                         : False;
        });
    }

private:
    ListPtr<IArgumentInfo> m_arguments;
    CoreType m_returnType;
    bool m_const;
};

} // namespace

ErrCode createArgumentInfo(IArgumentInfo** obj, IString* name, CoreType type, CoreType itemType,
                           CoreType keyType)
{
    return createObjectChecked<IArgumentInfo, ArgumentInfoImpl>(obj, name, type, itemType, keyType);
}

ErrCode createCallableInfo(ICallableInfo** obj, IList* arguments, CoreType returnType,
                           Bool constFlag)
{
    return createObjectChecked<ICallableInfo, CallableInfoImpl>(obj, arguments, returnType,
                                                                constFlag);
}

// Leaves the item and key types undefined, even when type is ctList or ctDict; the next two
// functions fill them in.
ArgumentInfoPtr ArgumentInfo(std::string_view name, CoreType type)
{
    return ArgumentInfoPtr::adopt(createObject<IArgumentInfo, ArgumentInfoImpl>(
        String(name), type, ctUndefined, ctUndefined));
}

ArgumentInfoPtr ListArgumentInfo(std::string_view name, CoreType itemType)
{
    return ArgumentInfoPtr::adopt(
        createObject<IArgumentInfo, ArgumentInfoImpl>(String(name), ctList, itemType, ctUndefined));
}

// The key type comes first here but last in the constructor, so the two are swapped on the way:
// (name, ctString, ctInt) is passed on as item ctInt, key ctString.
ArgumentInfoPtr DictArgumentInfo(std::string_view name, CoreType keyType, CoreType itemType)
{
    return ArgumentInfoPtr::adopt(
        createObject<IArgumentInfo, ArgumentInfoImpl>(String(name), ctDict, itemType, keyType));
}

CallableInfoPtr FunctionInfo(CoreType returnType, const ListPtr<IArgumentInfo>& arguments,
                             bool isConst)
{
    return CallableInfoPtr::adopt(createObject<ICallableInfo, CallableInfoImpl>(
        arguments.getObject(), returnType, isConst ? True : False));
}

// A procedure is stored as a function whose return type is ctUndefined, and that value is what
// tells the two apart later.
CallableInfoPtr ProcedureInfo(const ListPtr<IArgumentInfo>& arguments, bool isConst)
{
    return FunctionInfo(ctUndefined, arguments, isConst);
}

} // namespace daq
