#pragma once

#include <coretypes/coretypes.h>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace daq::expression {

// What an expression computes with: numbers (all as Float), texts and truth values.
using Operand = std::variant<double, std::string, bool>;

// A parsed expression over `value` (or `val`); evaluate throws CoerceFailedException for an
// operation its operands do not support (e.g. arithmetic on a text).
struct Node
{
    virtual ~Node() = default;
    virtual Operand evaluate(const Operand& value) const = 0;
};

// Comparisons (== != < <= > >=), && || !, + - * /, parentheses, if(condition, then, else),
// numbers, 'quoted' or "quoted" texts, True/False. ParseFailedException for anything else.
std::unique_ptr<Node> parse(std::string_view source);

bool truthOf(const Operand& operand);
Operand operandOf(const BaseObjectPtr& value);
BaseObjectPtr objectOf(const Operand& operand);

} // namespace daq::expression
