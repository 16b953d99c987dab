#pragma once

#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace common::detail {

template <typename T>
struct IsOptional : std::false_type
{};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type
{};

template <typename T>
struct IsVariant : std::false_type
{};
template <typename... Ts>
struct IsVariant<std::variant<Ts...>> : std::true_type
{};

template <typename T>
concept TextLike = std::is_convertible_v<const T&, std::string_view>;

template <typename T>
concept HasToString = requires(const T& value)
{
    {
        value.toString()
        } -> std::convertible_to<std::string>;
};

template <typename T>
concept MapLike = std::ranges::input_range<const T> && requires
{
    typename T::key_type;
    typename T::mapped_type;
};

template <typename T>
concept SetLike = std::ranges::input_range<const T> && !MapLike<T> && requires
{
    typename T::key_type;
};

template <typename T>
concept ListLike = std::ranges::input_range<const T> && !MapLike<T> && !SetLike<T> && !TextLike<T>;

} // namespace common::detail
