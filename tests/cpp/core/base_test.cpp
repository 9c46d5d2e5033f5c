// The conversions base/ allows, and the checks of its accessors.
#include <gtest/gtest.h>

#include <concepts>
#include <string>
#include <string_view>

#include "base/buf.h"
#include "base/opt.h"
#include "base/str.h"
#include "emit/builder.h"
#include "syntax/span.h"
#include "test_tokens.h"

namespace quillet {
namespace {

// Into views implicitly; into owners only when written; never from a
// temporary owner, which the view would outlive.
static_assert(std::convertible_to<Str, std::string_view>);
static_assert(!std::convertible_to<Str, std::string>);
static_assert(std::constructible_from<std::string, Str>);
static_assert(std::convertible_to<const std::string&, Str>);
static_assert(std::convertible_to<std::string_view, Str>);
static_assert(!std::constructible_from<Str, std::string&&>);
static_assert(!std::constructible_from<Str, std::string>);
static_assert(!std::constructible_from<Str, decltype(nullptr)>);
// A buffer is viewed implicitly, and filled from a view only when written,
// so `=` copies into a buffer and aliases into a view.
static_assert(std::convertible_to<Buf<int>, View<int>>);
static_assert(!std::convertible_to<View<int>, Buf<int>>);
static_assert(std::constructible_from<Buf<int>, View<int>>);

TEST(Base, BufferAssignmentCopiesAndViewAssignmentAliases) {
  Buf<int> a;
  a.push_back(1);
  View<int> alias = a;
  Buf<int> copy(alias);
  a[0] = 2;
  EXPECT_EQ(alias[0], 2);
  EXPECT_EQ(copy[0], 1);
}

TEST(Base, OneNotFound) {
  Str s = "abc";
  EXPECT_EQ(s.find('x'), npos);
  EXPECT_EQ(s.find("bd"), npos);
  EXPECT_EQ(s.find('c'), 2u);
  std::uint32_t index = npos;  // token indices use the same value
  EXPECT_EQ(s.find('x'), index);
  EXPECT_EQ(s.substr(1), "bc");
  EXPECT_EQ(s.substr(5), "");
  EXPECT_EQ(s.substr(1, 1), "b");
}

#if defined(QUILLET_CHECKED)
TEST(BaseDeathTest, AccessorsCheckTheirIndex) {
  Buf<int> b;
  b.push_back(7);
  View<int> v = b;
  Str s = "ab";
  Opt<int> none;
  EXPECT_DEATH((void)v[1], "check failed");
  EXPECT_DEATH((void)b[1], "check failed");
  EXPECT_DEATH((void)View<int>().front(), "check failed");
  EXPECT_DEATH((void)Buf<int>().back(), "check failed");
  EXPECT_DEATH((void)v.slice(0, 2), "check failed");
  EXPECT_DEATH((void)s[2], "check failed");
  EXPECT_DEATH((void)Str().back(), "check failed");
  EXPECT_DEATH(s.remove_prefix(3), "check failed");
  EXPECT_DEATH((void)*none, "check failed");
  EXPECT_EQ(v[0] + s[1], 7 + 'b');
}

// A buffer grows only in the arena it was made in, and only an expansion,
// which installs a span table, derives spans.
TEST(BaseDeathTest, TheContextIsChecked) {
  Buf<int> outer;
  outer.push_back(1);
  {
    Arena other;
    ContextScope scope(other);
    Buf<int> inner;
    inner.push_back(2);
    inner.reserve(1000);  // its own arena: fine
    outer.push_back(3);   // room left: no growth
    EXPECT_DEATH(outer.reserve(1000), "check failed: data == nullptr");
    EXPECT_DEATH((void)resolved_at(1, 2), "check failed: table != nullptr");
    SpanTable table;
    ContextScope expansion(other, &table);
    EXPECT_EQ(resolved_at(1, 1), 1u);
    EXPECT_EQ(resolved_at(1, 2), first_derived);
    EXPECT_EQ(location_of(table, first_derived), 1u);
  }
  outer.reserve(1000);
  EXPECT_EQ(outer[1], 3);
}

TEST(BaseDeathTest, AGroupClosesInTheBuilderThatOpenedIt) {
  TokenStream a, b;
  Builder in_a(a), in_b(b);
  Builder::Group g = in_a.open(Delim::paren);
  (void)in_b.open(Delim::paren);
  in_a.ident("x");
  EXPECT_DEATH(in_b.close(g), "check failed: group.owner_ == this");
  in_a.close(g);
  EXPECT_EQ(a[0].len, 1u);
}
#endif

}  // namespace
}  // namespace quillet
