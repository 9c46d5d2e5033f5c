// The byte form across the C ABI: a round trip, and buffers that only a bug
// could produce, which must end in a panic message and never in a crash.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lib.h"
#include "syntax/wire.h"
#include "test_tokens.h"

namespace quillet {
namespace {

const char* const item = "#[doc = \" Hi {name}\"] pub struct S<'a, T: 'a> { name: &'a (T, [u8; 3]), r#type: \xc2\xabu8\xc2\xbb }";

TEST(Wire, InputRoundTrip) {
  TokenStream ts = test::tokens(item);
  std::string bytes(wire::encode_input(ts));
  Result<TokenStream> back = wire::decode_input(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  ASSERT_TRUE(back.ok()) << back.error().message;
  ASSERT_EQ(back.value().size(), ts.size());
  for (std::size_t i = 0; i < ts.size(); ++i) {
    const Token &a = ts[i], &b = back.value()[i];
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.len, b.len);
    EXPECT_EQ(a.raw, b.raw);
    EXPECT_EQ(a.ch, b.ch);
    EXPECT_EQ(a.delim, b.delim);
    EXPECT_EQ(b.span, i);  // ids are positions
  }
}

std::string encoded(Tokens ts, Tokens in, View<DerivedSpan> spans = {}) {
  std::string out(wire::output_size(ts, spans), '\0');
  out.resize(wire::encode_output(ts, spans, in, reinterpret_cast<std::uint8_t*>(out.data())));
  return out;
}

// The output's records read back as the bridge reads them: each body's
// groups taken, in order, off the top of the stack of groups made. Input
// tokens come back from `in` by id, whole trees included.
TokenStream decoded(const std::string& bytes, Tokens in, std::vector<DerivedSpan>* spans = nullptr) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t at = 0;
  auto u8 = [&] { return p[at++]; };
  auto u32 = [&] {
    std::uint32_t v = std::uint32_t(p[at]) | std::uint32_t(p[at + 1]) << 8 | std::uint32_t(p[at + 2]) << 16 |
                      std::uint32_t(p[at + 3]) << 24;
    at += 4;
    return v;
  };
  // Kept in the arena: the tokens outlive this call.
  auto text = [&] {
    std::uint32_t n = u32();
    at += n;
    return keep_text(Str(bytes.data() + at - n, n));
  };
  std::vector<TokenStream> made;
  auto body = [&](std::uint32_t count) {
    TokenStream trees;
    for (std::uint32_t k = 0; k < count; ++k) {
      Token t;
      std::uint8_t tag = u8();
      if (tag == 6) {
        std::uint32_t id = u32();
        trees.append(in.data() + id, in[id].extent());
        continue;
      }
      if (tag == 8) {
        EXPECT_FALSE(made.empty());
        if (made.empty()) return trees;
        trees.append(made.back());
        made.pop_back();
        continue;
      }
      t.span = u32();
      if (tag == 0) {
        t.kind = Kind::ident;
        t.raw = u8() == 1;
      } else if (tag == 1) {
        t.ch = static_cast<char>(u8());
        t.spacing = u8() == 1 ? Spacing::joint : Spacing::alone;
      } else {
        EXPECT_TRUE(tag == 2 || tag == 5) << int(tag);
        t.kind = Kind::literal;
        t.lit = tag == 2 ? LitForm::value : LitForm::parsed;
      }
      if (t.kind != Kind::punct) t.text = text();
      trees.push_back(t);
    }
    return trees;
  };
  while (at < bytes.size()) {
    std::uint8_t tag = u8();
    if (tag == 7) {
      std::uint32_t located = u32();
      std::uint32_t resolved = u32();
      if (spans != nullptr) spans->push_back({located, resolved});
    } else if (tag == 3) {
      Token g;
      g.kind = Kind::group;
      g.span = u32();
      g.delim = static_cast<Delim>(u8());
      TokenStream trees = body(u32());
      g.len = trees.size();
      TokenStream group;
      group.push_back(g);
      group.append(trees);
      made.push_back(group);
    } else {
      EXPECT_EQ(tag, 4);
      TokenStream out = body(u32());
      EXPECT_EQ(at, bytes.size());
      EXPECT_TRUE(made.empty());
      return out;
    }
  }
  ADD_FAILURE() << "no output record";
  return {};
}

void expect_same(Tokens a, Tokens b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::uint32_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].kind, b[i].kind) << i;
    EXPECT_EQ(test::str(a[i].text), test::str(b[i].text)) << i;
    EXPECT_EQ(a[i].span, b[i].span) << i;
    EXPECT_EQ(a[i].len, b[i].len) << i;
    EXPECT_EQ(a[i].delim, b[i].delim) << i;
    EXPECT_EQ(a[i].raw, b[i].raw) << i;
    if (a[i].kind == Kind::punct) {
      EXPECT_EQ(a[i].ch, b[i].ch) << i;
      EXPECT_EQ(a[i].spacing, b[i].spacing) << i;
    }
  }
}

// Output that copies input tokens refers to them by id, a copied group with
// all it holds in one record; a token that differs in any way is written out.
TEST(Wire, CopiesOfInputTokensAreReferences) {
  std::string bytes(wire::encode_input(test::tokens("x (a, [b; 3]) y")));
  Result<TokenStream> input = wire::decode_input(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  ASSERT_TRUE(input.ok());
  const Tokens in = input.value();
  // The output record, its count, and the trees.
  const std::string one_tree("\x04\x01\x00\x00\x00", 5), three_trees("\x04\x03\x00\x00\x00", 5);
  const std::string ref_group("\x06\x01\x00\x00\x00", 5);  // the group at id 1
  TokenStream group;
  group.append(in.data() + 1, in[1].len + 1);
  EXPECT_EQ(encoded(group, in), one_tree + ref_group);
  EXPECT_EQ(encoded(in, in), three_trees + std::string("\x06\x00\x00\x00\x00", 5) + ref_group +
                                 std::string("\x06\x08\x00\x00\x00", 5));
  // Not copies: a token inside given another text or another span, a punct
  // alone (made again), and a group's token at its id with other contents.
  TokenStream renamed = group;
  renamed[1].text = "c";
  TokenStream moved_span = group;
  moved_span[1].span = call_site;
  TokenStream punct;
  punct.push_back(in[3]);
  TokenStream shorter;
  shorter.append(in.data() + 1, 2);
  shorter[0].len = 1;
  const TokenStream* others[] = {&renamed, &moved_span, &punct, &shorter};
  for (int k = 0; k < 4; ++k) {
    std::string out = encoded(*others[k], in);
    EXPECT_NE(out.substr(out.size() - 5), ref_group) << k;
    expect_same(decoded(out, in), *others[k]);
  }
}

// Every group made is rebuilt from its body, at any depth and beside
// copies, made groups inside copied ones' neighbours included; derived
// spans come first.
TEST(Wire, OutputRoundTrip) {
  std::string bytes(wire::encode_input(test::tokens("x (a, [b; 3]) y")));
  Result<TokenStream> input = wire::decode_input(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  ASSERT_TRUE(input.ok());
  const Tokens in = input.value();
  auto made = [](TokenStream ts) {
    for (Token& t : ts) t.span = call_site;
    return ts;
  };
  const TokenStream cases[] = {
      {},
      made(test::tokens("a")),
      made(test::tokens("()")),
      made(test::tokens("a (b [c] {d e} f) g [h] {}")),
      made(test::tokens("((([[x]])) ({y}) z)")),
  };
  for (const TokenStream& ts : cases) expect_same(decoded(encoded(ts, in), in), ts);
  // `x { p ( G ) G } y`: the input's `x`, `y` and group `G` = `(a, [b; 3])`
  // copied, inside made groups and beside them.
  auto group_token = [](Delim d) {
    Token g;
    g.kind = Kind::group;
    g.delim = d;
    return g;
  };
  Token p;
  p.kind = Kind::ident;
  p.text = "p";
  TokenStream copy;
  copy.append(in.data() + 1, in[1].len + 1);
  TokenStream all;
  all.push_back(in[0]);
  all.push_back(group_token(Delim::brace));
  all.push_back(p);
  all.push_back(group_token(Delim::paren));
  all.append(copy);
  all[3].len = all.size() - 4;
  all.append(copy);
  all[1].len = all.size() - 2;
  all.push_back(in[in.size() - 1]);
  std::vector<DerivedSpan> spans;
  const DerivedSpan derived[] = {{0, call_site}, {3, mixed_site}};
  std::string out = encoded(all, in, {derived, 2});
  expect_same(decoded(out, in, &spans), all);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[1].located, 3u);
  EXPECT_EQ(spans[1].resolved, mixed_site);
  // Both copies of `G` are references to it.
  const std::string ref_group("\x06\x01\x00\x00\x00", 5);
  ASSERT_NE(out.find(ref_group), std::string::npos);
  EXPECT_NE(out.find(ref_group), out.rfind(ref_group));
}

// Runs the C ABI entry and checks the contract: 0 with tokens, 1 with a
// message, and a buffer to release either way.
int derive_bytes(std::string_view bytes, std::string* message = nullptr) {
  std::uint8_t* out = nullptr;
  std::size_t len = 0;
  int status = quillet_derive(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &out, &len);
  EXPECT_NE(out, nullptr);
  if (message != nullptr && out != nullptr) message->assign(reinterpret_cast<const char*>(out), len);
  quillet_free(out, len);
  return status;
}

TEST(Wire, TheEntryExpands) {
  std::string message;
  EXPECT_EQ(derive_bytes(wire::encode_input(test::tokens(item)), &message), 0);
  EXPECT_EQ(derive_bytes(wire::encode_input(test::tokens("#[quillet] struct S;")), &message), 1);
  EXPECT_EQ(message.rfind("#[quillet(\"foo\")] must contain string arguments: Error(", 0), 0u) << message;
}

TEST(Wire, MalformedBuffersArePanics) {
  std::string good(wire::encode_input(test::tokens(item)));
  const std::string bad[] = {
      std::string("\x04", 1),                      // a close with nothing open
      std::string("\x03\x00", 2),                  // a group never closed
      std::string("\x03\x07\x04", 3),              // no such delimiter
      std::string("\x01\x41\x00", 3),              // `A` is no punctuation
      std::string("\x00\x00\xff\xff\xff\xff", 6),  // a length past the end
      std::string("\x09", 1),                      // no such record
      std::string("\x02\x00\x00\x00\x00", 5),      // an empty literal
  };
  for (const std::string& b : bad) {
    std::string message;
    EXPECT_EQ(derive_bytes(b, &message), 1);
    EXPECT_EQ(message.rfind("quillet: malformed token buffer", 0), 0u) << message;
  }
  // Every truncation and random corruption of a good buffer is handled.
  for (std::size_t n = 0; n < good.size(); ++n) derive_bytes(good.substr(0, n));
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    std::string b = good;
    for (int k = 0; k < 3; ++k) b[rng() % b.size()] = static_cast<char>(rng());
    int status = derive_bytes(b);
    EXPECT_TRUE(status == 0 || status == 1);
  }
}

TEST(Wire, DeepNestingNeedsNoRecursion) {
  std::string src = "#[doc = \"x\"] struct S(";
  for (int i = 0; i < 200000; ++i) src += '(';
  src += "u8";
  for (int i = 0; i < 200000; ++i) src += ')';
  src += ");";
  EXPECT_EQ(derive_bytes(wire::encode_input(test::tokens(src))), 0);
}

// Running out of memory anywhere in an expansion ends in the fixed panic,
// never in an abort: the entry is run in a child whose address space is
// capped a little above what it already uses.
TEST(Wire, OutOfMemoryIsThePanic) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space cap leaves the sanitizer no room for its shadow memory";
#else
#if defined(_WIN32)
  // Windows has no cap on one process's address space (and wine honours no
  // job's memory limit): the Windows build runs this case again with wine's
  // address space capped from outside (tests/windows/), and the child fills
  // the heap up to a little below that cap.
  if (!std::getenv("QUILLET_ADDRESS_SPACE_CAPPED")) GTEST_SKIP() << "runs with the address space capped from outside";
#endif
  // `enum E { V0, V1, … }` with two million variants, written straight in the wire form.
  std::string bytes;
  auto ident = [&](const std::string& text) {
    bytes += '\0';
    bytes += '\0';
    std::uint32_t n = static_cast<std::uint32_t>(text.size());
    for (int k = 0; k < 4; ++k) bytes += static_cast<char>(n >> (8 * k) & 0xFF);
    bytes += text;
  };
  ident("enum");
  ident("E");
  bytes += "\x03\x02";  // an open brace
  for (int i = 0; i < 2'000'000; ++i) {
    ident("V" + std::to_string(i));
    bytes += std::string("\x01,\x00", 3);  // a comma, alone (a literal would stop at its NUL)
  }
  bytes += '\x04';
  EXPECT_EXIT(
      {
#if defined(_WIN32)
        void* taken = nullptr;  // a chain of blocks, each holding the one before
        while (void* block = std::malloc(1u << 20)) {
          *static_cast<void**>(block) = taken;
          taken = block;
        }
        for (int i = 0; i < 64 && taken != nullptr; ++i) {
          void* before = *static_cast<void**>(taken);
          std::free(taken);
          taken = before;
        }
#else
        long pages = 0;
        if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
          if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
          std::fclose(f);
        }
        rlimit cap{};
        cap.rlim_cur = cap.rlim_max = static_cast<rlim_t>(pages) * 4096 + (64u << 20);
        if (pages == 0 || setrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(3);
#endif
        std::uint8_t* out = nullptr;
        std::size_t len = 0;
        int status = quillet_derive(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &out, &len);
        bool panic = status == 1 && std::string(reinterpret_cast<const char*>(out), len) == "quillet: out of memory";
        std::_Exit(panic ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
}  // namespace quillet
