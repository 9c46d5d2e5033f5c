// Writes the seed corpus of derive_fuzz: a few real derive inputs, encoded.
#include <cstdio>
#include <string>

#include "syntax/wire.h"
#include "test_tokens.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const char* items[] = {
      "#[doc = \" Hello {name}\"] pub struct S<'a, T: 'a + ?Sized> where T: Clone, { name: &'a T }",
      "#[prefix_enum_doc_attributes] #[doc = \" E\"] enum E<T> { #[doc = \" a {0}\"] A(T), B { x: u8 } = 3, C }",
      "#[quillet(\"x {0:?}\")] struct T(u8, [u8; 3], (u16,));",
      "union U { a: u8 }",
      "pub(crate) struct W<const N: usize = { 3 }, T = Vec<Vec<u8>>> \xc2\xabpub\xc2\xbb;",
  };
  int n = 0;
  for (const char* item : items) {
    std::string bytes = quillet::wire::encode_input(quillet::test::tokens(item));
    std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 1;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return 0;
}
