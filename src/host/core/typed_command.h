#pragma once
// Registers a host command whose handler's own parameter list is its argument schema:
//
//   add_command(table, "write_app_json", {"file", "value"},
//               [&](const std::string& file, const json& value) -> status { ... });
//
// std::string parameters are text, bool ones flags, json ones any value; a trailing call_context&
// receives the calling window and application. The table decodes with its strict rules before the
// handler runs, so the handler sees exactly the types it names. A status result answers null on
// success; result<T> answers the value.
#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/core/command_table.h"

namespace norvik::host {
namespace typed_command_detail {

template <class T>
struct argument;
template <>
struct argument<std::string> {
  static constexpr arg_type type = arg_type::text;
  static const std::string& get(const json& value) { return value.get_ref<const std::string&>(); }
};
template <>
struct argument<bool> {
  static constexpr arg_type type = arg_type::flag;
  static bool get(const json& value) { return value.get<bool>(); }
};
template <>
struct argument<json> {
  static constexpr arg_type type = arg_type::any;
  static const json& get(const json& value) { return value; }
};

template <class F>
struct signature : signature<decltype(&F::operator())> {};
template <class C, class R, class... A>
struct signature<R (C::*)(A...) const> {
  using params = std::tuple<std::remove_cvref_t<A>...>;
  static constexpr std::size_t arity = sizeof...(A);
};
template <class C, class R, class... A>
struct signature<R (C::*)(A...)> : signature<R (C::*)(A...) const> {};

// The parameters that come from JSON: all of them but a trailing call_context.
template <class Params>
constexpr std::size_t json_arity() {
  constexpr std::size_t n = std::tuple_size_v<Params>;
  if constexpr (n == 0) {
    return 0;
  } else if constexpr (std::is_same_v<std::tuple_element_t<n - 1, Params>, call_context>) {
    return n - 1;
  } else {
    return n;
  }
}

inline result<json> to_answer(status done) {
  if (!done) return fail(done.error());
  return json(nullptr);
}
template <class T>
result<json> to_answer(result<T> value) {
  if (!value) return fail(value.error());
  return json(std::move(*value));
}

template <class F, class Params, std::size_t... I>
result<json> invoke(F& handler, const decoded_args& args, call_context& ctx, std::index_sequence<I...>) {
  if constexpr (json_arity<Params>() < std::tuple_size_v<Params>) {
    return to_answer(handler(argument<std::tuple_element_t<I, Params>>::get(args[I])..., ctx));
  } else {
    return to_answer(handler(argument<std::tuple_element_t<I, Params>>::get(args[I])...));
  }
}

}  // namespace typed_command_detail

// Builds the schema from the parameter list and registers the handler (keys in parameter order).
template <std::size_t N, class F>
void add_command_with(command_table& table, std::string name, const std::array<std::string_view, N>& keys, F handler) {
  namespace detail = typed_command_detail;
  using params = typename detail::signature<F>::params;
  static_assert(detail::json_arity<params>() == N, "one key per parameter that comes from the page");
  std::vector<arg_spec> schema;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (schema.push_back({std::string(keys[I]), detail::argument<std::tuple_element_t<I, params>>::type}), ...);
  }(std::make_index_sequence<N>{});
  table.add({std::move(name), std::move(schema),
             [handler](const decoded_args& args, call_context& ctx) mutable -> result<json> {
               return detail::invoke<F, params>(handler, args, ctx, std::make_index_sequence<N>{});
             }});
}

template <std::size_t N, class F>
void add_command(command_table& table, std::string name, const std::string_view (&keys)[N], F handler) {
  std::array<std::string_view, N> listed;
  std::copy(std::begin(keys), std::end(keys), listed.begin());
  add_command_with(table, std::move(name), listed, std::move(handler));
}

// A command without arguments from the page.
template <class F>
void add_command(command_table& table, std::string name, F handler) {
  add_command_with(table, std::move(name), std::array<std::string_view, 0>{}, std::move(handler));
}

}  // namespace norvik::host
