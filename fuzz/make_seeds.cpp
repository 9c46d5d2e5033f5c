// Writes seed corpora of the fuzz targets:
//   make_seeds derive DIR   real derive inputs, wire-encoded (derive_fuzz)
//   make_seeds tokens DIR   real items spelt in the words of tokens_fuzz
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "rust_tokens.h"
#include "syntax/wire.h"
#include "test_tokens.h"

namespace {

// Writes seed files for two fuzz targets, one file per sample item, named seed0, seed1 and so on
// inside a directory that must already exist. The first argument of main picks the form of the
// samples: Rust text lexed and wire-encoded, or a string of one-byte indices into rust_words. Both
// paths end in the same file writer, and the first item that fails stops the run with exit code 1,
// leaving earlier files in place.
bool write(const std::string& path, std::string_view bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  return std::fclose(f) == 0;
}

int derive_seeds(const std::string& dir) {
  const char* items[] = {
      "#[doc = \" Hello {name}\"] pub struct S<'a, T: 'a + ?Sized> where T: Clone, { name: &'a T }",
      "#[prefix_enum_doc_attributes] #[doc = \" E\"] enum E<T> { #[doc = \" a {0}\"] A(T), B { x: u8 } = 3, C }",
      "#[quillet(\"x {0:?}\")] struct T(u8, [u8; 3], (u16,));",
      "union U { a: u8 }",
      "pub(crate) struct W<const N: usize = { 3 }, T = Vec<Vec<u8>>> \xc2\xabpub\xc2\xbb;",
  };
  int n = 0;
  for (const char* item : items) {
    if (!write(dir + "/seed" + std::to_string(n++), quillet::wire::encode_input(quillet::test::tokens(item)))) return 1;
  }
  return 0;
}

// `words` split at spaces, each looked up in the table.
bool spell(std::string_view words, std::string& bytes) {
  // The table is searched with the word as written before underscores are touched, so
  // `prefix_enum_doc_attributes` and a lone `_` keep theirs. Empty words from doubled spaces are
  // skipped.
  while (!words.empty()) {
    std::size_t space = words.find(' ');
    std::string_view w = words.substr(0, space);
    words = space == std::string_view::npos ? std::string_view{} : words.substr(space + 1);
    if (w.empty()) continue;
    std::string word(w);
    if (word == "NL") word = "\n";
    std::size_t k = 0;
    while (k < quillet::fuzz::rust_word_count && quillet::fuzz::rust_words[k] != word) ++k;
    // Doc comments carry their line end: spelt with `_` for the spaces.
    if (k == quillet::fuzz::rust_word_count) {
      // The second search tries the word with a line end and without. `///_Hello_{name}` matches
      // `/// Hello {name}\n` at index 126, while `"{0}_and_{1:?}"` matches a string literal that
      // has no line end.
      for (char& c : word) c = c == '_' ? ' ' : c;
      k = 0;
      while (k < quillet::fuzz::rust_word_count && quillet::fuzz::rust_words[k] != word + "\n" &&
             quillet::fuzz::rust_words[k] != word) {
        ++k;
      }
    }
    if (k == quillet::fuzz::rust_word_count) {
      std::fprintf(stderr, "make_seeds: no word `%s`\n", word.c_str());
      return false;
    }
    // The index fits a byte because rust_word_count is at most 256, and tokens_fuzz's modulo
    // leaves it unchanged because k is below the count.
    bytes += static_cast<char>(k);
  }
  return true;
}

int token_seeds(const std::string& dir) {
  const char* items[] = {
      "///_Hello_{name} # [ derive ( Display ) ] pub struct S < 'a , T : 'a + ?Sized > where T : Clone "
      "{ name : &'a T }",
      "///_plain # [ derive ( quillet::Display ) ] # [ prefix_enum_doc_attributes ] enum E { ///_{0} A ( u8 ) , "
      "///_{x:?}_{y} B { x : u8 , y : Vec < u8 > } , ///_plain C }",
      "# [ derive ( Debug , Display , Clone ) ] # [ quillet ( \"{0}_and_{1:?}\" ) ] struct S ( u8 , Option < T > ) ;",
      "mod inner { fn x ( ) { # [ derive ( ::quillet::Display ) ] union U { x : u8 } } }",
      "///_{type} # [ derive ( Display ) ] struct S { r#type : u8 }",
      "# [ ignore_extra_doc_attributes ] ///_Hello_{name} ///_plain # [ derive ( Display ) ] struct S { name : str }",
      "macro_rules ! x { ( $name ) => { # [ derive ( Display ) ] struct $name ; } }",
      "///_{0} # [ derive ( Display ) ] struct S < const x : usize = { 1 } , T : Fn ( ) -> u8 > ( T ) where T : Clone ;",
  };
  int n = 0;
  for (const char* item : items) {
    std::string bytes;
    if (!spell(item, bytes) || !write(dir + "/seed" + std::to_string(n++), bytes)) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 means wrong usage: a wrong argument count or an unknown kind. Code 1 is left for
  // seeds that could not be spelt or written.
  if (argc != 3) return 2;
  std::string kind = argv[1];
  if (kind == "derive") return derive_seeds(argv[2]);
  if (kind == "tokens") return token_seeds(argv[2]);
  return 2;
}
