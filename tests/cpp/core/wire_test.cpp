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

#include "lib.h"
#include "syntax/wire.h"
#include "syntax/wire_table.h"
#include "test_tokens.h"

namespace quillet {
namespace {

// The wire's numbers, by the names of the one table.
namespace tag {
#define QUILLET_TEST_CONSTANT(name, value) [[maybe_unused]] constexpr std::uint32_t name = value;
QUILLET_WIRE_TABLE(QUILLET_TEST_CONSTANT)
#undef QUILLET_TEST_CONSTANT
}  // namespace tag

// A record's bytes: a tag, then little-endian u32 fields.
std::string u32(std::uint32_t v) {
  return {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF)};
}
std::string record(std::uint32_t t, std::uint32_t field) { return char(t) + u32(field); }
std::string versioned(const std::string& bytes) { return char(tag::VERSION) + bytes; }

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
  out.resize(wire::encode_output(ts, spans, in, reinterpret_cast<std::uint8_t*>(out.data()), out.size()));
  return out;
}

// Output that copies input tokens refers to them by id, a copied group with
// all it holds in one record; a token that differs in any way is written out.
TEST(Wire, CopiesOfInputTokensAreReferences) {
  std::string bytes(wire::encode_input(test::tokens("x (a, [b; 3]) y")));
  Result<TokenStream> input = wire::decode_input(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  ASSERT_TRUE(input.ok());
  const Tokens in = input.value();
  // The output record, its count, and the trees.
  const std::string one_tree = record(tag::OUT_OUTPUT, 1), three_trees = record(tag::OUT_OUTPUT, 3);
  const std::string ref_group = record(tag::OUT_INPUT_TOKEN, 1);  // the group at id 1
  TokenStream group;
  group.append(in.data() + 1, in[1].len + 1);
  EXPECT_EQ(encoded(group, in), one_tree + ref_group);
  EXPECT_EQ(encoded(in, in), three_trees + record(tag::OUT_INPUT_TOKEN, 0) + ref_group + record(tag::OUT_INPUT_TOKEN, 8));
  // Not copies: a token inside given another text or another span, a punct
  // alone (made again), and a group's token at its id with other contents.
  // Who changes a copied token clears its mark, or the checked builds fail.
  TokenStream renamed = group;
  renamed[1].text = "c";
#if defined(QUILLET_CHECKED)
  EXPECT_DEATH((void)encoded(renamed, in), "check failed: !ts_\\[i\\].from_input");
#endif
  renamed[1].from_input = false;
  TokenStream moved_span = group;
  moved_span[1].span = call_site;
  moved_span[1].from_input = false;
  TokenStream punct;
  punct.push_back(in[3]);
  TokenStream shorter;
  shorter.append(in.data() + 1, 2);
  shorter[0].len = 1;
  shorter[0].from_input = false;
  const TokenStream* others[] = {&renamed, &moved_span, &punct, &shorter};
  for (int k = 0; k < 4; ++k) {
    std::string out = encoded(*others[k], in);
    EXPECT_EQ(out.find(ref_group), std::string::npos) << k;
  }
}

// That every group made is rebuilt from its body, at any depth and beside
// copies, is the round trip through the bridge itself (tests/wire-bridge).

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
  const char in_ident = tag::IN_IDENT, in_punct = tag::IN_PUNCT, in_literal = tag::IN_LITERAL, in_open = tag::IN_OPEN,
             in_close = tag::IN_CLOSE;
  const std::string bad[] = {
      std::string(),                                          // not even the version
      std::string(1, char(tag::VERSION + 1)),                 // another version
      good.substr(1),                                         // no version
      versioned({in_close}),                                  // a close with nothing open
      versioned({in_open, 0}),                                // a group never closed
      versioned({in_open, 7, in_close}),                      // no such delimiter
      versioned({in_punct, 'A', 0}),                          // `A` is no punctuation
      versioned(std::string{in_ident, 0} + u32(0xFFFF'FFFF)), // a length past the end
      versioned({char(tag::OUT_IDENT)}),                      // an output record
      versioned(std::string{in_literal} + u32(0)),            // an empty literal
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
  std::string bytes(1, char(tag::VERSION));
  auto ident = [&](const std::string& text) {
    bytes += char(tag::IN_IDENT);
    bytes += '\0';
    std::uint32_t n = static_cast<std::uint32_t>(text.size());
    for (int k = 0; k < 4; ++k) bytes += static_cast<char>(n >> (8 * k) & 0xFF);
    bytes += text;
  };
  ident("enum");
  ident("E");
  bytes += char(tag::IN_OPEN);
  bytes += char(tag::BRACE);
  for (int i = 0; i < 2'000'000; ++i) {
    ident("V" + std::to_string(i));
    bytes += {char(tag::IN_PUNCT), ',', '\0'};  // a comma, alone
  }
  bytes += char(tag::IN_CLOSE);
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
