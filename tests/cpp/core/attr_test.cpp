#include "attr.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "expand.h"
#include "syntax/literal.h"
#include "syntax/parse.h"
#include "test_tokens.h"

namespace quillet {
namespace {

// Outer attributes written inline: those of a struct, or those of an enum
// and of its one variant separated by `|`. The spans are the token positions
// of the derive input made from them.
struct AttrLists {
  TokenStream ts;
  std::vector<View<Attribute>> lists;
};

AttrLists attrs(std::string_view src) {
  std::size_t bar = src.find('|');
  std::string item = bar == std::string_view::npos
                         ? std::string(src) + " struct S;"
                         : std::string(src.substr(0, bar)) + " enum E {" + std::string(src.substr(bar + 1)) + " V }";
  AttrLists out{test::tokens(item), {}};
  Result<DeriveInput> di = parse_derive_input(out.ts);
  EXPECT_TRUE(di.ok()) << item << ": " << di.error().message;
  if (!di.ok()) {
    out.lists.resize(2);
    return out;
  }
  out.lists.push_back(di.value().attrs);
  if (!di.value().variants.empty()) out.lists.push_back(di.value().variants[0].attrs);
  return out;
}

Opt<Message> message(std::string_view src) {
  AttrLists a = attrs(src);
  AttrsHelper helper(a.lists[0]);
  Result<Opt<Message>> r = helper.message(a.ts, a.lists[0]);
  EXPECT_TRUE(r.ok());
  return r.value();
}

// The message of the variant of `a`: the enum's prefix, then the variant's.
Result<Opt<VariantMessage>> variant_message(const AttrLists& a) {
  AttrsHelper helper(a.lists[0]);
  Result<Opt<Message>> prefix = helper.enum_prefix(a.ts, a.lists[0]);
  if (!prefix.ok()) return prefix.failure();
  return helper.variant_message(a.ts, prefix.value(), a.lists[1]);
}

// The panic message of reading the message of `a`, or "" when it reads
// without one.
std::string panic_of(const AttrLists& a) {
  AttrsHelper helper(a.lists[0]);
  if (a.lists.size() == 1) {
    Failure f = helper.message(a.ts, a.lists[0]).failure();
    return f.panic ? test::str(f.error.message) : "";
  }
  Result<Opt<VariantMessage>> r = variant_message(a);
  Failure f = r.failure();
  return f.panic ? test::str(f.error.message) : "";
}

std::string panic_of(std::string_view src) { return panic_of(attrs(src)); }

// Tokens in a compact form: spans after `@` (`m` mixed-site, numbers input
// spans, nothing for call-site); literals as `v«value»`, `p«source»` or
// their input text.
std::string dump(const TokenStream& ts) {
  static const char* const opening[] = {"(", "[", "{", "\xc2\xab"};
  static const char* const closing[] = {")", "]", "}", "\xc2\xbb"};
  auto span = [](Span s) {
    return s == call_site ? std::string() : s == mixed_site ? std::string("@m") : "@" + std::to_string(s);
  };
  std::string out;
  std::vector<std::uint32_t> open;  // groups not yet closed
  for (std::uint32_t i = 0; i < ts.size(); ++i) {
    const Token& t = ts[i];
    if (!out.empty()) out += ' ';
    if (t.is_group()) {
      out += opening[static_cast<int>(t.delim)] + span(t.span);
      open.push_back(i);
    } else if (t.is_ident()) {
      out += (t.raw ? "r#" : "") + std::string(t.text) + span(t.span);
    } else if (t.kind == Kind::punct) {
      out += std::string(1, t.ch) + span(t.span);
    } else {
      std::string text(t.text);
      out += t.lit == LitForm::value    ? "v\xc2\xab" + text + "\xc2\xbb"
             : t.lit == LitForm::parsed ? "p\xc2\xab" + text + "\xc2\xbb"
                                        : text;
      out += span(t.span);
    }
    while (!open.empty() && open.back() + ts[open.back()].len == i) {
      out += std::string(" ") + closing[static_cast<int>(ts[open.back()].delim)];
      open.pop_back();
    }
  }
  return out;
}

TEST(AttrsHelper, FlagsComeFromThePathInAnyForm) {
  struct Case {
    const char* src;
    bool ignore;
    bool prefix;
  };
  const Case cases[] = {
      {"", false, false},
      {"#[ignore_extra_doc_attributes]", true, false},
      {"#[prefix_enum_doc_attributes]", false, true},
      {"#[doc = \" x\"] #[prefix_enum_doc_attributes(x)] #[ignore_extra_doc_attributes = 1]", true, true},
      {"#[ignore_extra_doc_attributes{}] #[prefix_enum_doc_attributes[1, 2]]", true, true},
      {"#[quillet::ignore_extra_doc_attributes] #[::prefix_enum_doc_attributes]", false, false},
      {"#[doc(ignore_extra_doc_attributes)] #[r#prefix_enum_doc_attributes]", false, false},
  };
  for (const Case& c : cases) {
    AttrLists a = attrs(c.src);
    AttrsHelper h(a.lists[0]);
    EXPECT_EQ(h.ignore_extra_doc_attributes, c.ignore) << c.src;
    EXPECT_EQ(h.prefix_enum_doc_attributes, c.prefix) << c.src;
  }
}

struct DocCase {
  const char* src;
  std::string text;
  std::vector<std::string> arguments;
  // The cleaned and reduced text is the literal's own value: the message is
  // written with the source token itself, at its own span. Otherwise it is a
  // new literal at the attribute's bracket group, which rustc cannot look into.
  bool as_written = false;
};

TEST(Message, CleansDocComments) {
  const DocCase cases[] = {
      {R"(#[doc = " Hello {name}"])", "Hello {}", {"name"}},
      {R"(#[doc = ""])", "", {}, true},
      {R"(#[doc = "   "])", "", {}},
      // a block comment `/**`, ` * Hello {name}`, ` */`
      {R"(#[doc = "\n * Hello {name}\n "])", "Hello {}", {"name"}},
      {R"(#[doc = "\n * First\n *\n * Third\n "])", "First\n\nThird", {}},
      {R"(#[doc = "\n\n   a\n\n  b  \n\n"])", "a\n\nb", {}},
      {R"(#[doc = " **Note** read this"])", "Note** read this", {}},
      {R"(#[doc = "*** * x"])", "* x", {}},
      {R"(#[doc = " one\r\n two\r\n"])", "one\ntwo", {}},
      {R"(#[doc = "keep\rcr"])", "keep\rcr", {}, true},
      {R"(#[doc = "\t\u{a0}\u{3000}wide\u{2028}\u{85}"])", "wide", {}},
      {R"(#[doc = "\u{200b}zero width stays\u{200b}"])", "\xe2\x80\x8bzero width stays\xe2\x80\x8b", {}, true},
      {R"(#[doc = r" raw {0}\n"])", "raw {}\\n", {"_0"}},
      {R"(#[doc = r#" raw "quoted" "#])", "raw \"quoted\"", {}},
      {R"(#[doc = r#"raw "quoted" {{x}}"#])", "raw \"quoted\" {{x}}", {}, true},
      {R"(#[doc = " a {x} b {}"])", "a {x} b {}", {}},
      {R"(#[doc = "a {x} b {}"])", "a {x} b {}", {}, true},
  };
  for (const DocCase& c : cases) {
    AttrLists a = attrs(c.src);
    Opt<Message> d = message(c.src);
    ASSERT_TRUE(d) << c.src;
    EXPECT_EQ(d->value, c.text) << c.src;
    if (c.as_written) {
      EXPECT_EQ(d->format_literal.text, a.ts[4].text) << c.src;
      EXPECT_EQ(d->format_literal.lit, LitForm::input) << c.src;
      EXPECT_EQ(d->format_literal.span, 4u) << c.src;  // the doc attribute's literal
    } else {
      EXPECT_EQ(d->format_literal.text, c.text) << c.src;
      EXPECT_EQ(d->format_literal.lit, LitForm::value) << c.src;
      EXPECT_EQ(d->format_literal.span, 1u) << c.src;  // the doc attribute's `[…]`
    }
    EXPECT_EQ(d->source, 4u) << c.src;  // where its arguments point
    std::vector<std::string> names;
    for (const Placeholder& p : d->placeholders) names.emplace_back(p.name.data(), p.name.size());
    EXPECT_EQ(names, c.arguments) << c.src;
  }
}

TEST(Message, ExplicitMessageIsTheLiteralAsWritten) {
  // Not cleaned: spaces, line feeds and asterisks stay.
  Opt<Message> d = message(R"(#[doc = " ignored"] #[quillet(" * keep\n {0} ")] #[doc = " two"])");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->value, " * keep\n {} ");
  EXPECT_EQ(d->format_literal.lit, LitForm::value);
  EXPECT_EQ(d->format_literal.span, 6u);  // the attribute's `[…]`, not the rewritten literal
  EXPECT_EQ(d->source, 9u);
  ASSERT_EQ(d->placeholders.size(), 1u);
  EXPECT_EQ(d->placeholders[0].name, "_0");

  // An unreduced message keeps the input token itself.
  d = message(R"(#[quillet(r"{:?} *")])");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->value, "{:?} *");
  EXPECT_EQ(d->format_literal.lit, LitForm::input);
  EXPECT_EQ(d->format_literal.text, R"(r"{:?} *")");
  EXPECT_EQ(d->format_literal.span, 4u);
  EXPECT_TRUE(d->placeholders.empty());

  for (const char* src : {R"(#[quillet["a"]])", R"(#[quillet{"a"}])", R"(#[quillet("a")] #[quillet(x)])"}) {
    d = message(src);
    ASSERT_TRUE(d) << src;
    EXPECT_EQ(d->value, "a") << src;
  }
}

TEST(Message, NoMessage) {
  for (const char* src : {"", "#[allow(dead_code)]", "#[ignore_extra_doc_attributes]", "#[docs = \"x\"]",
                          "#[my::doc = \"x\"]", "#[Quillet(\"x\")]"})
    EXPECT_FALSE(message(src)) << src;
}

const std::string quillet_panic = "#[quillet(\"foo\")] must contain string arguments: ";
const std::string multi_line =
    "Multi-line comments are disabled by default by quillet. Please consider using block doc comments (/** */) or "
    "adding the #[ignore_extra_doc_attributes] attribute to your type next to the derive.";
const std::string prefix_missing =
    "Missing doc comment on enum with #[prefix_enum_doc_attributes]. Please remove the attribute or add a doc "
    "comment to the enum itself.";

TEST(Message, MalformedQuilletPanics) {
  for (const char* src : {"#[quillet]", "#[quillet = \"x\"]", "#[quillet(x)]", "#[quillet()]", "#[quillet(\"a\", x)]",
                          "#[quillet(\"a\" \"b\")]", "#[quillet(b\"x\")]", "#[quillet('x')]", "#[quillet(1)]",
                          // the first one counts, even when a good one follows
                          "#[quillet(x)] #[quillet(\"a\")]",
                          // and it is checked before any doc comment
                          "#[doc = \" a\"] #[doc = \" b\"] #[quillet]"}) {
    AttrLists a = attrs(src);
    std::size_t first = 0;
    while (first < a.lists[0].size() && !has_path(a.lists[0][first], "quillet")) ++first;
    ASSERT_LT(first, a.lists[0].size()) << src;
    Result<std::uint32_t> arg = parse_string_argument(a.ts, a.lists[0][first]);
    ASSERT_FALSE(arg.ok()) << src;
    EXPECT_EQ(panic_of(src), quillet_panic + test::str(arg.error().debug())) << src;
  }
}

// Literal text the compiler would hand over but that holds no usable value:
// the parser sees a string, the value reader does not.
TEST(Message, UndecodableStringPanics) {
  AttrLists a = attrs(R"(#[quillet("a")])");
  a.ts[4].text = R"("a"suffix)";
  EXPECT_EQ(panic_of(a), quillet_panic + R"(Error("expected string literal"))");

  a = attrs(R"(#[doc = "a"])");
  a.ts[4].text = R"("a"suffix)";
  EXPECT_EQ(panic_of(a), "not implemented");
}

TEST(Message, PanicsInOrderOfPrecedence) {
  struct Case {
    const char* src;
    std::string panic;
  };
  const Case cases[] = {
      // an explicit message wins over any number of doc attributes, of any form
      {R"(#[doc = " a"] #[doc = " b"] #[doc(hidden)] #[quillet("m")])", ""},
      {R"(#[quillet("m")] #[doc = b"x"])", ""},
      // several doc attributes without the flag, whatever their form
      {R"(#[doc = " a"] #[doc = " b"])", multi_line},
      {R"(#[doc(hidden)] #[doc = " a"])", multi_line},
      {R"(#[doc = " a"] #[doc(hidden)])", multi_line},
      {R"(#[doc = b"x"] #[doc = " a"])", multi_line},
      // with it, only the first one matters
      {R"(#[ignore_extra_doc_attributes] #[doc = " a"] #[doc = " b"])", ""},
      {R"(#[ignore_extra_doc_attributes] #[doc(hidden)] #[doc = " a"])", "not implemented"},
      {R"(#[ignore_extra_doc_attributes] #[doc = " a"] #[doc(hidden)])", ""},
      // a doc attribute that holds no string
      {R"(#[doc(hidden)])", "not implemented"},
      {R"(#[doc(alias = "x")])", "not implemented"},
      {R"(#[doc])", "not implemented"},
      {R"(#[doc = b"bytes"])", "not implemented"},
      {R"(#[doc = c"c string"])", "not implemented"},
      {R"(#[doc = 'c'])", "not implemented"},
      {R"(#[doc = 42])", "not implemented"},
      {R"(#[doc = include_str!("x")])", "not implemented"},
      {R"(#[doc = "a"suffix])", "not implemented"},
  };
  for (const Case& c : cases) EXPECT_EQ(panic_of(c.src), c.panic) << c.src;
}

TEST(Message, FirstDocCommentWithTheFlag) {
  Opt<Message> d = message(R"(#[ignore_extra_doc_attributes] #[doc = " one {a}"] #[doc = " two {b}"])");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->value, "one {}");
  EXPECT_EQ(d->format_literal.span, 4u);
  EXPECT_EQ(d->source, 7u);
}

TEST(VariantMessage, PrefixAndFlags) {
  struct Case {
    const char* src;  // the enum's attributes | the variant's
    std::string panic;
  };
  const Case cases[] = {
      // the enum's message is needed, and read before the variant's attributes
      {R"(#[prefix_enum_doc_attributes] | #[doc = " v"])", prefix_missing},
      {R"(#[prefix_enum_doc_attributes] | )", prefix_missing},
      {R"(#[prefix_enum_doc_attributes] | #[quillet(x)])", prefix_missing},
      {R"(#[prefix_enum_doc_attributes] #[doc = " a"] #[doc = " b"] | #[quillet(x)])", multi_line},
      {R"(#[prefix_enum_doc_attributes] #[quillet] | #[doc = " v"])", "quillet"},
      {R"(#[prefix_enum_doc_attributes] #[doc = " e"] | #[quillet(x)])", "quillet"},
      // without the flag the enum's attributes are never read
      {R"(#[quillet(x)] #[doc = " a"] #[doc = " b"] | #[doc = " v"])", ""},
      // flags on a variant change nothing
      {R"(#[doc = " e"] | #[ignore_extra_doc_attributes] #[doc = " a"] #[doc = " b"])", multi_line},
      {R"(#[ignore_extra_doc_attributes] | #[doc = " a"] #[doc = " b"])", ""},
  };
  for (const Case& c : cases) {
    std::string p = panic_of(c.src);
    if (c.panic == "quillet")
      EXPECT_EQ(p.substr(0, quillet_panic.size()), quillet_panic) << c.src;
    else
      EXPECT_EQ(p, c.panic) << c.src;
  }

  AttrLists a = attrs(R"(#[doc = " e"] | #[prefix_enum_doc_attributes] #[doc = " v"])");
  Result<Opt<VariantMessage>> r = variant_message(a);
  ASSERT_TRUE(r.ok() && r.value());
  EXPECT_FALSE(r.value()->enum_message);  // the flag on the variant is not the type's

  a = attrs(R"(#[prefix_enum_doc_attributes] #[doc = " e"] | #[allow(x)])");
  r = variant_message(a);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r.value());
}

TEST(Render, StructMessage) {
  Opt<Message> d = message(R"(#[doc = " Hello {name}, {type}"])");
  ASSERT_TRUE(d);
  TokenStream out;
  write_message(out, *d);
  EXPECT_EQ(dump(out), "write ! ( formatter@m , v«Hello {}, {}»@1 ,@1 name@4 ,@1 r#type@4 )");

  d = message(R"(#[quillet("{:?}")])");
  ASSERT_TRUE(d);
  out.clear();
  write_message(out, *d);
  EXPECT_EQ(dump(out), "write ! ( formatter@m , \"{:?}\"@4 )");
}

TEST(Render, PrefixedVariantMessage) {
  AttrLists a = attrs(R"(#[prefix_enum_doc_attributes] #[doc = " Failure"] | #[doc = " Timed out after {0}s"])");
  AttrsHelper h(a.lists[0]);
  Result<Opt<VariantMessage>> r = variant_message(a);
  ASSERT_TRUE(r.ok() && r.value());
  TokenStream out;
  write_variant_message(out, *r.value());
  EXPECT_EQ(dump(out),
            "write ! ( formatter@m , v«Failure»@4 ) ? ; "
            "write ! ( formatter@m , p«\": \"» ) ? ; "
            "write ! ( formatter@m , v«Timed out after {}s»@12 ,@12 _0@15 )");

  // Without the flag a variant renders alone.
  a = attrs(R"(#[doc = " Failure"] | #[doc = " Timed out"])");
  r = variant_message(a);
  ASSERT_TRUE(r.ok() && r.value());
  out.clear();
  write_variant_message(out, *r.value());
  EXPECT_EQ(dump(out), "write ! ( formatter@m , v«Timed out»@9 )");
}

}  // namespace
}  // namespace quillet
