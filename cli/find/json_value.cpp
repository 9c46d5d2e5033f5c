/*
 * Parses JSON text into a `Json` tree and writes trees back as compact text. One `JsonReader`
 * moves a single cursor over the input; `document` opens and closes containers in a loop, while
 * scalars, strings and numbers go to small helpers that answer false on bad input. A false answer
 * anywhere ends the parse with no value, so callers never see a partial tree. Writing is recursive
 * and shares its string escaping with `json_string`.
 */
#include "find/json_value.h"

#include "lexer/lex.h"

namespace quillet::cli {
namespace {

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : s_(text) {}

  // Containers under construction sit on an explicit stack: the input's
  // nesting never becomes recursion.
  std::optional<Json> document() {
    // Holds the containers still open, outermost first. While reading the 1 in `{"a":[1`, it holds
    // the object, with "a" as its pending key, and the array.
    std::vector<Frame> stack;
    for (;;) {
      Json value;
      skip_space();
      // Runs for the first member and again after each comma, so `{"a":1,}` is refused: a key must
      // follow the comma, and `}` is not one.
      if (!stack.empty() && stack.back().value.kind == Json::Kind::object && !read_key(stack.back())) return {};
      if (peek('[') || peek('{')) {
        // The 65th container open at once is refused, even if it would be empty.
        if (stack.size() >= max_json_depth) return {};
        Frame f;
        f.value.kind = s_[i_++] == '[' ? Json::Kind::array : Json::Kind::object;
        skip_space();
        // An empty container is complete already and skips the stack, so the loop below hands it
        // on like a scalar.
        if (take(f.value.kind == Json::Kind::array ? ']' : '}')) {
          value = std::move(f.value);
        } else {
          stack.push_back(std::move(f));
          continue;
        }
      } else if (!scalar(value)) {
        return {};
      }
      // Hand the value to its container, closing every container it ends.
      for (;;) {
        // With nothing open, this value is the whole document, and only white space may follow it.
        if (stack.empty()) {
          skip_space();
          if (i_ != s_.size()) return {};
          return value;
        }
        Frame& top = stack.back();
        if (top.value.kind == Json::Kind::array) {
          top.value.items.push_back(std::move(value));
        } else {
          top.value.members.push_back(JsonMember{std::move(top.key), std::move(value)});
        }
        skip_space();
        if (take(',')) break;
        if (!take(top.value.kind == Json::Kind::array ? ']' : '}')) return {};
        // The closed container is moved out before its frame is popped, which ends the life of
        // `top`; the next turn gives it to its own parent.
        value = std::move(top.value);
        stack.pop_back();
      }
    }
  }

 private:
  struct Frame {
    Json value;
    std::string key;
  };

  bool read_key(Frame& f) {
    if (!string(f.key)) return false;
    skip_space();
    if (!take(':')) return false;
    skip_space();
    return true;
  }

  bool scalar(Json& v) {
    if (peek('"')) {
      v.kind = Json::Kind::string;
      return string(v.text);
    }
    if (word("true") || word("false")) {
      v.kind = Json::Kind::boolean;
      // The cursor is past the word by now: four back is the `t` of `true`, but the `a` of
      // `false`.
      v.flag = s_[i_ - 4] == 't';
      return true;
    }
    // Nothing to store, since a new `Json` is null already.
    if (word("null")) return true;
    return number(v);
  }

  bool number(Json& v) {
    std::size_t start = i_;
    take('-');
    if (!digits()) return false;
    if (take('.') && !digits()) return false;
    if (take('e') || take('E')) {
      if (!take('+')) take('-');
      if (!digits()) return false;
    }
    v.kind = Json::Kind::number;
    v.text = std::string(s_.substr(start, i_ - start));
    return true;
  }

  bool digits() {
    std::size_t start = i_;
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    return i_ > start;
  }

  bool string(std::string& out) {
    if (!take('"')) return false;
    out.clear();
    while (i_ < s_.size()) {
      char c = s_[i_++];
      if (c == '"') return true;
      // Compared as unsigned, because a signed `char` would make the bytes of UTF-8 text negative
      // and have them refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) return false;
      char e = s_[i_++];
      switch (e) {
        case '"': case '\\': case '/': out += e; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': if (!unicode_escape(out)) return false; break;
        default: return false;
      }
    }
    return false;
  }

  // `\uXXXX`, a surrogate pair written as two of them, as UTF-8.
  bool unicode_escape(std::string& out) {
    char32_t c = 0;
    if (!hex4(c)) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      char32_t low = 0;
      if (!(take('\\') && take('u') && hex4(low) && low >= 0xDC00 && low <= 0xDFFF)) return false;
      // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
    append_utf8(out, c);
    return true;
  }

  bool hex4(char32_t& c) {
    if (s_.size() - i_ < 4) return false;
    for (int k = 0; k < 4; ++k) {
      char h = s_[i_++];
      int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
      if (d < 0) return false;
      c = (c << 4) | static_cast<char32_t>(d);
    }
    return true;
  }

  // Moves the cursor only on a match, so the alternatives can be tried one after another.
  bool word(std::string_view w) {
    if (s_.substr(i_, w.size()) != w) return false;
    i_ += w.size();
    return true;
  }

  void skip_space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }
  bool peek(char c) const { return i_ < s_.size() && s_[i_] == c; }
  bool take(char c) {
    if (!peek(c)) return false;
    ++i_;
    return true;
  }

  // Only a view: the text must outlive the reader, though the tree copies what it keeps.
  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace

const Json* Json::get(std::string_view key) const {
  // A linear search in document order, so the first of two members with the same key is found.
  for (const auto& [k, v] : members) {
    if (k == key) return &v;
  }
  return nullptr;
}

std::optional<Json> parse_json(std::string_view text) { return JsonReader(text).document(); }

std::string json_string(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (u < 0x20) {
      static const char hex[] = "0123456789abcdef";
      out += "\\u00";
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Recursion is bounded: a tree that was read is at most `max_json_depth`
// deep, and cargo-quillet builds only shallow ones.
std::string write_json(const Json& v) {
  switch (v.kind) {
    case Json::Kind::null: return "null";
    case Json::Kind::boolean: return v.flag ? "true" : "false";
    case Json::Kind::number: return v.text;
    case Json::Kind::string: return json_string(v.text);
    case Json::Kind::array: {
      std::string out = "[";
      for (const Json& item : v.items) out += (out.size() > 1 ? "," : "") + write_json(item);
      return out + "]";
    }
    case Json::Kind::object: {
      std::string out = "{";
      for (const auto& [k, item] : v.members) out += (out.size() > 1 ? "," : "") + json_string(k) + ":" + write_json(item);
      return out + "}";
    }
  }
  return "null";
}

}  // namespace quillet::cli
