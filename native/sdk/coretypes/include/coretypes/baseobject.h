#pragma once

#include <coretypes/common.h>
#include <coretypes/errors.h>
#include <coretypes/intfid.h>

// Declares an interface's id and its base, so that queries can walk the chain.
#define DAQ_INTERFACE(Name, BaseInterface)                                                         \
    using Base = BaseInterface;                                                                    \
    static constexpr ::daq::IntfID Id = ::daq::IntfID::fromName(#Name);                            \
    static constexpr const char* InterfaceName = #Name;

namespace daq {

struct IString;

/*
 * The root of every object. Objects are reference counted: a reference written into an out
 * parameter belongs to the caller, who gives it back with releaseRef; arguments are borrowed for
 * the call. addRef and releaseRef are thread-safe. Every method returns an error code (bit 31 set
 * on failure) and leaves the failure's text in the calling thread's error info.
 */
struct IBaseObject
{
    using Base = void;
    static constexpr IntfID Id = IntfID::fromName("IBaseObject");
    static constexpr const char* InterfaceName = "IBaseObject";

    // A new reference to the object seen through the interface id; OPENDAQ_ERR_NOINTERFACE when
    // the object does not implement it.
    virtual ErrCode queryInterface(const IntfID& id, void** intf) = 0;
    // As queryInterface, without adding a reference.
    virtual ErrCode borrowInterface(const IntfID& id, void** intf) const = 0;
    virtual int addRef() = 0;
    virtual int releaseRef() = 0;
    // Drops the references the object holds to others, breaking cycles; idempotent.
    virtual ErrCode dispose() = 0;
    virtual ErrCode getHashCode(SizeT* hashCode) = 0;
    virtual ErrCode equals(IBaseObject* other, Bool* equal) const = 0;
    // The object as text, a new string.
    virtual ErrCode toString(IString** str) = 0;

protected:
    ~IBaseObject() = default;
};

} // namespace daq
