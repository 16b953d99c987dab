/*
 * Lets C++ callables serve as IFunction and IProcedure objects, and lets such objects be called
 * like C++ functions. On the calling side, packArguments folds the arguments into a single object;
 * on the implementing side, invokeSpread unfolds it again according to the handler's arity, so the
 * two must agree on the format. Exceptions from a handler become error codes at the interface and
 * are thrown again by the calling smart pointer. For example, f(a, b) travels as a list of two
 * items and reaches the handler as two parameters.
 */
#pragma once

#include <array>
#include <coretypes/function.h>
#include <coretypes/implementation.h>
#include <coretypes/list_ptr.h>
#include <tuple>
#include <utility>

namespace daq {

namespace detail {

// How many BaseObjectPtr arguments a handler takes.
template <class F>
constexpr int arityOf()
{
    // Tried from the fewest arguments up, and the first match wins: a handler with default
    // arguments or a generic parameter pack counts as taking none. F& is tested because the stored
    // handler is called as an lvalue.
    if constexpr (std::is_invocable_v<F&>)
        return 0;
    else if constexpr (std::is_invocable_v<F&, BaseObjectPtr>)
        return 1;
    else if constexpr (std::is_invocable_v<F&, BaseObjectPtr, BaseObjectPtr>)
        return 2;
    else if constexpr (std::is_invocable_v<F&, BaseObjectPtr, BaseObjectPtr, BaseObjectPtr>)
        return 3;
    else if constexpr (std::is_invocable_v<F&, BaseObjectPtr, BaseObjectPtr, BaseObjectPtr,
                                           BaseObjectPtr>)
        return 4;
    else if constexpr (std::is_invocable_v<F&, BaseObjectPtr, BaseObjectPtr, BaseObjectPtr,
                                           BaseObjectPtr, BaseObjectPtr>)
        return 5;
    else
        return -1;
}

// The arguments of a call, spread over the handler's parameters.
template <int Arity, class F, size_t... Is>
decltype(auto) invokeSpread(F& handler, IBaseObject* params, std::index_sequence<Is...>)
{
    if constexpr (Arity == 0) {
        // Arguments are rejected, not ignored, so a call with the wrong number fails visibly.
        if (params != nullptr)
            throw InvalidParameterException("The callable takes no arguments.");
        return handler();
    } else if constexpr (Arity == 1) {
        // The object is passed on unopened: a list arrives as one list, and null as an unassigned
        // pointer.
        return handler(BaseObjectPtr(params));
    } else {
        const auto list = BaseObjectPtr(params).asPtrOrNull<IList>();
        // The count must match exactly. With Arity 3, a list of three items gives handler(item 0,
        // item 1, item 2), while two or four items throw.
        if (!list.assigned() || list.getCount() != static_cast<SizeT>(Arity))
            throw InvalidParameterException("The callable takes " + std::to_string(Arity) +
                                            " arguments, given as a list.");
        return handler(list.getItemAt(Is)...);
    }
}

template <class F>
decltype(auto) invokeHandler(F& handler, IBaseObject* params)
{
    constexpr int arity = arityOf<F>();
    // arityOf answers -1 for an unsuitable handler, which stops the build here with a readable
    // message.
    static_assert(arity >= 0, "A handler takes zero to five BaseObjectPtr arguments");
    // The indices are needed only for two or more arguments; for zero or one the sequence is
    // empty.
    return invokeSpread<arity>(handler, params,
                               std::make_index_sequence<(arity > 1 ? arity : 0)>());
}

template <class F>
class FunctionImpl final : public ImplementationOf<IFunction, ICoreType>
{
public:
    explicit FunctionImpl(F handler) : m_handler(std::move(handler)) {}

    ErrCode call(IBaseObject* params, IBaseObject** result) override
    {
        // Checked before the handler runs, so a call that cannot deliver its result has no side
        // effects.
        OPENDAQ_PARAM_NOT_NULL(result);
        return daqTry([&] {
            using Result = decltype(invokeHandler(m_handler, params));
            // A void handler has no value to convert, so it needs its own branch, decided at
            // compile time.
            if constexpr (std::is_void_v<Result>) {
                invokeHandler(m_handler, params);
                *result = nullptr;
            } else {
                // The result is held by a smart pointer until detach passes its reference to the
                // caller. If the handler throws, *result is left untouched.
                BaseObjectPtr value = invokeHandler(m_handler, params);
                *result = value.detach();
            }
        });
    }
    ErrCode getCoreType(CoreType* coreType) override
    {
        OPENDAQ_PARAM_NOT_NULL(coreType);
        *coreType = ctFunc;
        return OPENDAQ_SUCCESS;
    }

private:
    // Not const, so a mutable lambda keeps its state from one call to the next. Calls are not
    // serialised here; a handler with state that is used from several threads needs its own
    // locking.
    F m_handler;
};

template <class F>
class ProcedureImpl final : public ImplementationOf<IProcedure, ICoreType>
{
public:
    explicit ProcedureImpl(F handler) : m_handler(std::move(handler)) {}

    ErrCode dispatch(IBaseObject* params) override
    {
        // The lambda returns nothing, so a value returned by the handler is dropped and is not
        // mistaken for an error code.
        return daqTry([&] { invokeHandler(m_handler, params); });
    }
    ErrCode getCoreType(CoreType* coreType) override
    {
        OPENDAQ_PARAM_NOT_NULL(coreType);
        *coreType = ctProc;
        return OPENDAQ_SUCCESS;
    }

private:
    F m_handler;
};

// Packs call arguments as a callable receives them.
template <class... Args>
BaseObjectPtr packArguments(const Args&... args)
{
    if constexpr (sizeof...(Args) == 0) {
        return BaseObjectPtr();
    } else if constexpr (sizeof...(Args) == 1) {
        // A single list is not wrapped in another one, so passing a list of two items looks the
        // same to the callable as passing two arguments.
        return BaseObjectPtr(args...);
    } else {
        // The comma fold below appends from left to right, which keeps the arguments in call
        // order.
        auto list = List<IBaseObject>();
        (list.pushBack(BaseObjectPtr(args)), ...);
        return list;
    }
}

} // namespace detail

class FunctionPtr : public ObjectPtr<IFunction>
{
public:
    using ObjectPtr<IFunction>::ObjectPtr;
    FunctionPtr(const ObjectPtr<IFunction>& other) : ObjectPtr<IFunction>(other) {}
    FunctionPtr(ObjectPtr<IFunction>&& other) noexcept : ObjectPtr<IFunction>(std::move(other)) {}
    static FunctionPtr adopt(IFunction* obj)
    {
        return FunctionPtr(ObjectPtr<IFunction>::adopt(obj));
    }

    // f(), f(a) or f(a, b, c): the arguments go as null, the value, or a list.
    template <class... Args>
    BaseObjectPtr operator()(const Args&... args) const
    {
        // Kept in a local because the callee only borrows the arguments; they have to live until
        // the call returns.
        const auto params = detail::packArguments(args...);
        IBaseObject* result = nullptr;
        // Throws when the handler failed, before the result is adopted.
        checkErrorInfo(object()->call(params, &result));
        return BaseObjectPtr::adopt(result);
    }
};

template <>
struct InterfaceToSmartPtr<IFunction>
{
    using SmartPtr = FunctionPtr;
};

class ProcedurePtr : public ObjectPtr<IProcedure>
{
public:
    using ObjectPtr<IProcedure>::ObjectPtr;
    ProcedurePtr(const ObjectPtr<IProcedure>& other) : ObjectPtr<IProcedure>(other) {}
    ProcedurePtr(ObjectPtr<IProcedure>&& other) noexcept : ObjectPtr<IProcedure>(std::move(other))
    {}
    static ProcedurePtr adopt(IProcedure* obj)
    {
        return ProcedurePtr(ObjectPtr<IProcedure>::adopt(obj));
    }

    template <class... Args>
    void operator()(const Args&... args) const
    {
        const auto params = detail::packArguments(args...);
        checkErrorInfo(object()->dispatch(params));
    }
};

template <>
struct InterfaceToSmartPtr<IProcedure>
{
    using SmartPtr = ProcedurePtr;
};

// A function from a handler taking zero to five BaseObjectPtr arguments and returning a value
// (or nothing, for a null result). Exceptions become error codes with their message.
template <class F>
FunctionPtr Function(F handler)
{
    // The handler is moved into the object, so anything it captured by reference must outlive the
    // last reference to the function.
    return FunctionPtr::adopt(createObject<IFunction, detail::FunctionImpl<F>>(std::move(handler)));
}

template <class F>
ProcedurePtr Procedure(F handler)
{
    return ProcedurePtr::adopt(
        createObject<IProcedure, detail::ProcedureImpl<F>>(std::move(handler)));
}

} // namespace daq
