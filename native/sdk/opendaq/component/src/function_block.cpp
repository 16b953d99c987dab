#include <opendaq/function_block_impl.h>

namespace daq {

namespace {

class FunctionBlockTypeImpl final : public ImplementationOf<IFunctionBlockType>
{
public:
    FunctionBlockTypeImpl(StringPtr id, StringPtr name, StringPtr description)
        : m_id(std::move(id)), m_name(std::move(name)), m_description(std::move(description))
    {
        if (!m_id.assigned() || m_id.getLength() == 0)
            throw InvalidParameterException("A function block type needs an id.");
    }
    ErrCode getId(IString** id) override { return writeOut(id, m_id.addRefAndReturn()); }
    ErrCode getName(IString** name) override { return writeOut(name, m_name.addRefAndReturn()); }
    ErrCode getDescription(IString** description) override
    {
        return writeOut(description, m_description.addRefAndReturn());
    }

private:
    StringPtr m_id;
    StringPtr m_name;
    StringPtr m_description;
};

class PlainFunctionBlockImpl final : public FunctionBlockImpl<IFunctionBlock>
{
public:
    using FunctionBlockImpl<IFunctionBlock>::FunctionBlockImpl;
};

class ChannelImpl final : public FunctionBlockImpl<IChannel>
{
public:
    using FunctionBlockImpl<IChannel>::FunctionBlockImpl;
};

} // namespace

FolderConfigPtr defaultFolder(const ContextPtr& context, IComponent* owner, const char* localId)
{
    return FolderConfigPtr::adopt(
        createObject<IFolderConfig, FolderConfigImpl>(context, owner, String(localId)));
}

FunctionBlockTypePtr FunctionBlockType(const StringPtr& id, const StringPtr& name,
                                       const StringPtr& description)
{
    return FunctionBlockTypePtr::adopt(createObject<IFunctionBlockType, FunctionBlockTypeImpl>(
        id, name.assigned() ? name : id, description.assigned() ? description : String("")));
}

FunctionBlockPtr FunctionBlock(const FunctionBlockTypePtr& type, const ContextPtr& context,
                               const ComponentPtr& parent, const StringPtr& localId)
{
    return FunctionBlockPtr::adopt(
        createObject<IFunctionBlock, PlainFunctionBlockImpl>(type, context, parent, localId));
}

ChannelPtr Channel(const FunctionBlockTypePtr& type, const ContextPtr& context,
                   const ComponentPtr& parent, const StringPtr& localId)
{
    return ChannelPtr::adopt(createObject<IChannel, ChannelImpl>(type, context, parent, localId));
}

} // namespace daq
