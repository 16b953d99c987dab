#pragma once

#include <opendaq/component_impl.h>
#include <opendaq/function_block.h>

namespace daq {

// The items below a folder that implement Item: the direct ones the filter accepts (visible
// ones without a filter), or with recursive every one below.
template <class Item>
ListPtr<Item> itemsOfKind(IFolder* folderObject, const SearchFilterPtr& filter, bool recursive)
{
    auto out = List<Item>();
    if (folderObject == nullptr)
        return out;
    const FolderPtr folder(folderObject);
    const auto inner = filter.assigned() ? filter : search::Visible();
    for (const auto& item : folder.getItems(recursive ? search::Recursive(inner) : filter))
        if (item.template supportsInterface<Item>())
            out.pushBack(ObjectPtr<Item>(item.template as<Item>()));
    return out;
}

// itemsOfKind into an out parameter.
template <class Item>
ErrCode listItemsOut(IList** out, IFolder* folder, ISearchFilter* filter, bool recursive)
{
    OPENDAQ_PARAM_NOT_NULL(out);
    return daqTry(
        [&] { *out = itemsOfKind<Item>(folder, SearchFilterPtr(filter), recursive).detach(); });
}

// The folder a component makes for itself while it is being constructed; it must not take a
// reference to the half-built owner.
FolderConfigPtr defaultFolder(const ContextPtr& context, IComponent* owner, const char* localId);

/*
 * The base of function blocks and channels: the "Sig", "IP" and "FB" folders and the
 * overridables of nested blocks (onGetAvailableFunctionBlockTypes, onAddFunctionBlock,
 * onRemoveFunctionBlock).
 */
template <class Intf, class... Extra>
class FunctionBlockImpl : public FolderImpl<Intf, Extra...>
{
    using Base = FolderImpl<Intf, Extra...>;

public:
    FunctionBlockImpl(const FunctionBlockTypePtr& type, const ContextPtr& context,
                      IComponent* parent, const StringPtr& localId)
        : Base(context, parent, localId), m_type(type)
    {
        auto* owner = static_cast<IComponent*>(static_cast<Intf*>(this));
        m_signals = defaultFolder(context, owner, "Sig");
        m_inputPorts = defaultFolder(context, owner, "IP");
        m_functionBlocks = defaultFolder(context, owner, "FB");
        this->addDefaultItem(m_signals);
        this->addDefaultItem(m_inputPorts);
        this->addDefaultItem(m_functionBlocks);
    }

    ErrCode getFunctionBlockType(IFunctionBlockType** type) override
    {
        return writeOut(type, m_type.addRefAndReturn());
    }
    ErrCode getInputPorts(IList** ports, ISearchFilter* filter) override
    {
        return listItemsOut<IInputPort>(ports, m_inputPorts, filter, false);
    }
    ErrCode getSignals(IList** signals, ISearchFilter* filter) override
    {
        return listItemsOut<ISignal>(signals, m_signals, filter, false);
    }
    ErrCode getSignalsRecursive(IList** signals, ISearchFilter* filter) override
    {
        return listItemsOut<ISignal>(signals, static_cast<IFolder*>(static_cast<Intf*>(this)),
                                     filter, true);
    }
    ErrCode getFunctionBlocks(IList** blocks, ISearchFilter* filter) override
    {
        return listItemsOut<IFunctionBlock>(blocks, m_functionBlocks, filter, false);
    }
    ErrCode getAvailableFunctionBlockTypes(IDict** types) override
    {
        OPENDAQ_PARAM_NOT_NULL(types);
        return daqTry([&] { *types = onGetAvailableFunctionBlockTypes().detach(); });
    }
    ErrCode addFunctionBlock(IFunctionBlock** block, IString* typeId,
                             IPropertyObject* config) override
    {
        OPENDAQ_PARAM_NOT_NULL(block);
        OPENDAQ_PARAM_NOT_NULL(typeId);
        DAQ_COMPONENT_ALIVE_IN(this);
        return daqTry([&] {
            auto added = onAddFunctionBlock(borrowAs<StringPtr>(typeId),
                                            borrowAs<PropertyObjectPtr>(config));
            if (!added.assigned())
                throw NotFoundException("No function block of type \"" +
                                        borrowAs<StringPtr>(typeId).toStdString() + "\".");
            m_functionBlocks.addItem(added);
            *block = added.detach();
        });
    }
    ErrCode removeFunctionBlock(IFunctionBlock* block) override
    {
        OPENDAQ_PARAM_NOT_NULL(block);
        DAQ_COMPONENT_ALIVE_IN(this);
        return daqTry([&] {
            const auto item = FunctionBlockPtr(block);
            onRemoveFunctionBlock(item);
            m_functionBlocks.removeItem(item);
        });
    }

protected:
    virtual DictPtr<IString, IFunctionBlockType> onGetAvailableFunctionBlockTypes()
    {
        return Dict<IString, IFunctionBlockType>();
    }
    // The new nested block (its parent is the "FB" folder), or null for an unknown type.
    virtual FunctionBlockPtr onAddFunctionBlock(const StringPtr&, const PropertyObjectPtr&)
    {
        return nullptr;
    }
    virtual void onRemoveFunctionBlock(const FunctionBlockPtr&) {}

    // Modules add their outputs and ports through these.
    void addSignal(const SignalPtr& signal) { m_signals.addItem(signal); }
    void addInputPort(const InputPortPtr& port) { m_inputPorts.addItem(port); }

    FunctionBlockTypePtr m_type;
    FolderConfigPtr m_signals;
    FolderConfigPtr m_inputPorts;
    FolderConfigPtr m_functionBlocks;
};

} // namespace daq
