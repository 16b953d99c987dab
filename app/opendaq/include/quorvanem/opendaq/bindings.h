/*
 * Lets the program call openDAQ's C interface without linking to its symbols. Each member of the
 * table is a slot that knows its symbol's name and shares the table's library handle; the first
 * call looks the address up, later calls reuse it. Function slots take their signature from the C
 * header, so calls are type-checked at compile time, while a symbol's presence in the library
 * shows only when it is used. The table passes raw result codes through, so checking them and
 * releasing references is left to the callers.
 */
#pragma once

// The table of openDAQ's C functions and interface ids, each bound by name on its first use: a
// symbol the library lacks disables only the operations that need it.

#include "quorvanem/opendaq/library.h"

// The C headers name parameters "signals", which Qt's keyword macro would rewrite.
#pragma push_macro("signals")
#undef signals
#include <copendaq.h>
#pragma pop_macro("signals")

namespace opendaq {

namespace detail {

// One symbol of the library: its address, looked up at the first use and kept once found.
class SymbolSlot
{
public:
    // Keeps a reference to the handle and the bare name pointer, copying neither, so both must
    // outlive the slot. Nothing is looked up here. The macros below satisfy this with the table's
    // own handle and a string literal.
    SymbolSlot(const LibraryHandle& library, const char* name) : m_library(library), m_name(name) {}
    SymbolSlot(const SymbolSlot&) = delete;
    SymbolSlot& operator=(const SymbolSlot&) = delete;

    const char* name() const { return m_name; }
    // Tells whether a lookup has already succeeded, not whether the library has the symbol: it is
    // false for a slot that has not been used yet.
    bool resolved() const { return m_address != nullptr; }
    // The address; std::invalid_argument naming the symbol when the library has none (the slot
    // stays empty, so the next use looks again).
    void* address();

private:
    // A reference into the owning table, which is why neither the slots nor the table can be
    // copied: a copied slot would still point to the handle of the first table.
    const LibraryHandle& m_library;
    const char* m_name;
    // Null means both "not looked up yet" and "looked up but not found"; the two need no
    // distinction, since either way the next use has to look.
    void* m_address = nullptr;
};

// Declared but never defined, so that only the function-pointer form below can be instantiated;
// any other type is a compile error.
template <typename Function>
class BoundFunction;

// A C function called with its own signature.
template <typename Result, typename... Args>
class BoundFunction<Result (*)(Args...)> : public SymbolSlot
{
public:
    using SymbolSlot::SymbolSlot;

    // Takes the arguments exactly as the C function declares them, so the usual conversions and
    // type errors apply at the call. The result is returned as it comes; a failure code raises no
    // exception here. An exception can come from the lookup, before the C function has been
    // entered.
    Result operator()(Args... args)
    {
        // The typed pointer is stored only after address() has returned. If that throws, the
        // pointer stays null and the next call tries again; once it is set, a call costs one null
        // test and an indirect call.
        if (m_function == nullptr)
            m_function = reinterpret_cast<Result (*)(Args...)>(address());
        return m_function(args...);
    }

private:
    Result (*m_function)(Args...) = nullptr;
};

// An interface-id data symbol; its 16 bytes are read at every use.
class BoundInterfaceId : public SymbolSlot
{
public:
    using SymbolSlot::SymbolSlot;

    // The symbol is a variable, not a function, so its address is dereferenced instead of called.
    // The caller receives a copy of the id and can keep it independently of the slot.
    daqIntfID operator()() { return *static_cast<const daqIntfID*>(address()); }
};

} // namespace detail

// Declares a member with the same name as the C function. For daqList_getCount it makes a
// BoundFunction with the type of &::daqList_getCount, built from m_library and the text
// "daqList_getCount". The leading :: is needed to reach the global function instead of the member
// being declared. decltype does not evaluate its operand, so the header's declaration is used
// without a link-time dependency. A name missing from the header fails to compile.
#define QUORVANEM_DAQ_FUNCTION(name)                                                               \
    detail::BoundFunction<decltype(&::name)> name{m_library, #name};
// Unlike the function macro, this one never refers to the header's declaration: the name is used
// just as member name and text. A misspelt id therefore compiles and shows up only at its first
// use, as a failed lookup.
#define QUORVANEM_DAQ_INTERFACE_ID(name) detail::BoundInterfaceId name{m_library, #name};

// Members carry the C names: bindings.daqList_getCount(list, &count) returns the raw result
// code (the reference-count functions their new count); bindings.DAQ_LIST_INTF_ID() the id.
class OpenDaqBindings
{
public:
    // Takes over the handle and looks up nothing, so a table can be built even for a library that
    // lacks some of the symbols. The slots are set up by the initialisers in their own
    // declarations.
    explicit OpenDaqBindings(LibraryHandle library) : m_library(std::move(library)) {}
    OpenDaqBindings(const OpenDaqBindings&) = delete;
    OpenDaqBindings& operator=(const OpenDaqBindings&) = delete;

private:
    // Has to stay above the slots, which explains the separate private section: members are
    // constructed in declaration order and destroyed in reverse, so the handle exists before the
    // first slot refers to it and goes after the last one.
    LibraryHandle m_library;

public:
    // Supporting another C function takes one more line in this list. The order of the lines has
    // no effect on lookups, because each slot resolves by itself: if daqDict_set were absent,
    // calling it would throw while daqDict_createDict went on working.
    QUORVANEM_DAQ_FUNCTION(daqBaseObject_addRef)
    QUORVANEM_DAQ_FUNCTION(daqBaseObject_releaseRef)
    QUORVANEM_DAQ_FUNCTION(daqBaseObject_queryInterface)

    QUORVANEM_DAQ_FUNCTION(daqString_createString)
    QUORVANEM_DAQ_FUNCTION(daqString_getCharPtr)

    QUORVANEM_DAQ_FUNCTION(daqBoolean_createBoolean)
    QUORVANEM_DAQ_FUNCTION(daqBoolean_getValue)
    QUORVANEM_DAQ_FUNCTION(daqInteger_createInteger)
    QUORVANEM_DAQ_FUNCTION(daqInteger_getValue)
    QUORVANEM_DAQ_FUNCTION(daqFloatObject_createFloat)
    QUORVANEM_DAQ_FUNCTION(daqFloatObject_getValue)
    QUORVANEM_DAQ_FUNCTION(daqRatio_createRatio)
    QUORVANEM_DAQ_FUNCTION(daqRatio_getNumerator)
    QUORVANEM_DAQ_FUNCTION(daqRatio_getDenominator)
    QUORVANEM_DAQ_FUNCTION(daqComplexNumber_getReal)
    QUORVANEM_DAQ_FUNCTION(daqComplexNumber_getImaginary)
    QUORVANEM_DAQ_FUNCTION(daqCoreType_getCoreType)

    QUORVANEM_DAQ_FUNCTION(daqList_createList)
    QUORVANEM_DAQ_FUNCTION(daqList_getCount)
    QUORVANEM_DAQ_FUNCTION(daqList_getItemAt)
    QUORVANEM_DAQ_FUNCTION(daqList_pushBack)
    QUORVANEM_DAQ_FUNCTION(daqDict_createDict)
    QUORVANEM_DAQ_FUNCTION(daqDict_set)
    QUORVANEM_DAQ_FUNCTION(daqDict_getKeyList)
    QUORVANEM_DAQ_FUNCTION(daqDict_getValueList)

    QUORVANEM_DAQ_FUNCTION(daqEnumeration_getValue)
    QUORVANEM_DAQ_FUNCTION(daqEnumeration_getEnumerationType)
    QUORVANEM_DAQ_FUNCTION(daqEnumerationType_getAsDictionary)
    QUORVANEM_DAQ_FUNCTION(daqType_getName)

    QUORVANEM_DAQ_FUNCTION(daqEventHandler_createEventHandler)
    QUORVANEM_DAQ_FUNCTION(daqEvent_addHandler)
    QUORVANEM_DAQ_FUNCTION(daqEvent_removeHandler)
    QUORVANEM_DAQ_FUNCTION(daqContext_getOnCoreEvent)

    QUORVANEM_DAQ_FUNCTION(daqEventArgs_getEventId)
    QUORVANEM_DAQ_FUNCTION(daqEventArgs_getEventName)
    QUORVANEM_DAQ_FUNCTION(daqCoreEventArgs_getParameters)

    QUORVANEM_DAQ_FUNCTION(daqPropertyValueEventArgs_getProperty)
    QUORVANEM_DAQ_FUNCTION(daqPropertyValueEventArgs_getValue)
    QUORVANEM_DAQ_FUNCTION(daqPropertyValueEventArgs_getOldValue)
    QUORVANEM_DAQ_FUNCTION(daqPropertyValueEventArgs_getPropertyEventType)
    QUORVANEM_DAQ_FUNCTION(daqPropertyValueEventArgs_getIsUpdating)

    // Always called with the pretty-print flag 0.
    QUORVANEM_DAQ_FUNCTION(daqSerializer_createJsonSerializer)
    QUORVANEM_DAQ_FUNCTION(daqSerializable_serialize)
    QUORVANEM_DAQ_FUNCTION(daqSerializer_getOutput)

    QUORVANEM_DAQ_FUNCTION(daqPropertyObject_getPropertyValue)
    QUORVANEM_DAQ_FUNCTION(daqPropertyObject_getProperty)
    QUORVANEM_DAQ_FUNCTION(daqPropertyObject_getVisibleProperties)
    QUORVANEM_DAQ_FUNCTION(daqPropertyObject_getOnPropertyValueWrite)

    QUORVANEM_DAQ_FUNCTION(daqProperty_getName)
    QUORVANEM_DAQ_FUNCTION(daqProperty_getValueType)
    QUORVANEM_DAQ_FUNCTION(daqProperty_getKeyType)
    QUORVANEM_DAQ_FUNCTION(daqProperty_getItemType)
    QUORVANEM_DAQ_FUNCTION(daqProperty_getPropertyType)
    QUORVANEM_DAQ_FUNCTION(daqProperty_getReadOnly)
    QUORVANEM_DAQ_FUNCTION(daqProperty_getUnit)
    QUORVANEM_DAQ_FUNCTION(daqProperty_getMinValue)
    QUORVANEM_DAQ_FUNCTION(daqProperty_getMaxValue)
    QUORVANEM_DAQ_FUNCTION(daqProperty_getDefaultValue)
    QUORVANEM_DAQ_FUNCTION(daqProperty_getSelectionValues)
    QUORVANEM_DAQ_FUNCTION(daqProperty_getSuggestedValues)
    QUORVANEM_DAQ_FUNCTION(daqProperty_getCallableInfo)

    QUORVANEM_DAQ_FUNCTION(daqUnit_getId)
    QUORVANEM_DAQ_FUNCTION(daqUnit_getSymbol)
    QUORVANEM_DAQ_FUNCTION(daqUnit_getName)
    QUORVANEM_DAQ_FUNCTION(daqUnit_getQuantity)

    QUORVANEM_DAQ_FUNCTION(daqCallableInfo_getReturnType)
    QUORVANEM_DAQ_FUNCTION(daqCallableInfo_getArguments)
    QUORVANEM_DAQ_FUNCTION(daqCallableInfo_isConst)
    QUORVANEM_DAQ_FUNCTION(daqArgumentInfo_getName)
    QUORVANEM_DAQ_FUNCTION(daqArgumentInfo_getType)
    QUORVANEM_DAQ_FUNCTION(daqArgumentInfo_getItemType)
    QUORVANEM_DAQ_FUNCTION(daqArgumentInfo_getKeyType)

    QUORVANEM_DAQ_FUNCTION(daqFunction_call)
    QUORVANEM_DAQ_FUNCTION(daqProcedure_dispatch)

    QUORVANEM_DAQ_FUNCTION(daqComponent_getLocalId)
    QUORVANEM_DAQ_FUNCTION(daqComponent_getGlobalId)
    QUORVANEM_DAQ_FUNCTION(daqComponent_getName)
    QUORVANEM_DAQ_FUNCTION(daqComponent_getDescription)
    QUORVANEM_DAQ_FUNCTION(daqComponent_getActive)
    QUORVANEM_DAQ_FUNCTION(daqComponent_getVisible)
    QUORVANEM_DAQ_FUNCTION(daqComponent_getParent)
    QUORVANEM_DAQ_FUNCTION(daqComponent_getContext)
    QUORVANEM_DAQ_FUNCTION(daqComponent_getTags)
    QUORVANEM_DAQ_FUNCTION(daqComponent_getStatusContainer)
    QUORVANEM_DAQ_FUNCTION(daqComponent_getOperationMode)
    QUORVANEM_DAQ_FUNCTION(daqComponent_findComponent)

    QUORVANEM_DAQ_FUNCTION(daqComponentStatusContainer_getStatuses)
    QUORVANEM_DAQ_FUNCTION(daqComponentStatusContainer_getStatusMessage)

    QUORVANEM_DAQ_FUNCTION(daqFolder_getItems)
    QUORVANEM_DAQ_FUNCTION(daqTags_getList)

    QUORVANEM_DAQ_FUNCTION(daqDevice_getInfo)
    QUORVANEM_DAQ_FUNCTION(daqDevice_getCustomComponents)
    QUORVANEM_DAQ_FUNCTION(daqDevice_getChannels)
    QUORVANEM_DAQ_FUNCTION(daqDevice_getDevices)
    QUORVANEM_DAQ_FUNCTION(daqDevice_getFunctionBlocks)
    QUORVANEM_DAQ_FUNCTION(daqDevice_getAvailableDeviceTypes)
    QUORVANEM_DAQ_FUNCTION(daqDevice_getAvailableFunctionBlockTypes)
    QUORVANEM_DAQ_FUNCTION(daqDevice_getSyncComponent)
    QUORVANEM_DAQ_FUNCTION(daqDevice_setOperationModeRecursive)
    QUORVANEM_DAQ_FUNCTION(daqDeviceInfo_getManufacturer)

    QUORVANEM_DAQ_FUNCTION(daqInstance_getRootDevice)

    QUORVANEM_DAQ_FUNCTION(daqFunctionBlock_getInputPorts)
    QUORVANEM_DAQ_FUNCTION(daqFunctionBlock_getSignals)
    QUORVANEM_DAQ_FUNCTION(daqFunctionBlock_getFunctionBlocks)

    QUORVANEM_DAQ_FUNCTION(daqInputPort_getSignal)
    QUORVANEM_DAQ_FUNCTION(daqSignal_getPublic)
    QUORVANEM_DAQ_FUNCTION(daqSignal_getDescriptor)
    QUORVANEM_DAQ_FUNCTION(daqSignal_getDomainSignal)

    // Value readers.
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_BOOLEAN_INTF_ID)
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_INTEGER_INTF_ID)
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_FLOAT_OBJECT_INTF_ID)
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_STRING_INTF_ID)
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_RATIO_INTF_ID)
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_COMPLEX_NUMBER_INTF_ID)
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_LIST_INTF_ID)
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_DICT_INTF_ID)
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_CORE_TYPE_INTF_ID)
    // JSON texts.
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_SERIALIZABLE_INTF_ID)
    // Event decoding.
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_EVENT_ARGS_INTF_ID)
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_CORE_EVENT_ARGS_INTF_ID)
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_PROPERTY_VALUE_EVENT_ARGS_INTF_ID)
    // The cast registry.
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_PROPERTY_OBJECT_INTF_ID)
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_COMPONENT_INTF_ID)
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_FOLDER_INTF_ID)
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_DEVICE_INTF_ID)
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_SIGNAL_INTF_ID)
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_SIGNAL_CONFIG_INTF_ID)
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_PACKET_INTF_ID)
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_DATA_PACKET_INTF_ID)
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_FUNCTION_BLOCK_INTF_ID)
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_CHANNEL_INTF_ID)
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_INPUT_PORT_INTF_ID)
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_INSTANCE_INTF_ID)
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_FUNCTION_INTF_ID)
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_PROCEDURE_INTF_ID)
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_ENUMERATION_INTF_ID)
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_ENUMERATION_TYPE_INTF_ID)
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_STRUCT_INTF_ID)
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_STRUCT_TYPE_INTF_ID)
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_STRUCT_BUILDER_INTF_ID)
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_TYPE_INTF_ID)
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_TYPE_MANAGER_INTF_ID)
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_COMPONENT_STATUS_CONTAINER_INTF_ID)
    // The engine's sync-component test.
    QUORVANEM_DAQ_INTERFACE_ID(DAQ_SYNC_COMPONENT_INTF_ID)
};

#undef QUORVANEM_DAQ_FUNCTION
#undef QUORVANEM_DAQ_INTERFACE_ID

} // namespace opendaq
