/*
 * Parses an expression once, at construction, and applies it to each value given to coerce,
 * reading `$Name` from the property object passed along; a malformed expression therefore fails
 * when the coercer is created and not on first use.
 */
#include "expression.h"

#include <coreobjects/coercer.h>

namespace daq {

namespace {

class CoercerImpl final : public ImplementationOf<ICoercer>
{
public:
    explicit CoercerImpl(std::string_view source)
        : m_eval(String(source)), m_tree(expression::parse(source))
    {}

    ErrCode getEval(IString** eval) override { return writeOut(eval, m_eval.addRefAndReturn()); }
    ErrCode coerce(IBaseObject* propObj, IBaseObject* value, IBaseObject** result) override
    {
        if (result == nullptr)
            return OPENDAQ_ERR_ARGUMENT_NULL;
        return daqTry([&]() -> ErrCode {
            const BaseObjectPtr input(value);
            const expression::Scope scope = expression::scopeOf(propObj, input);
            // An Int 12 under `if(value > 10, 10, value)` comes out as Float 10, while an Int 7
            // compares equal to its operand 7.0 and is returned as the same Int.
            const expression::Operand output = m_tree->evaluate(scope);
            // An untouched value keeps its own type (an Int stays an Int, a list stays a list).
            const BaseObjectPtr coerced =
                output == scope.value ? input : expression::objectOf(output);
            *result = coerced.addRefAndReturn();
            return OPENDAQ_SUCCESS;
        });
    }

private:
    StringPtr m_eval;
    std::unique_ptr<expression::Node> m_tree;
};

} // namespace

CoercerPtr Coercer(std::string_view expression)
{
    return CoercerPtr::adopt(createObject<ICoercer, CoercerImpl>(expression));
}

} // namespace daq
