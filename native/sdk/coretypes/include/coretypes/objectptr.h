/*
 * Manages references to interface objects. Constructors, adopt and borrow decide whether a pointer
 * adds a reference, takes one over or holds none; moves carry that state along, and release gives
 * back only what is owned. Calls go through object(), which rejects an unassigned pointer, and
 * through checkErrorInfo, which turns error codes into exceptions. Casts pair queryInterface,
 * which yields a reference, with adopt, and borrowInterface, which yields none, with a plain
 * pointer or an adding constructor. Plain C++ values can be turned into value objects on the way
 * in.
 */
#pragma once

#include <coretypes/coretype.h>
#include <coretypes/error_info.h>
#include <coretypes/scalars.h>
#include <string>
#include <type_traits>
#include <utility>

namespace daq {

// Declared ahead because the default SmartPtr below names it before its definition.
template <class Intf>
class ObjectPtr;

// The smart pointer class that stands for an interface (StringPtr for IString, ...).
template <class Intf>
struct InterfaceToSmartPtr
{
    using SmartPtr = ObjectPtr<Intf>;
};

namespace detail {

// Each overload returns a reference that the caller must give back.
IBaseObject* createValueObject(bool value);
IBaseObject* createValueObject(Int value);
IBaseObject* createValueObject(Float value);
IBaseObject* createValueObject(const char* value);
IBaseObject* createValueObject(const std::string& value);
std::string objectToString(IBaseObject* object);

// Decides which C++ types convert implicitly to a pointer to Intf. bool is tested first because it
// also counts as an integral type and would otherwise fit IInteger. char is integral too, so 'a'
// becomes the integer 97. std::string_view does not fit, since its conversion to std::string is
// explicit.
template <class Intf, class V>
constexpr bool valueFits()
{
    if constexpr (std::is_same_v<V, bool>)
        return std::is_same_v<Intf, IBaseObject> || std::is_same_v<Intf, IBoolean>;
    else if constexpr (std::is_integral_v<V>)
        return std::is_same_v<Intf, IBaseObject> || std::is_same_v<Intf, IInteger> ||
               std::is_same_v<Intf, INumber>;
    else if constexpr (std::is_floating_point_v<V>)
        return std::is_same_v<Intf, IBaseObject> || std::is_same_v<Intf, IFloat> ||
               std::is_same_v<Intf, INumber>;
    else if constexpr (std::is_convertible_v<V, std::string>)
        return std::is_same_v<Intf, IBaseObject> || std::is_same_v<Intf, IString>;
    else
        return false;
}

// The casts select one overload outright; a type that is neither Int nor Float could otherwise
// convert equally well to several. Literals arrive as arrays and go through std::string, never
// through the bool overload.
template <class V>
IBaseObject* makeValue(const V& value)
{
    if constexpr (std::is_same_v<V, bool>)
        return createValueObject(value);
    else if constexpr (std::is_integral_v<V>)
        return createValueObject(static_cast<Int>(value));
    else if constexpr (std::is_floating_point_v<V>)
        return createValueObject(static_cast<Float>(value));
    else
        return createValueObject(std::string(value));
}

} // namespace detail

/*
 * An owning reference to an object seen through Intf: copies add a reference, destruction gives
 * it back. An unassigned pointer holds nothing; methods that need the object throw
 * InvalidParameterException on it. Casts query interfaces and throw NoInterfaceException.
 */
template <class Intf>
class ObjectPtr
{
public:
    using InterfaceType = Intf;

    ObjectPtr() = default;
    ObjectPtr(std::nullptr_t) {}
    // Adds a reference of its own; use adopt() to take over one already held.
    ObjectPtr(Intf* object) : m_object(object)
    {
        if (m_object != nullptr)
            m_object->addRef();
    }
    // The copy owns a reference even if other is only borrowed, so copying is the way to keep a
    // borrowed object alive.
    ObjectPtr(const ObjectPtr& other) : ObjectPtr(other.m_object) {}
    // Takes the borrowed flag along with the pointer; without it a moved borrowed pointer would
    // release a reference it never had.
    ObjectPtr(ObjectPtr&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr)),
          m_borrowed(std::exchange(other.m_borrowed, false))
    {}
    // Upcasts, e.g. from ObjectPtr<IString> to BaseObjectPtr, without a query, adding a reference.
    template <class Other>
    requires(std::is_base_of_v<Intf, Other> && !std::is_same_v<Intf, Other>)
        ObjectPtr(const ObjectPtr<Other>& other)
        : ObjectPtr(static_cast<Intf*>(other.getObject()))
    {}
    // Values become value objects, e.g. a list's pushBack(5) or dict.set("key", 1.5).
    template <class V>
    requires(detail::valueFits<Intf, std::decay_t<V>>()) ObjectPtr(const V& value)
    {
        // The object starts with one reference and a successful query adds another. The first is
        // released before the code is checked, since a throw would otherwise leak it.
        IBaseObject* object = detail::makeValue(value);
        void* intf = nullptr;
        const ErrCode code = object->queryInterface(Intf::Id, &intf);
        object->releaseRef();
        checkErrorInfo(code);
        m_object = static_cast<Intf*>(intf);
    }

    ~ObjectPtr() { release(); }

    // The new reference is taken before the old one is dropped, which matters when the old object
    // is what keeps the new one alive. Assigning to itself changes nothing, so a borrowed pointer
    // stays borrowed.
    ObjectPtr& operator=(const ObjectPtr& other)
    {
        if (this != &other) {
            ObjectPtr copy(other);
            swap(copy);
        }
        return *this;
    }
    ObjectPtr& operator=(ObjectPtr&& other) noexcept
    {
        if (this != &other) {
            release();
            m_object = std::exchange(other.m_object, nullptr);
            m_borrowed = std::exchange(other.m_borrowed, false);
        }
        return *this;
    }
    ObjectPtr& operator=(std::nullptr_t)
    {
        release();
        return *this;
    }

    // Takes over a reference the caller holds.
    static ObjectPtr adopt(Intf* object)
    {
        ObjectPtr ptr;
        ptr.m_object = object;
        return ptr;
    }
    // Wraps without a reference; the lender keeps the object alive.
    static ObjectPtr borrow(Intf* object)
    {
        ObjectPtr ptr;
        ptr.m_object = object;
        ptr.m_borrowed = true;
        return ptr;
    }

    bool assigned() const noexcept { return m_object != nullptr; }
    Intf* getObject() const noexcept { return m_object; }
    // Throws on an unassigned pointer, whereas getObject and the conversion below pass null on.
    Intf* operator->() const { return object(); }
    operator Intf*() const noexcept { return m_object; }

    // Hands the reference to the caller and leaves the pointer unassigned.
    Intf* detach() noexcept
    {
        // The caller receives a reference of its own in either case: an owned one moves out, a
        // borrowed one gets a new one first.
        Intf* object = m_object;
        if (m_borrowed && object != nullptr)
            object->addRef();
        m_object = nullptr;
        m_borrowed = false;
        return object;
    }
    // A new reference for an out parameter.
    Intf* addRefAndReturn() const
    {
        if (m_object != nullptr)
            m_object->addRef();
        return m_object;
    }
    // Clears the member before giving the reference back, so code that runs while the object is
    // destroyed finds this pointer already unassigned. Calling it twice is harmless.
    void release() noexcept
    {
        Intf* object = std::exchange(m_object, nullptr);
        if (object != nullptr && !m_borrowed)
            object->releaseRef();
        m_borrowed = false;
    }
    void swap(ObjectPtr& other) noexcept
    {
        std::swap(m_object, other.m_object);
        std::swap(m_borrowed, other.m_borrowed);
    }

    // The query's reference is adopted, so the result holds the object independently of this
    // pointer. Ptr can be named to get another wrapper class.
    template <class Target, class Ptr = typename InterfaceToSmartPtr<Target>::SmartPtr>
    Ptr asPtr() const
    {
        void* intf = nullptr;
        checkErrorInfo(object()->queryInterface(Target::Id, &intf));
        return Ptr::adopt(static_cast<Target*>(intf));
    }
    // Here the interface is borrowed, so Ptr's constructor must add the reference; adopting it
    // would release one too many. A failed query is an ordinary answer, and its error info is
    // cleared so that no later check picks it up.
    template <class Target, class Ptr = typename InterfaceToSmartPtr<Target>::SmartPtr>
    Ptr asPtrOrNull() const
    {
        if (m_object == nullptr)
            return Ptr();
        void* intf = nullptr;
        if (OPENDAQ_FAILED(m_object->borrowInterface(Target::Id, &intf))) {
            clearErrorInfo();
            return Ptr();
        }
        return Ptr(static_cast<Target*>(intf));
    }
    // The object seen through Target, borrowed: valid while this pointer holds it.
    template <class Target>
    Target* as() const
    {
        void* intf = nullptr;
        checkErrorInfo(object()->borrowInterface(Target::Id, &intf));
        return static_cast<Target*>(intf);
    }
    // False for an unassigned pointer, without an exception.
    template <class Target>
    bool supportsInterface() const
    {
        void* intf = nullptr;
        if (m_object == nullptr)
            return false;
        if (OPENDAQ_FAILED(m_object->borrowInterface(Target::Id, &intf))) {
            clearErrorInfo();
            return false;
        }
        return true;
    }

    // An unassigned pointer or an object without ICoreType counts as ctObject; only a failure of
    // the getter itself throws.
    CoreType getCoreType() const
    {
        void* intf = nullptr;
        if (m_object == nullptr ||
            OPENDAQ_FAILED(m_object->borrowInterface(ICoreType::Id, &intf))) {
            clearErrorInfo();
            return ctObject;
        }
        CoreType type = ctUndefined;
        checkErrorInfo(static_cast<ICoreType*>(intf)->getCoreType(&type));
        return type;
    }

    std::string toString() const { return detail::objectToString(object()); }
    SizeT getHashCode() const
    {
        SizeT hash = 0;
        checkErrorInfo(object()->getHashCode(&hash));
        return hash;
    }
    // Value equality through equals; two unassigned pointers are equal.
    bool equals(const IBaseObject* other) const
    {
        if (m_object == nullptr || other == nullptr)
            return m_object == nullptr && other == nullptr;
        Bool equal = False;
        checkErrorInfo(m_object->equals(const_cast<IBaseObject*>(other), &equal));
        return equal != False;
    }
    template <class Other>
    bool operator==(const ObjectPtr<Other>& other) const
    {
        return equals(other.getObject());
    }
    bool operator==(std::nullptr_t) const noexcept { return m_object == nullptr; }

    // Conversions through IConvertible, e.g. a string "12" to 12.
    bool toBool() const { return convert<Bool>(&IConvertible::toBool) != False; }
    explicit operator Int() const { return convert<Int>(&IConvertible::toInt); }
    explicit operator Float() const { return convert<Float>(&IConvertible::toFloat); }
    explicit operator std::string() const { return toString(); }

    void dispose() const { checkErrorInfo(object()->dispose()); }

protected:
    Intf* object() const
    {
        if (m_object == nullptr)
            throw InvalidParameterException("Object is not assigned.");
        return m_object;
    }

    // The borrowed IConvertible pointer stays valid during the call because this pointer holds the
    // object.
    template <class V>
    V convert(ErrCode (IConvertible::*method)(V*)) const
    {
        auto* convertible = as<IConvertible>();
        V value{};
        checkErrorInfo((convertible->*method)(&value));
        return value;
    }

    Intf* m_object = nullptr;
    // True when m_object is held without a reference; release and detach depend on it.
    bool m_borrowed = false;
};

using BaseObjectPtr = ObjectPtr<IBaseObject>;

// Takes over a reference to object and gives it as Intf's smart pointer (null stays null).
template <class Intf, class Ptr = typename InterfaceToSmartPtr<Intf>::SmartPtr>
Ptr adoptAs(IBaseObject* object)
{
    // Only other interfaces need a query; the base interface takes the reference over directly.
    if constexpr (std::is_same_v<Intf, IBaseObject>) {
        return Ptr::adopt(object);
    } else {
        // base owns the incoming reference from here on, so it is given back both after a
        // successful cast, whose result has its own, and when asPtr throws.
        auto base = BaseObjectPtr::adopt(object);
        if (!base.assigned())
            return Ptr();
        return base.template asPtr<Intf, Ptr>();
    }
}

} // namespace daq
