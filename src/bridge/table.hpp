#pragma once
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/error.hpp"

namespace kelvarinth::bridge {

using json = nlohmann::json;

// A result already encoded as JSON text, written into the envelope as it is: for large
// lists, building the object tree first costs more than the query that made them.
struct RawJSON {
  std::string text;
};

// One call as the page sends it: {"op": NAME, "args": [...]}. The desktop window's
// messages also say their kind ("call", or "runtime" for the window's own operations).
struct Request {
  std::string op;
  json args;
  std::string kind;
};
// Nullopt when the body is not such an object. The arguments are moved out of `body`:
// a request tree is never copied on the way in.
std::optional<Request> ParseRequest(json&& body);

// A request body that cannot be a call; what() is the text for the page.
class RequestError : public Error {
 public:
  using Error::Error;
};
// Reads a call from the text the page sent, with jsonparse's nesting limit. Throws
// RequestError: "request must be {...}" for text that is not such an object, "request:
// JSON nested deeper than 256 levels" for one nested too deep, "argument N: text is not
// valid UTF-8" for text with bytes that are not UTF-8, a lone surrogate or a NUL.
Request ReadRequest(std::string_view text);
// The answer to a message that is not a call.
std::string RequestErrorEnvelope(const RequestError& e);

namespace detail {

template <class T>
struct isVector : std::false_type {};
template <class T, class A>
struct isVector<std::vector<T, A>> : std::true_type {};

[[noreturn]] void expected(size_t index, std::string_view what, const json& got);
[[noreturn]] void outOfRange(size_t index);

// Decodes one argument into the declared type. Whole numbers arrive as JSON numbers
// (a fractional or out-of-range one is refused); null is the zero value of any type.
template <class T>
T decode(const json& j, size_t index) {
  if (j.is_null()) return T{};
  if constexpr (std::is_same_v<T, bool>) {
    if (!j.is_boolean()) expected(index, "boolean", j);
    return j.get<bool>();
  } else if constexpr (std::is_integral_v<T>) {
    // A number past the type's range would wrap (2^63 into a negative id): refuse it.
    if (j.is_number_unsigned()) {
      const auto u = j.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) outOfRange(index);
      return static_cast<T>(u);
    }
    if (j.is_number_integer()) {
      const auto v = j.get<std::int64_t>();
      if (!std::in_range<T>(v)) outOfRange(index);
      return static_cast<T>(v);
    }
    if (j.is_number_float()) {
      const double d = j.get<double>();
      // The range first: converting a double outside it is undefined.
      if (d >= -9.2e18 && d <= 9.2e18 && d == static_cast<double>(static_cast<std::int64_t>(d))) {
        return static_cast<T>(d);
      }
    }
    expected(index, "integer", j);
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!j.is_number()) expected(index, "number", j);
    return j.get<T>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!j.is_string()) expected(index, "string", j);
    return j.get<std::string>();
  } else if constexpr (isVector<T>::value) {
    if (!j.is_array()) expected(index, "array", j);
    T out;
    for (const auto& e : j) out.push_back(decode<typename T::value_type>(e, index));
    return out;
  } else {
    if (!j.is_object()) expected(index, "object", j);
    try {
      return j.get<T>();
    } catch (const json::exception& e) {
      throw Error("argument " + std::to_string(index + 1) + ": " + e.what());
    } catch (const Error& e) {
      throw Error("argument " + std::to_string(index + 1) + ": " + e.what());
    }
  }
}

template <class T>
struct signature : signature<decltype(&T::operator())> {};
template <class C, class R, class... A>
struct signature<R (C::*)(A...) const> {
  using result = R;
  using args = std::tuple<std::decay_t<A>...>;
};
template <class C, class R, class... A>
struct signature<R (C::*)(A...)> : signature<R (C::*)(A...) const> {};

}  // namespace detail

// The bound operations by name. Both programs serve the same table.
class Table {
 public:
  // Runs one operation and returns its result encoded as JSON text.
  using Handler = std::function<std::string(const json& args)>;

  // Registers `fn` (a lambda) under `name`; its parameter types are what the JSON
  // arguments are decoded into, its result is encoded with to_json (void → null).
  template <class F>
  void Add(const std::string& name, F fn) {
    using sig = detail::signature<F>;
    using Args = typename sig::args;
    ops_[name] = [name, fn = std::move(fn)](const json& args) -> std::string {
      constexpr size_t n = std::tuple_size_v<Args>;
      if (!args.is_array() || args.size() != n) {
        throw Error(name + ": expected " + std::to_string(n) + (n == 1 ? " argument" : " arguments") + ", got " +
                    std::to_string(args.is_array() ? args.size() : 1));
      }
      return invoke(fn, args, std::make_index_sequence<n>{});
    };
  }

  bool Has(std::string_view name) const { return ops_.contains(std::string(name)); }
  std::vector<std::string> Names() const;

  // Runs the operation; every failure leaves as Error with the user's message.
  json Call(const std::string& op, const json& args) const;
  // The envelope the page gets, as text: {"ok":true,"result":R} or {"ok":false,"error":MESSAGE}.
  std::string EnvelopeText(const std::string& op, const json& args) const noexcept;
  // Runs after every call of EnvelopeText, on the caller's thread (the programs give back
  // memory once the calls have settled). Set before any call; must not throw.
  void SetAfterCall(std::function<void()> fn) { afterCall_ = std::move(fn); }
  // The same envelope as a value, for tests.
  json Envelope(const std::string& op, const json& args) const noexcept;

 private:
  template <class F, size_t... I>
  static std::string invoke(const F& fn, const json& args, std::index_sequence<I...>) {
    using sig = detail::signature<F>;
    using Args = typename sig::args;
    using R = std::decay_t<typename sig::result>;
    if constexpr (std::is_void_v<R>) {
      fn(detail::decode<std::tuple_element_t<I, Args>>(args[I], I)...);
      return "null";
    } else if constexpr (std::is_same_v<R, RawJSON>) {
      return fn(detail::decode<std::tuple_element_t<I, Args>>(args[I], I)...).text;
    } else {
      return encode(json(fn(detail::decode<std::tuple_element_t<I, Args>>(args[I], I)...)));
    }
  }

  // Text from files or the network may not be valid UTF-8; it must not fail the reply.
  static std::string encode(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

  std::string callText(const std::string& op, const json& args) const;

  std::unordered_map<std::string, Handler> ops_;
  std::function<void()> afterCall_;
};

}  // namespace kelvarinth::bridge
