/*
 * Turns expression text into a tree of nodes and computes the tree's result against a Scope. The
 * text is split into tokens, from which a recursive-descent parser builds the nodes, with one
 * method per precedence level from parseOr down to parsePrimary. Evaluation walks the tree
 * recursively; nodes keep no state between runs, so one tree can be evaluated again with other
 * scopes. Syntax errors surface while parsing, as ParseFailedException, and unsuitable operands
 * only on evaluation, as CoerceFailedException. scopeOf and operandOf bring objects in as
 * operands, and objectOf takes the result back out.
 */
#include "expression.h"

#include <cctype>
#include <charconv>
#include <coreobjects/property_object_ptr.h>
#include <vector>

namespace daq::expression {

// Zero and the empty text count as false, other numbers and texts as true, so even the text
// 'False' is true.
bool truthOf(const Operand& operand)
{
    if (const auto* flag = std::get_if<bool>(&operand))
        return *flag;
    if (const auto* number = std::get_if<double>(&operand))
        return *number != 0;
    return !std::get<std::string>(operand).empty();
}

namespace {

struct Token
{
    enum Kind
    {
        Number,
        Text,
        Name,
        Sibling,
        Operator,
        End
    } kind;
    std::string text;
    double number = 0;
};

// Scans left to right; each branch moves i past what it consumed, which is what ends the loop. The
// closing End token lets the parser peek without a bounds check.
std::vector<Token> tokenize(std::string_view source)
{
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < source.size()) {
        const char c = source[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '\'' || c == '"') {
            // The text runs to the next quote of the same kind, with no escape sequences: "it's"
            // holds an apostrophe, and '' is an empty text.
            const size_t close = source.find(c, i + 1);
            if (close == std::string_view::npos)
                throw ParseFailedException("Unclosed text in the expression.");
            tokens.push_back({Token::Text, std::string(source.substr(i + 1, close - i - 1))});
            i = close + 1;
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            Token token{Token::Number, {}};
            // from_chars takes the exponent too, so 1e3 is one token worth 1000. A leading sign is
            // not part of the number: -3 arrives as an operator and a 3.
            const auto result =
                std::from_chars(source.data() + i, source.data() + source.size(), token.number);
            if (result.ec != std::errc())
                throw ParseFailedException("Bad number in the expression.");
            i = static_cast<size_t>(result.ptr - source.data());
            tokens.push_back(token);
        } else if (c == '$') {
            const size_t start = ++i;
            while (i < source.size() && (std::isalnum(static_cast<unsigned char>(source[i])) ||
                                         source[i] == '_' || source[i] == '.'))
                ++i;
            if (i == start)
                throw ParseFailedException("\"$\" must be followed by a property name.");
            tokens.push_back({Token::Sibling, std::string(source.substr(start, i - start))});
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            const size_t start = i;
            while (i < source.size() &&
                   (std::isalnum(static_cast<unsigned char>(source[i])) || source[i] == '_'))
                ++i;
            tokens.push_back({Token::Name, std::string(source.substr(start, i - start))});
        } else {
            static constexpr std::string_view twoChar[] = {"==", "!=", "<=", ">=", "&&", "||"};
            std::string op(1, c);
            // A two-character match replaces the single character, so <= is not split. At the end
            // of the source substr yields one character, which matches no candidate. A lone =, &
            // or | is rejected below.
            for (const auto candidate : twoChar)
                if (source.substr(i, 2) == candidate)
                    op = candidate;
            if (op.size() == 1 && std::string_view("<>!(),+-*/").find(c) == std::string_view::npos)
                throw ParseFailedException("Unexpected \"" + op + "\" in the expression.");
            tokens.push_back({Token::Operator, op});
            i += op.size();
        }
    }
    tokens.push_back({Token::End, {}});
    return tokens;
}

struct Constant : Node
{
    explicit Constant(Operand operand) : m_operand(std::move(operand)) {}
    Operand evaluate(const Scope&) const override { return m_operand; }
    Operand m_operand;
};

struct SiblingReference : Node
{
    explicit SiblingReference(std::string name) : m_name(std::move(name)) {}
    Operand evaluate(const Scope& scope) const override
    {
        if (!scope.lookup)
            throw CoerceFailedException("\"$" + m_name + "\" has no property object to read.");
        return scope.lookup(m_name);
    }
    std::string m_name;
};

struct ValueReference : Node
{
    Operand evaluate(const Scope& scope) const override { return scope.value; }
};

struct Not : Node
{
    explicit Not(std::unique_ptr<Node> operand) : m_operand(std::move(operand)) {}
    Operand evaluate(const Scope& scope) const override
    {
        return !truthOf(m_operand->evaluate(scope));
    }
    std::unique_ptr<Node> m_operand;
};

struct Binary : Node
{
    Binary(std::string op, std::unique_ptr<Node> left, std::unique_ptr<Node> right)
        : m_op(std::move(op)), m_left(std::move(left)), m_right(std::move(right))
    {}

    Operand evaluate(const Scope& scope) const override
    {
        // The right side is evaluated only when needed: with value 0, `value != 0 && 10 / value >
        // 1` is False and never divides. The result is a truth value, so `value || 5` gives True
        // and not 5.
        if (m_op == "&&")
            return truthOf(m_left->evaluate(scope)) && truthOf(m_right->evaluate(scope));
        if (m_op == "||")
            return truthOf(m_left->evaluate(scope)) || truthOf(m_right->evaluate(scope));
        const Operand left = m_left->evaluate(scope);
        const Operand right = m_right->evaluate(scope);
        // Operands of different kinds are never equal and never ordered.
        if (left.index() != right.index())
            return m_op == "!=";
        // Both operands hold the same alternative from here on; otherwise std::variant's own <
        // would order by index and put any number before any text. Texts compare character by
        // character, so '10' < '9' is True.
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

struct Arithmetic : Node
{
    Arithmetic(char op, std::unique_ptr<Node> left, std::unique_ptr<Node> right)
        : m_op(op), m_left(std::move(left)), m_right(std::move(right))
    {}

    Operand evaluate(const Scope& scope) const override
    {
        const Operand left = m_left->evaluate(scope);
        const Operand right = m_right->evaluate(scope);
        // Index 1 is the std::string alternative of Operand, so this test depends on the order of
        // types in that variant. 'a' + 'b' gives 'ab', while 'a' + 1 and True + 1 throw below.
        if (m_op == '+' && left.index() == 1 && right.index() == 1)
            return std::get<std::string>(left) + std::get<std::string>(right);
        const auto* a = std::get_if<double>(&left);
        const auto* b = std::get_if<double>(&right);
        if (a == nullptr || b == nullptr)
            throw CoerceFailedException("Arithmetic needs numbers.");
        switch (m_op) {
        case '+':
            return *a + *b;
        case '-':
            return *a - *b;
        case '*':
            return *a * *b;
        // The parser creates this node for + - * / only, so what remains is division. Unchecked, a
        // zero divisor would give an infinity or NaN and not an error.
        default:
            if (*b == 0)
                throw CoerceFailedException("Division by zero.");
            return *a / *b;
        }
    }

    char m_op;
    std::unique_ptr<Node> m_left;
    std::unique_ptr<Node> m_right;
};

struct Negate : Node
{
    explicit Negate(std::unique_ptr<Node> operand) : m_operand(std::move(operand)) {}
    Operand evaluate(const Scope& scope) const override
    {
        const Operand operand = m_operand->evaluate(scope);
        if (const auto* number = std::get_if<double>(&operand))
            return -*number;
        throw CoerceFailedException("Only numbers can be negated.");
    }
    std::unique_ptr<Node> m_operand;
};

struct Conditional : Node
{
    Conditional(std::unique_ptr<Node> condition, std::unique_ptr<Node> then,
                std::unique_ptr<Node> otherwise)
        : m_condition(std::move(condition)), m_then(std::move(then)),
          m_otherwise(std::move(otherwise))
    {}
    Operand evaluate(const Scope& scope) const override
    {
        // Only the chosen branch runs, so `if($Rate == 0, 0, 100 / $Rate)` does not divide when
        // Rate is 0.
        return truthOf(m_condition->evaluate(scope)) ? m_then->evaluate(scope)
                                                     : m_otherwise->evaluate(scope);
    }
    std::unique_ptr<Node> m_condition;
    std::unique_ptr<Node> m_then;
    std::unique_ptr<Node> m_otherwise;
};

class Parser
{
public:
    explicit Parser(std::string_view source) : m_tokens(tokenize(source)) {}

    std::unique_ptr<Node> parse()
    {
        auto node = parseOr();
        // A complete expression uses up all tokens before End; `1 < 2 < 3` stops after its first
        // comparison and fails here, at the second <.
        if (peek().kind != Token::End)
            throw ParseFailedException("Unexpected \"" + peek().text + "\" in the expression.");
        return node;
    }

private:
    // The index stays in range while parsing goes on: parsePrimary steps past End only on its way
    // to a throw.
    const Token& peek() const { return m_tokens[m_at]; }
    bool accept(std::string_view op)
    {
        if (peek().kind == Token::Operator && peek().text == op) {
            ++m_at;
            return true;
        }
        return false;
    }

    // Each new node takes over the tree built so far, which groups to the left. std::move(left) is
    // only a cast, so left is emptied inside make_unique, after parseAnd has returned.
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
        // At most one comparison is taken per level, so chaining needs parentheses, as in `(1 < 2)
        // == True`.
        auto left = parseSum();
        for (const char* op : {"==", "!=", "<=", ">=", "<", ">"})
            if (accept(op))
                return std::make_unique<Binary>(op, std::move(left), parseSum());
        return left;
    }
    std::unique_ptr<Node> parseSum()
    {
        // Grouping to the left matters here: 10 - 4 - 3 is (10 - 4) - 3 = 3, not 9.
        auto left = parseProduct();
        for (;;) {
            if (accept("+"))
                left = std::make_unique<Arithmetic>('+', std::move(left), parseProduct());
            else if (accept("-"))
                left = std::make_unique<Arithmetic>('-', std::move(left), parseProduct());
            else
                return left;
        }
    }
    std::unique_ptr<Node> parseProduct()
    {
        auto left = parseUnary();
        for (;;) {
            if (accept("*"))
                left = std::make_unique<Arithmetic>('*', std::move(left), parseUnary());
            else if (accept("/"))
                left = std::make_unique<Arithmetic>('/', std::move(left), parseUnary());
            else
                return left;
        }
    }
    void expect(std::string_view op)
    {
        if (!accept(op))
            throw ParseFailedException("Missing \"" + std::string(op) + "\" in the expression.");
    }
    std::unique_ptr<Node> parseUnary()
    {
        // Expressions come from files and peers too: bound the recursion they can cause.
        if (++m_depth > maxDepth)
            throw ParseFailedException("The expression is nested too deeply.");
        auto node = parsePrimary();
        // Lowered again so that the count measures open nesting and not length. A number inside
        // 199 parentheses reaches depth 200 and passes; with 200 it is refused. A throw leaves the
        // count raised, but parse makes a new Parser for each source.
        --m_depth;
        return node;
    }
    std::unique_ptr<Node> parsePrimary()
    {
        // A prefix operator takes only the next unary, so `!value == 1` means `(!value) == 1`, a
        // truth value against a number, and is False.
        if (accept("!"))
            return std::make_unique<Not>(parseUnary());
        if (accept("-"))
            return std::make_unique<Negate>(parseUnary());
        if (accept("(")) {
            auto inner = parseOr();
            expect(")");
            return inner;
        }
        const Token token = peek();
        ++m_at;
        switch (token.kind) {
        case Token::Number:
            return std::make_unique<Constant>(token.number);
        case Token::Text:
            return std::make_unique<Constant>(token.text);
        case Token::Sibling:
            return std::make_unique<SiblingReference>(token.text);
        case Token::Name:
            if (token.text == "value" || token.text == "Value" || token.text == "val")
                return std::make_unique<ValueReference>();
            if (token.text == "if" && accept("(")) {
                auto condition = parseOr();
                expect(",");
                auto then = parseOr();
                expect(",");
                auto otherwise = parseOr();
                expect(")");
                return std::make_unique<Conditional>(std::move(condition), std::move(then),
                                                     std::move(otherwise));
            }
            if (token.text == "True" || token.text == "true")
                return std::make_unique<Constant>(true);
            if (token.text == "False" || token.text == "false")
                return std::make_unique<Constant>(false);
            throw ParseFailedException("Unknown name \"" + token.text + "\" in the expression.");
        // An empty source ends here too, as it holds only the End token, so parse does not return
        // null for it.
        default:
            throw ParseFailedException("The expression ends too early.");
        }
    }

    std::vector<Token> m_tokens;
    size_t m_at = 0;
    static constexpr size_t maxDepth = 200;
    size_t m_depth = 0;
};

} // namespace

std::unique_ptr<Node> parse(std::string_view source)
{
    return Parser(source).parse();
}

// Int, Float and Ratio all become a double, so an Int 5 equals a Float 5.0 in comparisons. Other
// types, lists included, take part as their text form.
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

// A missing value is False to the expression. An owner that is not a property object leaves lookup
// empty, and `$Name` then fails only if evaluation reaches it.
Scope scopeOf(IBaseObject* owner, const BaseObjectPtr& value)
{
    Scope scope(value.assigned() ? operandOf(value) : Operand(false));
    const auto object = BaseObjectPtr(owner).asPtrOrNull<IPropertyObject>();
    if (object.assigned())
        scope.lookup = [object](const std::string& name) {
            try {
                return operandOf(object.getPropertyValue(String(name)));
            } catch (const DaqException& e) {
                throw CoerceFailedException("\"$" + name + "\" cannot be read: " + e.what());
            }
        };
    return scope;
}

// A number comes back as Float even where it began as an Int, because operands do not record the
// original type.
BaseObjectPtr objectOf(const Operand& operand)
{
    if (const auto* flag = std::get_if<bool>(&operand))
        return Boolean(*flag);
    if (const auto* number = std::get_if<double>(&operand))
        return Floating(*number);
    return String(std::get<std::string>(operand));
}

} // namespace daq::expression
