/*
 * Carries one channel call as plain data: the name and arguments going out, and one of three
 * outcomes coming back, held as alternatives of a single variant.
 */
#pragma once

#include <string>
#include <variant>

#include "quorvane/platform/encodable_value.h"

namespace platform {

struct MethodCall
{
    std::string method;
    EncodableValue arguments;
};

struct MethodSuccess
{
    EncodableValue value;
};

struct MethodError
{
    std::string code;
    std::string message;
    EncodableValue details;
};

struct MethodNotImplemented
{
};

// What the caller of a method receives.
using MethodResponse = std::variant<MethodSuccess, MethodError, MethodNotImplemented>;

} // namespace platform
