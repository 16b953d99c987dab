/*
 * Declares the binary interfaces of function blocks, channels and their type descriptions,
 * together with the smart pointers callers use. A wrapper method passes an out parameter to the
 * interface, turns a failing error code into an exception through checkErrorInfo, and then adopts
 * the returned reference. The block and channel pointers share one template base, so a call takes
 * the same path for both. Two factories build a block or a channel from a type, a context, a
 * parent and a local id.
 */
#pragma once

#include <opendaq/signal.h>

namespace daq {

struct IFunctionBlockType : IBaseObject
{
    DAQ_INTERFACE(IFunctionBlockType, IBaseObject)
    virtual ErrCode getId(IString** id) = 0;
    virtual ErrCode getName(IString** name) = 0;
    virtual ErrCode getDescription(IString** description) = 0;
};

// A processing block with its "Sig", "IP" and "FB" folders: output signals, input ports and
// nested function blocks.
struct IFunctionBlock : IFolder
{
    DAQ_INTERFACE(IFunctionBlock, IFolder)
    virtual ErrCode getFunctionBlockType(IFunctionBlockType** type) = 0;
    // With a null searchFilter, FunctionBlockImpl lists just the visible ports.
    virtual ErrCode getInputPorts(IList** ports, ISearchFilter* searchFilter) = 0;
    virtual ErrCode getSignals(IList** signals, ISearchFilter* searchFilter) = 0;
    // FunctionBlockImpl searches from the block itself rather than from "Sig", so signals of
    // nested blocks are found too.
    virtual ErrCode getSignalsRecursive(IList** signals, ISearchFilter* searchFilter) = 0;
    virtual ErrCode getFunctionBlocks(IList** functionBlocks, ISearchFilter* searchFilter) = 0;
    // Type id → IFunctionBlockType of the nested blocks that can be added.
    virtual ErrCode getAvailableFunctionBlockTypes(IDict** types) = 0;
    // FunctionBlockImpl refuses a null typeId and fails with a not-found error when no block is
    // made for the id. Otherwise the new block is put into "FB" before it is returned.
    virtual ErrCode addFunctionBlock(IFunctionBlock** functionBlock, IString* typeId,
                                     IPropertyObject* config) = 0;
    // FunctionBlockImpl calls its onRemoveFunctionBlock hook while the block is still in "FB",
    // then takes it out.
    virtual ErrCode removeFunctionBlock(IFunctionBlock* functionBlock) = 0;
};

struct IChannel : IFunctionBlock
{
    DAQ_INTERFACE(IChannel, IFunctionBlock)
};

class FunctionBlockTypePtr : public ObjectPtr<IFunctionBlockType>
{
public:
    using ObjectPtr<IFunctionBlockType>::ObjectPtr;
    // Inherited constructors leave out the base's copy constructor, so this conversion has to be
    // written out; adopt relies on it.
    FunctionBlockTypePtr(const ObjectPtr<IFunctionBlockType>& other)
        : ObjectPtr<IFunctionBlockType>(other)
    {}
    static FunctionBlockTypePtr adopt(IFunctionBlockType* obj)
    {
        return FunctionBlockTypePtr(ObjectPtr<IFunctionBlockType>::adopt(obj));
    }
    StringPtr getId() const { return text(&IFunctionBlockType::getId); }
    StringPtr getName() const { return text(&IFunctionBlockType::getName); }
    StringPtr getDescription() const { return text(&IFunctionBlockType::getDescription); }

private:
    // The error check comes before adopt, so a failed getter throws and its out value is never
    // wrapped.
    StringPtr text(ErrCode (IFunctionBlockType::*getter)(IString**)) const
    {
        IString* value = nullptr;
        checkErrorInfo((object()->*getter)(&value));
        return StringPtr::adopt(value);
    }
};

template <>
struct InterfaceToSmartPtr<IFunctionBlockType>
{
    using SmartPtr = FunctionBlockTypePtr;
};

// Declared early because the specialisations below name these classes, and those must precede the
// first use that would instantiate the general template.
class FunctionBlockPtr;
class ChannelPtr;

template <>
struct InterfaceToSmartPtr<IFunctionBlock>
{
    using SmartPtr = FunctionBlockPtr;
};

template <>
struct InterfaceToSmartPtr<IChannel>
{
    using SmartPtr = ChannelPtr;
};

template <class Intf>
class FunctionBlockPtrBase : public FolderPtrBase<Intf>
{
public:
    using FolderPtrBase<Intf>::FolderPtrBase;
    FunctionBlockTypePtr getFunctionBlockType() const
    {
        IFunctionBlockType* type = nullptr;
        checkErrorInfo(this->self()->getFunctionBlockType(&type));
        return FunctionBlockTypePtr::adopt(type);
    }
    ListPtr<IInputPort> getInputPorts(const SearchFilterPtr& filter = nullptr) const
    {
        return list<IInputPort>(&IFunctionBlock::getInputPorts, filter);
    }
    ListPtr<ISignal> getSignals(const SearchFilterPtr& filter = nullptr) const
    {
        return list<ISignal>(&IFunctionBlock::getSignals, filter);
    }
    ListPtr<ISignal> getSignalsRecursive(const SearchFilterPtr& filter = nullptr) const
    {
        return list<ISignal>(&IFunctionBlock::getSignalsRecursive, filter);
    }
    ListPtr<IFunctionBlock> getFunctionBlocks(const SearchFilterPtr& filter = nullptr) const
    {
        return list<IFunctionBlock>(&IFunctionBlock::getFunctionBlocks, filter);
    }
    DictPtr<IString, IFunctionBlockType> getAvailableFunctionBlockTypes() const
    {
        IDict* types = nullptr;
        checkErrorInfo(this->self()->getAvailableFunctionBlockTypes(&types));
        return DictPtr<IString, IFunctionBlockType>::adopt(types);
    }
    // The return type is deduced from the definition further down, so calls must come after it.
    auto addFunctionBlock(const StringPtr& typeId, const PropertyObjectPtr& config = nullptr) const;
    void removeFunctionBlock(IFunctionBlock* functionBlock) const
    {
        checkErrorInfo(this->self()->removeFunctionBlock(functionBlock));
    }

private:
    // Item cannot be deduced and an IList carries no element type, so the caller must name the one
    // that matches the getter.
    template <class Item>
    ListPtr<Item> list(ErrCode (IFunctionBlock::*getter)(IList**, ISearchFilter*),
                       const SearchFilterPtr& filter) const
    {
        IList* items = nullptr;
        // For a channel this converts IChannel to the base that owns the getter; the call is still
        // virtual.
        checkErrorInfo((static_cast<IFunctionBlock*>(this->self())->*getter)(&items, filter));
        return ListPtr<Item>::adopt(items);
    }
};

class FunctionBlockPtr : public FunctionBlockPtrBase<IFunctionBlock>
{
public:
    using FunctionBlockPtrBase<IFunctionBlock>::FunctionBlockPtrBase;
};

// Defined here because adopt needs FunctionBlockPtr to be a complete class. A channel also returns
// its nested blocks as FunctionBlockPtr.
template <class Intf>
auto FunctionBlockPtrBase<Intf>::addFunctionBlock(const StringPtr& typeId,
                                                  const PropertyObjectPtr& config) const
{
    IFunctionBlock* block = nullptr;
    checkErrorInfo(this->self()->addFunctionBlock(&block, typeId, config));
    return FunctionBlockPtr::adopt(block);
}

class ChannelPtr : public FunctionBlockPtrBase<IChannel>
{
public:
    using FunctionBlockPtrBase<IChannel>::FunctionBlockPtrBase;
};

FunctionBlockTypePtr FunctionBlockType(const StringPtr& id, const StringPtr& name,
                                       const StringPtr& description);
// For a nested block, parent is the "FB" folder of the outer block, not the outer block itself.
FunctionBlockPtr FunctionBlock(const FunctionBlockTypePtr& type, const ContextPtr& context,
                               const ComponentPtr& parent, const StringPtr& localId);
ChannelPtr Channel(const FunctionBlockTypePtr& type, const ContextPtr& context,
                   const ComponentPtr& parent, const StringPtr& localId);

} // namespace daq
