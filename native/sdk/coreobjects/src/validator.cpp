#include <cctype>
#include <charconv>
#include <coreobjects/validator.h>
#include <memory>
#include <variant>
#include <vector>

namespace daq {

namespace {

using Operand = std::variant<double, std::string, bool>;

struct Token
{
    enum Kind
    {
        Number,
        Text,
        Name,
        Operator,
        End
    } kind;
    std::string text;
    double number = 0;
};

std::vector<Token> tokenize(std::string_view source)
{
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < source.size()) {
        const char c = source[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '\'' || c == '"') {
            const size_t close = source.find(c, i + 1);
            if (close == std::string_view::npos)
                throw ParseFailedException("Unclosed text in the expression.");
            tokens.push_back({Token::Text, std::string(source.substr(i + 1, close - i - 1))});
            i = close + 1;
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            Token token{Token::Number, {}};
            const auto result =
                std::from_chars(source.data() + i, source.data() + source.size(), token.number);
            if (result.ec != std::errc())
                throw ParseFailedException("Bad number in the expression.");
            i = static_cast<size_t>(result.ptr - source.data());
            tokens.push_back(token);
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            const size_t start = i;
            while (i < source.size() &&
                   (std::isalnum(static_cast<unsigned char>(source[i])) || source[i] == '_'))
                ++i;
            tokens.push_back({Token::Name, std::string(source.substr(start, i - start))});
        } else {
            static constexpr std::string_view twoChar[] = {"==", "!=", "<=", ">=", "&&", "||"};
            std::string op(1, c);
            for (const auto candidate : twoChar)
                if (source.substr(i, 2) == candidate)
                    op = candidate;
            if (op.size() == 1 && std::string_view("<>!()").find(c) == std::string_view::npos)
                throw ParseFailedException("Unexpected \"" + op + "\" in the expression.");
            tokens.push_back({Token::Operator, op});
            i += op.size();
        }
    }
    tokens.push_back({Token::End, {}});
    return tokens;
}

// An expression tree: each node computes its operand from the value under test.
struct Node
{
    virtual ~Node() = default;
    virtual Operand evaluate(const Operand& value) const = 0;
};

struct Constant : Node
{
    explicit Constant(Operand operand) : m_operand(std::move(operand)) {}
    Operand evaluate(const Operand&) const override { return m_operand; }
    Operand m_operand;
};

struct ValueReference : Node
{
    Operand evaluate(const Operand& value) const override { return value; }
};

bool truthOf(const Operand& operand)
{
    if (const auto* flag = std::get_if<bool>(&operand))
        return *flag;
    if (const auto* number = std::get_if<double>(&operand))
        return *number != 0;
    return !std::get<std::string>(operand).empty();
}

struct Not : Node
{
    explicit Not(std::unique_ptr<Node> operand) : m_operand(std::move(operand)) {}
    Operand evaluate(const Operand& value) const override
    {
        return !truthOf(m_operand->evaluate(value));
    }
    std::unique_ptr<Node> m_operand;
};

struct Binary : Node
{
    Binary(std::string op, std::unique_ptr<Node> left, std::unique_ptr<Node> right)
        : m_op(std::move(op)), m_left(std::move(left)), m_right(std::move(right))
    {}

    Operand evaluate(const Operand& value) const override
    {
        if (m_op == "&&")
            return truthOf(m_left->evaluate(value)) && truthOf(m_right->evaluate(value));
        if (m_op == "||")
            return truthOf(m_left->evaluate(value)) || truthOf(m_right->evaluate(value));
        const Operand left = m_left->evaluate(value);
        const Operand right = m_right->evaluate(value);
        // Operands of different kinds are never equal and never ordered.
        if (left.index() != right.index())
            return m_op == "!=";
        if (m_op == "==")
            return left == right;
        if (m_op == "!=")
            return left != right;
        if (m_op == "<")
            return left < right;
        if (m_op == "<=")
            return left <= right;
        if (m_op == ">")
            return left > right;
        return left >= right;
    }

    std::string m_op;
    std::unique_ptr<Node> m_left;
    std::unique_ptr<Node> m_right;
};

class Parser
{
public:
    explicit Parser(std::string_view source) : m_tokens(tokenize(source)) {}

    std::unique_ptr<Node> parse()
    {
        auto node = parseOr();
        if (peek().kind != Token::End)
            throw ParseFailedException("Unexpected \"" + peek().text + "\" in the expression.");
        return node;
    }

private:
    const Token& peek() const { return m_tokens[m_at]; }
    bool accept(std::string_view op)
    {
        if (peek().kind == Token::Operator && peek().text == op) {
            ++m_at;
            return true;
        }
        return false;
    }

    std::unique_ptr<Node> parseOr()
    {
        auto left = parseAnd();
        while (accept("||"))
            left = std::make_unique<Binary>("||", std::move(left), parseAnd());
        return left;
    }
    std::unique_ptr<Node> parseAnd()
    {
        auto left = parseComparison();
        while (accept("&&"))
            left = std::make_unique<Binary>("&&", std::move(left), parseComparison());
        return left;
    }
    std::unique_ptr<Node> parseComparison()
    {
        auto left = parseUnary();
        for (const char* op : {"==", "!=", "<=", ">=", "<", ">"})
            if (accept(op))
                return std::make_unique<Binary>(op, std::move(left), parseUnary());
        return left;
    }
    std::unique_ptr<Node> parseUnary()
    {
        if (accept("!"))
            return std::make_unique<Not>(parseUnary());
        if (accept("(")) {
            auto inner = parseOr();
            if (!accept(")"))
                throw ParseFailedException("Missing \")\" in the expression.");
            return inner;
        }
        const Token token = peek();
        ++m_at;
        switch (token.kind) {
        case Token::Number:
            return std::make_unique<Constant>(token.number);
        case Token::Text:
            return std::make_unique<Constant>(token.text);
        case Token::Name:
            if (token.text == "value" || token.text == "Value")
                return std::make_unique<ValueReference>();
            if (token.text == "True" || token.text == "true")
                return std::make_unique<Constant>(true);
            if (token.text == "False" || token.text == "false")
                return std::make_unique<Constant>(false);
            throw ParseFailedException("Unknown name \"" + token.text + "\" in the expression.");
        default:
            throw ParseFailedException("The expression ends too early.");
        }
    }

    std::vector<Token> m_tokens;
    size_t m_at = 0;
};

Operand operandOf(const BaseObjectPtr& value)
{
    switch (value.getCoreType()) {
    case ctBool:
        return value.toBool();
    case ctInt:
    case ctFloat:
    case ctRatio:
        return static_cast<Float>(value);
    default:
        return value.assigned() ? value.toString() : std::string();
    }
}

class ValidatorImpl final : public ImplementationOf<IValidator>
{
public:
    explicit ValidatorImpl(std::string_view expression)
        : m_expression(String(expression)), m_tree(Parser(expression).parse())
    {}

    ErrCode getExpression(IString** expression) override
    {
        return writeOut(expression, m_expression.addRefAndReturn());
    }
    ErrCode validate(IBaseObject*, IBaseObject* value) override
    {
        return daqTry([&]() -> ErrCode {
            if (truthOf(m_tree->evaluate(operandOf(BaseObjectPtr(value)))))
                return OPENDAQ_SUCCESS;
            return makeErrorInfo(OPENDAQ_ERR_COERCE_FAILED,
                                 "The value failed validation: " + m_expression.toStdString());
        });
    }

private:
    StringPtr m_expression;
    std::unique_ptr<Node> m_tree;
};

} // namespace

ValidatorPtr Validator(std::string_view expression)
{
    return ValidatorPtr::adopt(createObject<IValidator, ValidatorImpl>(expression));
}

} // namespace daq
