#pragma once

#include <coretypes/coretypes.h>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace daq::expression {

// What an expression computes with: numbers (all as Float), texts and truth values.
using Operand = std::variant<double, std::string, bool>;

// What names in an expression stand for: `value` (or `val`) and `$Sibling` properties.
struct Scope
{
    Scope(Operand value = false, std::function<Operand(const std::string&)> lookup = {})
        : value(std::move(value)), lookup(std::move(lookup))
    {}
    Operand value;
    std::function<Operand(const std::string&)> lookup;
};

// A parsed expression; evaluate throws CoerceFailedException for an operation its operands do
// not support (e.g. arithmetic on a text) or a `$Sibling` the scope cannot resolve.
struct Node
{
    virtual ~Node() = default;
    virtual Operand evaluate(const Scope& scope) const = 0;
};

// Comparisons (== != < <= > >=), && || !, + - * /, parentheses, if(condition, then, else),
// numbers, 'quoted' or "quoted" texts, True/False, `$Name` (a sibling property's value; a dotted
// path reaches into child objects). ParseFailedException for anything else.
std::unique_ptr<Node> parse(std::string_view source);

bool truthOf(const Operand& operand);
Operand operandOf(const BaseObjectPtr& value);
// A scope whose `$Name` reads the property of that name from owner (a property object), if any.
Scope scopeOf(IBaseObject* owner, const BaseObjectPtr& value);
BaseObjectPtr objectOf(const Operand& operand);

} // namespace daq::expression
