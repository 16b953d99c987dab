/*
 * Turns the text of an expression into an object that accepts or rejects values: the text is
 * parsed once, at construction, and validate evaluates that same tree for the property object and
 * value it is given.
 */
#include "expression.h"

#include <coreobjects/validator.h>

namespace daq {

namespace {

class ValidatorImpl final : public ImplementationOf<IValidator>
{
public:
    explicit ValidatorImpl(std::string_view source)
        : m_expression(String(source)), m_tree(expression::parse(source))
    {}

    ErrCode getExpression(IString** expression) override
    {
        return writeOut(expression, m_expression.addRefAndReturn());
    }
    ErrCode validate(IBaseObject* propObj, IBaseObject* value) override
    {
        // An exception during evaluation also comes back as an error code, with its own message
        // instead of the text below.
        return daqTry([&]() -> ErrCode {
            if (expression::truthOf(
                    m_tree->evaluate(expression::scopeOf(propObj, BaseObjectPtr(value)))))
                return OPENDAQ_SUCCESS;
            return makeErrorInfo(OPENDAQ_ERR_COERCE_FAILED,
                                 "The value failed validation: " + m_expression.toStdString());
        });
    }

private:
    StringPtr m_expression;
    std::unique_ptr<expression::Node> m_tree;
};

} // namespace

// Construction is not wrapped in daqTry, so an exception from parsing reaches the caller as an
// exception.
ValidatorPtr Validator(std::string_view expression)
{
    return ValidatorPtr::adopt(createObject<IValidator, ValidatorImpl>(expression));
}

} // namespace daq
