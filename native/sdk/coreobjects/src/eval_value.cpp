/*
 * Holds an expression over its owner's properties: the text is parsed once, at construction, and
 * every evaluate call reads the `$Name` properties it reaches afresh.
 */
#include "expression.h"

#include <coreobjects/eval_value.h>

namespace daq {

namespace {

class EvalValueImpl final : public ImplementationOf<IEvalValue>
{
public:
    explicit EvalValueImpl(std::string_view source)
        : m_eval(String(source)), m_tree(expression::parse(source))
    {}

    ErrCode getEval(IString** eval) override { return writeOut(eval, m_eval.addRefAndReturn()); }
    ErrCode evaluate(IBaseObject* owner, IBaseObject** result) override
    {
        if (result == nullptr)
            return OPENDAQ_ERR_ARGUMENT_NULL;
        return daqTry([&]() -> ErrCode {
            // No value is passed, so `value` in the expression reads as False. A number result
            // comes back as Float, even when it was read from an Int property.
            const auto output = m_tree->evaluate(expression::scopeOf(owner, BaseObjectPtr()));
            *result = expression::objectOf(output).addRefAndReturn();
            return OPENDAQ_SUCCESS;
        });
    }

private:
    StringPtr m_eval;
    std::unique_ptr<expression::Node> m_tree;
};

} // namespace

EvalValuePtr EvalValue(std::string_view expression)
{
    return EvalValuePtr::adopt(createObject<IEvalValue, EvalValueImpl>(expression));
}

} // namespace daq
