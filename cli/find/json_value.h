// JSON values, read and written: enough for what cargo prints (`cargo
// metadata`): values are kept as a tree, numbers as their text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet::cli {

struct JsonMember;

struct Json {
  enum class Kind { null, boolean, number, string, array, object };
  Kind kind = Kind::null;
  bool flag = false;
  std::string text;  // a string's value, or a number as written
  std::vector<Json> items;
  // In document order. A member type of its own, not a std::pair, which
  // would need `Json` complete here (clang with libstdc++ refuses it).
  std::vector<JsonMember> members;

  // The member `key` of an object, or null when there is none.
  [[nodiscard]] const Json* get(std::string_view key) const;
  [[nodiscard]] bool is_string() const { return kind == Kind::string; }
};

struct JsonMember {
  std::string first;  // the key
  Json second;        // the value
};

// Nesting deeper than this is refused, so that freeing a tree never recurses
// deeply either.
inline constexpr std::size_t max_json_depth = 64;

// The document in `text`, or nothing when it is not valid JSON.
[[nodiscard]] std::optional<Json> parse_json(std::string_view text);

// `v` as compact JSON text; a number keeps the text it was read with.
[[nodiscard]] std::string write_json(const Json& v);

// `s` as a JSON string literal, quotes included.
[[nodiscard]] std::string json_string(std::string_view s);

}  // namespace quillet::cli
