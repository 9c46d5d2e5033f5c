// The generators on whole derive inputs: where clauses, the exact tokens and
// spans of an expansion, and the enum arms.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lexer/source_text.h"
#include "emit/builder.h"
#include "expand.h"
#include "lib.h"
#include "syntax/literal.h"
#include "syntax/parse.h"
#include "test_tokens.h"

namespace quillet {
namespace {

std::string where_clause_of(const std::string& item) {
  TokenStream ts = test::tokens(item);
  Result<DeriveInput> input = parse_derive_input(ts);
  EXPECT_TRUE(input.ok()) << item << ": " << input.error().message;
  if (!input.ok()) return "";
  const Generics& g = input.value().generics;
  WhereClause w = generate_where_clause(ts, g, g.has_where ? &g.where_clause : nullptr);
  TokenStream out;
  Builder b(out);
  print_where_clause(w, b);
  return to_source(out);
}

TEST(WhereClause, EveryRowOfTheTable) {
  struct Row {
    const char* generics;
    const char* where_clause;
  };
  const Row rows[] = {
      {"<T>", "where T: ::core::fmt::Display"},
      {"<T: Debug>", ""},
      {"<T: ?Sized>", ""},
      {"<'a, T: 'a>", "where T: ::core::fmt::Display"},
      {"<T> where T: 'static", "where T: 'static + ::core::fmt::Display"},
      {"<T> where T:", "where T: ::core::fmt::Display"},
      {"<T> where T: Clone", "where T: Clone"},
      {"<T> where for<'a> T: Fn(&'a u8)", "where for<'a> T: Fn(&'a u8)"},
      {"<T, U> where T: Clone", "where T: Clone, U: ::core::fmt::Display"},
      {"<T> where Vec<T>: Debug", "where Vec<T>: Debug, T: ::core::fmt::Display"},
      {"<'a, 'b, T> where T: 'a, T: 'b", "where T: 'a + ::core::fmt::Display, T: 'b"},
      {"<'a, const N: usize>", ""},
      {"<T: Debug> where", ""},
      // Declaration order, so the output is the same on every run.
      {"<A, B>", "where A: ::core::fmt::Display, B: ::core::fmt::Display"},
      // Separators as written: a final `,` or `+` is used, not doubled.
      {"<T, U> where U: Clone,", "where U: Clone, T: ::core::fmt::Display"},
      {"<'a, T> where T: 'a +", "where T: 'a + ::core::fmt::Display"},
      // Only a single identifier constrains a parameter.
      {"<T> where T::Item: Clone, &'static T: Clone, Self: Sized",
       "where T::Item: Clone, &'static T: Clone, Self: Sized, T: ::core::fmt::Display"},
      // The first matching predicate gets the bound, later ones stay.
      {"<T> where T:, T:", "where T: ::core::fmt::Display, T:"},
      // A colon before `,` is joint: it must not glue with the added `::`.
      {"<T, U> where T:, U: Clone", "where T: ::core::fmt::Display, U: Clone"},
      // A macro_rules `$t:ty` is looked through.
      {"<T> where \xc2\xabT\xc2\xbb: Clone", "where T: Clone"},
  };
  for (const Row& r : rows) {
    std::string item = std::string("struct S") + r.generics + " {}";
    EXPECT_EQ(where_clause_of(item), r.where_clause) << r.generics;
  }
}

TEST(WhereClause, SpansOfTheAddedPredicate) {
  TokenStream ts = test::tokens("struct S<'a, T> {}");
  Result<DeriveInput> input = parse_derive_input(ts);
  ASSERT_TRUE(input.ok());
  WhereClause w = generate_where_clause(ts, input.value().generics, nullptr);
  EXPECT_EQ(w.where_kw.span, call_site);
  ASSERT_EQ(w.predicates.size(), 1u);
  const WherePredicate& p = w.predicates[0];
  EXPECT_EQ(p.head[0].span, 6u);  // `T` of the declaration
  EXPECT_EQ(p.colon[0].span, call_site);
  Tokens bound = p.bounds[0].tokens;
  ASSERT_EQ(bound.size(), 9u);  // :: core :: fmt :: Display
  for (std::size_t i = 0; i < bound.size(); ++i) {
    bool second_colon = bound[i].is_punct(':') && bound[i].spacing == Spacing::alone;
    EXPECT_EQ(bound[i].span, second_colon ? mixed_site : call_site) << i;
  }
}

TEST(WhereClause, InputWhereKeepsItsSpan) {
  TokenStream ts = test::tokens("struct S<T> where T: 'static {}");
  Result<DeriveInput> input = parse_derive_input(ts);
  ASSERT_TRUE(input.ok());
  const Generics& g = input.value().generics;
  WhereClause w = generate_where_clause(ts, g, &g.where_clause);
  EXPECT_EQ(w.where_kw.span, 5u);
  ASSERT_EQ(w.predicates[0].bounds.size(), 2u);
  EXPECT_EQ(w.predicates[0].bounds[0].plus[0].span, call_site);
}

// Both the scanned and the sorted index: the first index of each name,
// whatever the order of the names and however many share a prefix.
TEST(NameIndex, FindsTheFirstIndexOfEachName) {
  for (std::size_t count : {3u, 40u}) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < count; ++i) texts.push_back(std::string(i % 3, 'a') + std::to_string((i * 7) % count / 2));
    texts.push_back("");
    std::vector<Str> names(texts.begin(), texts.end());
    NameIndex index({names.data(), static_cast<std::uint32_t>(names.size())});
    for (std::size_t i = 0; i < texts.size(); ++i) {
      auto first = std::find(texts.begin(), texts.end(), texts[i]) - texts.begin();
      EXPECT_EQ(index.find(texts[i]), texts[i].empty() ? npos : std::uint32_t(first)) << count << " " << texts[i];
    }
    EXPECT_EQ(index.find("b"), npos);
    EXPECT_EQ(index.find("aa"), npos);
    EXPECT_EQ(index.find("aaa0"), npos);
  }
}

TEST(JoinPaths, RelativeAndAbsolute) {
  const Str segments[] = {"a", "b"};
  EXPECT_EQ(to_source(join_paths({segments, 2}, true)), "a::b");
  EXPECT_EQ(to_source(join_paths({segments, 2}, false)), "::a::b");
}

Expansion expand(const std::string& item) {
  TokenStream ts = test::tokens(item);
  return derive_error(ts);
}

TEST(Expansion, ExactTokensOfAStruct) {
  TokenStream ts = test::tokens("#[doc = \" Hello {name}\"] pub struct S<'a, T: 'a> { name: &'a T, formatter: u8 }");
  Expansion e = derive_error(ts);
  ASSERT_FALSE(e.panicked) << e.panic_message;
  EXPECT_EQ(to_source(e.tokens),
            "#[allow(non_upper_case_globals, unused_attributes, unused_qualifications)] const _: () = "
            "{impl<'a, T: 'a> ::core::fmt::Display for S<'a, T> where T: ::core::fmt::Display "
            "{fn fmt(&self, formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result "
            "{#[allow(unused_variables)] let Self {name, formatter} = self; write!(formatter, \"Hello {}\", name)}}};");
  // Spans: input tokens keep theirs, `formatter` of the signature and of
  // `write!` is mixed-site, the rewritten message carries the doc attribute's
  // `[…]`, and its arguments point at the doc's literal.
  std::vector<std::pair<std::string, Span>> idents;
  for (const Token& t : e.tokens)
    if (t.is_ident() || t.is_literal()) idents.emplace_back(t.text, t.span);
  auto span_of = [&](const std::string& text, int nth) {
    for (auto& [s, span] : idents)
      if (s == text && nth-- == 0) return span;
    return Span(12345);
  };
  const Span doc_attribute = 1, doc_literal = 4, name_decl = 7, field_name = 18, field_formatter = 25;
  EXPECT_EQ(span_of("S", 0), name_decl);
  EXPECT_EQ(span_of("formatter", 0), mixed_site);
  EXPECT_EQ(span_of("name", 0), field_name);
  EXPECT_EQ(span_of("formatter", 1), field_formatter);
  EXPECT_EQ(span_of("formatter", 2), mixed_site);
  EXPECT_EQ(span_of("Hello {}", 0), doc_attribute);
  // The argument points at the message and resolves at the field's name.
  ASSERT_EQ(e.spans.size(), 1u);
  EXPECT_EQ(span_of("name", 1), first_derived);
  EXPECT_EQ(e.located(span_of("name", 1)), doc_literal);
  EXPECT_EQ(e.spans[0].resolved, field_name);
  EXPECT_EQ(span_of("impl", 0), call_site);
  EXPECT_EQ(span_of("write", 0), call_site);
  EXPECT_EQ(span_of("T", 2), 12u);  // the added predicate: the parameter's declaration
}

// Where each argument resolves: at its field's name, at the call site for a
// tuple field, and nowhere new for a name that no field has (the compiler
// then reports it at the message, as it would any unknown name).
TEST(Expansion, ArgumentsResolveWhereTheirBindingsAre) {
  struct Row {
    std::string item;
    std::vector<std::pair<std::string, Span>> resolved;  // per argument; npos: not derived
  };
  const Row rows[] = {
      {"#[doc = \"{a} {b}\"] struct S { a: u8, b: u8 }", {{"a", 8}, {"b", 12}}},
      {"#[doc = \"{0} {1} {2}\"] struct T(u8, u8);", {{"_0", call_site}, {"_1", call_site}, {"_2", npos}}},
      {"#[doc = \"{nope}\"] struct U { a: u8 }", {{"nope", npos}}},
      {"#[doc = \"{x}\"] struct V;", {{"x", npos}}},
      {"#[doc = \"{type}\"] struct W { r#type: u8 }", {{"type", 8}}},
  };
  for (const Row& r : rows) {
    Expansion e = expand(r.item);
    ASSERT_FALSE(e.panicked) << r.item;
    std::vector<std::pair<std::string, Span>> got;
    for (std::uint32_t i = 0; i + 1 < e.tokens.size(); ++i) {
      const Token& t = e.tokens[i];
      if (!t.is_ident() || e.located(t.span) != 4) continue;
      got.emplace_back(std::string(t.text), is_derived(t.span) ? e.spans[t.span - first_derived].resolved : npos);
    }
    EXPECT_EQ(got, r.resolved) << r.item;
  }
}

TEST(Expansion, ShapesAndNoMessage) {
  struct Row {
    const char* item;
    const char* body;  // what follows the signature's opening brace
  };
  const Row rows[] = {
      {"#[doc = \"u\"] struct S;", "#[allow(unused_variables)] let _ = self; write!(formatter, \"u\")"},
      {"#[doc = \"b\"] struct S {}", "#[allow(unused_variables)] let Self {} = self; write!(formatter, \"b\")"},
      {"#[doc = \"p\"] struct S();", "#[allow(unused_variables)] let Self() = self; write!(formatter, \"p\")"},
      {"#[doc = \"{1}\"] struct S(u8, u8, u8);",
       "#[allow(unused_variables)] let Self(_0, _1, _2) = self; write!(formatter, \"{}\", _1)"},
  };
  for (const Row& r : rows) {
    Expansion e = expand(r.item);
    std::string text = to_source(e.tokens);
    auto at = text.find("::core::fmt::Result {");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.substr(at + 21, text.size() - at - 21 - 4), r.body) << r.item;
  }
  EXPECT_EQ(to_source(expand("struct S<T>(T);").tokens),
            "#[allow(non_upper_case_globals, unused_attributes, unused_qualifications)] const _: () = {};");
}

TEST(Expansion, EnumArms) {
  Expansion e = expand(
      "enum E<T> { #[doc = \"a {0}\"] A(T, u8), #[doc = \"b {x}\"] B { x: u8, y: u8 }, #[doc = \"c\"] C = 3 }");
  ASSERT_FALSE(e.panicked) << e.panic_message;
  EXPECT_EQ(to_source(e.tokens),
            "#[allow(non_upper_case_globals, unused_attributes, unused_qualifications)] const _: () = "
            "{impl<T> ::core::fmt::Display for E<T> where T: ::core::fmt::Display "
            "{fn fmt(&self, formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result "
            "{#[allow(unused_variables)] match self {Self::A(_0, _1) => {write!(formatter, \"a {}\", _0)}, "
            "Self::B {x, y} => {write!(formatter, \"b {}\", x)}, Self::C => {write!(formatter, \"c\")},}}}};");
}

TEST(Expansion, PrefixedArm) {
  Expansion e = expand(
      "#[doc = \" Failure\"] #[prefix_enum_doc_attributes] enum E { #[doc = \" Timed out after {0}s\"] T(u8) }");
  std::string text = to_source(e.tokens);
  EXPECT_NE(text.find("Self::T(_0) => {write!(formatter, \"Failure\")?; write!(formatter, \": \")?; "
                      "write!(formatter, \"Timed out after {}s\", _0)},"),
            std::string::npos)
      << text;
}

TEST(Expansion, EmptyEnumKeepsTheBounds) {
  for (const char* item : {"enum E<T> {}", "#[prefix_enum_doc_attributes] enum E<T> {}",
                           "#[doc = \"a\"] #[doc = \"b\"] enum E<T> {}"}) {
    Expansion e = expand(item);
    ASSERT_FALSE(e.panicked) << item;
    EXPECT_EQ(to_source(e.tokens),
              "#[allow(non_upper_case_globals, unused_attributes, unused_qualifications)] const _: () = "
              "{impl<T> ::core::fmt::Display for E<T> where T: ::core::fmt::Display "
              "{fn fmt(&self, formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result "
              "{unreachable!(\"empty enums cannot be instantiated and thus cannot be printed\")}}};")
        << item;
  }
}

// An error replaces the whole output: `::core::compile_error! { "…" }` with
// the path at the start span and the braces and literal at the end span,
// each resolving at the call site.
void expect_error(const std::string& item, const std::string& message, Span start, Span end) {
  Expansion e = expand(item);
  ASSERT_FALSE(e.panicked) << item << ": " << e.panic_message;
  ASSERT_EQ(e.tokens.size(), 9u) << to_source(e.tokens);
  EXPECT_EQ(to_source(e.tokens), "::core::compile_error! {" + test::str(quote_string(message)) + "}") << item;
  auto resolved = [&](Span s) { return is_derived(s) ? e.spans[s - first_derived].resolved : s; };
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(e.located(e.tokens[i].span), i < 7 ? start : end) << item << " token " << i;
    EXPECT_EQ(resolved(e.tokens[i].span), call_site) << item << " token " << i;
  }
}

TEST(Errors, UnionsAndMissingMessages) {
  // Spans count tokens: `#`=0, `[...]`=1 (3 inside), `pub`=5 …
  expect_error("#[doc = \"x\"] pub union U { a: u8 }", "Unions are not supported", 0, 8);
  expect_error("pub union U { a: u8 }", "Unions are not supported", 0, 3);
  expect_error("union U { a: u8 }", "Unions are not supported", 0, 2);
  expect_error("#[doc = \"x\"] enum E { A, B }", "Missing doc comments", 0, 7);
  expect_error("enum E { A }", "Missing doc comments", 0, 2);
  // The first variant without a message, from its first attribute to its
  // discriminant, its fields or its name.
  expect_error("enum E { #[doc = \"a\"] A, #[allow(x)] B = 1 + 2, C }", "missing doc comment", 10, 19);
  expect_error("enum E { #[doc = \"a\"] A, B(u8), C }", "missing doc comment", 10, 11);
  expect_error("enum E { B { x: u8 }, #[doc = \"a\"] A }", "missing doc comment", 3, 4);
}

TEST(Errors, PanicInALaterVariantComesFirst) {
  Expansion e = expand("enum E { A, #[doc = \"a\"] #[doc = \"b\"] B }");
  ASSERT_TRUE(e.panicked);
  EXPECT_EQ(e.panic_message.substr(0, 25), "Multi-line comments are d");
  e = expand("#[prefix_enum_doc_attributes] enum E { #[quillet] A }");
  ASSERT_TRUE(e.panicked);
  EXPECT_EQ(e.panic_message.substr(0, 31), "Missing doc comment on enum wit");
}

// What the tools learn of an expansion without reading its tokens: each
// argument with whether its scope binds it and what that scope binds, and
// the error with its spans.
TEST(Facts, ArgumentsAndTheirScopes) {
  struct Row {
    const char* item;
    const char* facts;  // `name+` bound, `name-` not, `@span`, `[scope]`
  };
  const Row rows[] = {
      {"#[doc = \" {a} {b} {type}\"] struct S { a: u8, r#type: u8 }", "[a type] a+@4 b-@4 r#type+@4"},
      {"#[doc = \" {0} {1} {00} {01}\"] struct S(u8);", "[_0] _0+@4 _1-@4 _00-@4 _01-@4"},
      {"#[doc = \" {x}\"] struct S;", "[] x-@4"},
      {"#[doc = \" no arguments\"] struct S { a: u8 }", "[a]"},
      // The prefix comes first in every arm, bound to that arm's fields.
      {"#[prefix_enum_doc_attributes] #[doc = \" {code}\"] enum E { #[doc = \" {0}\"] A(u8), "
       "#[doc = \" b\"] B { code: u8 } }",
       "[_0] code-@7 _0+@15 [code] code+@7"},
  };
  for (const Row& r : rows) {
    Expansion e = expand(r.item);
    ASSERT_FALSE(e.panicked) << r.item;
    EXPECT_FALSE(e.facts.failed) << r.item;
    std::string got;
    std::uint32_t scope = npos;
    auto word = [&](const std::string& w) { got += (got.empty() ? "" : " ") + w; };
    auto show_scope = [&](std::uint32_t i) {
      std::string names;
      for (Str n : e.facts.scopes[i]) names += (names.empty() ? "" : " ") + test::str(n);
      word("[" + names + "]");
    };
    for (const Facts::Argument& a : e.facts.arguments) {
      for (std::uint32_t i = scope == npos ? 0 : scope + 1; i <= a.scope; ++i) show_scope(i);
      scope = a.scope;
      word((a.raw ? "r#" : "") + test::str(a.name) + (a.bound ? "+" : "-") + "@" + std::to_string(a.span));
    }
    for (std::uint32_t i = scope == npos ? 0 : scope + 1; i < e.facts.scopes.size(); ++i) show_scope(i);
    EXPECT_EQ(got, r.facts) << r.item;
  }
}

TEST(Facts, TheErrorWithItsSpans) {
  Expansion e = expand("union U { a: u8 }");
  ASSERT_TRUE(e.facts.failed);
  EXPECT_EQ(e.facts.error.message, "Unions are not supported");
  EXPECT_EQ(e.facts.error.start, 0u);
  EXPECT_EQ(e.facts.error.end, 2u);
  EXPECT_TRUE(e.facts.arguments.empty());

  e = expand("#[doc = \" {a}\"] enum E { #[doc = \" {a}\"] A { a: u8 }, B }");
  ASSERT_TRUE(e.facts.failed);
  EXPECT_EQ(e.facts.error.message, "missing doc comment");
  EXPECT_EQ(e.facts.error.start, 19u);  // the variant `B`
  EXPECT_EQ(e.facts.error.end, 19u);

  e = expand("#[doc = \" m\"] struct S { a: u8 }");
  EXPECT_FALSE(e.facts.failed);
}

}  // namespace
}  // namespace quillet

namespace quillet {
namespace {

// A panic as the tools learn it: its kind, the attribute it blames (as the
// index of its `#`) and the variant whose list that is; and the attribute
// and literal each message was read from.
TEST(Facts, PanicsAndTheAttributesToBlame) {
  struct Row {
    const char* item;
    PanicKind kind;
    std::uint32_t blamed;   // the `#` of the attribute to blame, or npos
    std::uint32_t variant;  // npos: the type's own attributes
  };
  const Row rows[] = {
      // Two lines of text: the second is to blame.
      {"#[doc = \" a\"] #[doc = \" b\"] struct S;", PanicKind::multi_line, 5, npos},
      // One line of text and something else: the other attribute is.
      {"#[doc = \" a\"] #[doc(hidden)] struct S;", PanicKind::multi_line, 5, npos},
      {"#[doc(hidden)] #[doc = \" a\"] struct S;", PanicKind::multi_line, 0, npos},
      {"#[doc(hidden)] struct S;", PanicKind::doc_not_string, 0, npos},
      {"#[quillet(1)] struct S;", PanicKind::quillet_argument, 0, npos},
      {"enum E { #[doc = \" a\"] A, #[doc = \" b\"] #[doc = \" c\"] B }", PanicKind::multi_line, 15, 1},
      {"#[prefix_enum_doc_attributes] enum E { #[doc = \" a\"] A }", PanicKind::missing_prefix, npos, npos},
  };
  for (const Row& r : rows) {
    Expansion e = expand(r.item);
    ASSERT_TRUE(e.panicked) << r.item;
    EXPECT_EQ(e.facts.panic.kind, r.kind) << r.item;
    std::uint32_t blamed = e.facts.panic.attribute ? e.facts.panic.attribute->tokens.begin : npos;
    EXPECT_EQ(blamed, r.blamed) << r.item;
    EXPECT_EQ(e.facts.panic.variant, r.variant) << r.item;
  }
  // The panic's text is the derive's own, whatever the tools learn.
  EXPECT_EQ(expand("#[doc(hidden)] struct S;").panic_message, "not implemented");

  Expansion e = expand("#[prefix_enum_doc_attributes] #[doc = \" p\"] enum E { #[quillet(\"a\")] #[doc = \" x\"] A, "
                       "#[doc = \" b\"] B }");
  ASSERT_FALSE(e.panicked) << e.panic_message;
  EXPECT_EQ(e.facts.panic.kind, PanicKind::none);
  std::string got;
  for (const Facts::Source& s : e.facts.messages) {
    got += (s.variant == npos ? std::string("type") : std::to_string(s.variant)) + "@" +
           std::to_string(s.attribute->tokens.begin) + ":" + test::str(e.facts.input.tokens[s.literal].text) + " ";
  }
  EXPECT_EQ(got, "type@3:\" p\" 0@11:\"a\" 1@23:\" b\" ");
}

}  // namespace
}  // namespace quillet
