// The words of the structure-aware fuzz target: each input byte picks one,
// and the words joined by spaces are the Rust text. Keywords, punctuation
// (joint pairs as one word), literals, doc comments and the names the
// derive reads, so that mutations stay close to real items.
#pragma once

#include <cstddef>
#include <string_view>

namespace quillet::fuzz {

inline constexpr std::string_view rust_words[] = {
    // 0: delimiters and attribute syntax
    "#", "!", "[", "]", "(", ")", "{", "}", "<", ">", ",", ";", ":", "::", "=", "\n",
    // 16: the derive and its helpers
    "derive", "Display", "quillet", "quillet::Display", "::quillet::Display", "ignore_extra_doc_attributes",
    "prefix_enum_doc_attributes", "doc", "hidden", "cfg_attr", "Debug", "Clone", "macro_rules", "$", "$name", "=>",
    // 32: items and types
    "struct", "enum", "union", "pub", "crate", "pub(crate)", "where", "impl", "for", "fn", "mod", "const", "static",
    "type", "trait", "dyn", "T", "U", "'a", "'static", "Self", "self", "Vec", "Option", "u8", "usize", "str", "Fn",
    "?Sized", "_", "r#type", "r#fn",
    // 64: names of fields and variants
    "x", "y", "name", "code", "A", "B", "C", "V", "S", "E", "inner", "0", "1", "2", "__", "caf\u00e9",
    // 80: other punctuation
    "&", "&'a", "+", "?", "*", "-", "->", "..", "..=", "'", "@", "|", "^", "~", "%", "/", ".", "==", "!=", "<=",
    ">=", "&&", "||", "<<", ">>", "+=",
    // 106: literals
    "\"a\"", "\"{x}\"", "\"{0} and {1:?}\"", "\"{name:>8.3}\"", "\"{{}}\"", "\"{\"", "\"}\"", "\"{}\"",
    "\"\\u{1F600} {x}\\n\"", "r\"raw {x}\"", "r#\"r#raw {0}\"#", "b\"bytes\"", "c\"c\"", "'c'", "b'b'", "1u8",
    "1.5", "0x1F", "1e3", "\"\"",
    // 126: doc comments, each with its line end
    "/// Hello {name}\n", "/// {0}\n", "/// plain\n", "///\n", "/// {x:?} {y}\n", "/// {type}\n",
    "/// {unknown}\n", "/// {\n", "/// }\n", "//! inner\n", "/** block {x} */", "/**\n * star {0}\n */",
    "/*! inner block */", "// comment\n", "/* comment */", "/// \u00e9 {caf\u00e9}\n",
};

inline constexpr std::size_t rust_word_count = sizeof(rust_words) / sizeof(rust_words[0]);
static_assert(rust_word_count <= 256, "one byte picks a word");

}  // namespace quillet::fuzz
