#include "fmt.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "syntax/literal.h"

namespace quillet {
namespace {

constexpr Span literal_span = 7;

// A message as the stage reads it from `#[quillet("…")]`: the input literal.
Message input_record(const std::string& value) {
  Message d;
  d.format_literal.kind = Kind::literal;
  d.format_literal.lit = LitForm::input;
  d.format_literal.text = keep_text(quote_string(value));
  d.format_literal.span = literal_span;
  d.value = keep_text(value);
  return d;
}

// The argument names of `d`, checking that each is located at the message
// and not yet bound; a raw identifier is written `r#name`.
std::vector<std::string> argument_names(const Message& d) {
  std::vector<std::string> names;
  for (const Placeholder& p : d.placeholders) {
    EXPECT_EQ(p.span, literal_span);
    EXPECT_FALSE(p.bound);
    names.push_back((p.raw ? "r#" : "") + std::string(p.name.data(), p.name.size()));
  }
  return names;
}

struct ShorthandCase {
  std::string text;
  std::optional<std::string> reduced;  // none: the message stays as found
  std::vector<std::string> names;
};

TEST(ExpandShorthand, ReducesPlaceholdersOrLeavesTheMessageAlone) {
  const ShorthandCase cases[] = {
      {"Hello {name}", "Hello {}", {"name"}},
      {"{0} and {1}", "{} and {}", {"_0", "_1"}},
      {"{007}", "{}", {"_007"}},
      {"{0:?}", "{:?}", {"_0"}},
      {"{name:>8}", "{:>8}", {"name"}},
      {"{a}{b}{0}", "{}{}{}", {"a", "b", "_0"}},
      // escapes
      {"{{x}} {y}", "{{x}} {}", {"y"}},
      {"{{{x}", "{{{}", {"x"}},
      {"}} and }", "}} and }", {}},
      {"{{", "{{", {}},
      // no closing brace is needed once something follows the name
      {"{name rest", "{ rest", {"name"}},
      {"{12ab}", "{ab}", {"_12"}},
      {"{a-b}", "{-b}", {"a"}},
      // names that are not fields of any sane type are still names
      {"{_}", "{}", {"_"}},
      {"{_0}", "{}", {"_0"}},
      {"{Name_2}", "{}", {"Name_2"}},
      // no placeholder at all
      {"no braces", "no braces", {}},
      {"", "", {}},
      {"caf\xc3\xa9 {x} \xe2\x82\xac", "caf\xc3\xa9 {} \xe2\x82\xac", {"x"}},
      // one unreadable placeholder anywhere leaves everything as written
      {"a {x} b {}", std::nullopt, {}},
      {"{:?}", std::nullopt, {}},
      {"{ x}", std::nullopt, {}},
      {"{\xc3\xa9}", std::nullopt, {}},
      // a name that goes on past ASCII: its ASCII head names another variable
      {"size {gr\xc3\xb6\xc3\x9f" "e}", std::nullopt, {}},
      {"{caf\xc3\xa9} {x}", std::nullopt, {}},
      {"{na\xc3\xafve:?}", std::nullopt, {}},
      {"{0\xc3\xa9}", "{\xc3\xa9}", {"_0"}},
      {"ends with {", std::nullopt, {}},
      {"{x} then {", std::nullopt, {}},
      {"{{{", std::nullopt, {}},
      {"error {0", std::nullopt, {}},
      {"error {name", std::nullopt, {}},
  };
  for (const ShorthandCase& c : cases) {
    Message d = input_record(c.text);
    const Token found = d.format_literal;
    expand_shorthand(d);
    if (c.reduced) {
      EXPECT_EQ(d.value, *c.reduced) << c.text;
      EXPECT_EQ(d.format_literal.lit, LitForm::value) << c.text;
      EXPECT_EQ(d.format_literal.text, *c.reduced) << c.text;
    } else {
      EXPECT_EQ(d.value, c.text);
      EXPECT_EQ(d.format_literal.lit, LitForm::input) << c.text;
      EXPECT_EQ(d.format_literal.text, found.text) << c.text;
      EXPECT_TRUE(d.placeholders.empty()) << c.text;
    }
    EXPECT_EQ(d.format_literal.kind, Kind::literal) << c.text;
    EXPECT_EQ(d.format_literal.span, literal_span) << c.text;
    EXPECT_EQ(argument_names(d), c.names) << c.text;
  }
}

// A field named after a keyword is declared `r#type`; only a raw argument
// can name it.
TEST(ExpandShorthand, KeywordsBecomeRawIdentifiers) {
  const std::pair<std::string, std::string> cases[] = {
      {"{type}", "r#type"},   {"{match}", "r#match"}, {"{async}", "r#async"}, {"{dyn}", "r#dyn"},
      {"{try}", "r#try"},     {"{gen}", "r#gen"},     {"{yield}", "r#yield"}, {"{abstract}", "r#abstract"},
      {"{true}", "r#true"},   {"{as}", "r#as"},
      // these cannot be raw, or need not be
      {"{self}", "self"},     {"{Self}", "Self"},     {"{super}", "super"},   {"{crate}", "crate"},
      {"{_}", "_"},           {"{union}", "union"},   {"{raw}", "raw"},       {"{Type}", "Type"},
      {"{types}", "types"},   {"{macro_rules}", "macro_rules"},
  };
  for (const auto& [text, name] : cases) {
    Message d = input_record(text);
    expand_shorthand(d);
    EXPECT_EQ(d.value, "{}") << text;
    EXPECT_EQ(argument_names(d), std::vector<std::string>{name}) << text;
  }
}

TEST(TakeName, StopsAtTheFirstForeignCharacter) {
  Str rest = "007:?}";
  EXPECT_EQ(take_int(rest), "_007");
  EXPECT_EQ(rest, ":?}");
  rest = "12ab}";
  EXPECT_EQ(take_int(rest), "_12");
  EXPECT_EQ(rest, "ab}");
  rest = "42";
  EXPECT_EQ(take_int(rest), "_42");
  EXPECT_TRUE(rest.empty());
  rest = "a_B9 rest";
  EXPECT_EQ(take_ident(rest), "a_B9");
  EXPECT_EQ(rest, " rest");
  rest = "_\xc3\xa9}";
  EXPECT_EQ(take_ident(rest), "_");
  EXPECT_EQ(rest, "\xc3\xa9}");
}

// Checked against rustc's own `format!` on thousands of generated strings:
// a trait is reported exactly where rustc reports it, and never where rustc
// stops at a syntax error first (but for the non-ASCII word at the end).
TEST(UnknownFormatTrait, ReadsTheSpecAsTheCompilerDoes) {
  struct Case {
    const char* text;
    const char* trait;  // nullptr: none
  };
  const Case cases[] = {
      {"{x:Q}", "Q"},
      {"{:\xc3\xa9}", "\xc3\xa9"},
      {"a {0:ab} b", "ab"},
      {"{x:ex}", "ex"},
      {"{} {x:Q} {y:R}", "Q"},
      {"{x :Q}", "Q"},       // white space before `:` is allowed
      {"{x:>5.2$Q }", "Q"},  // and before `}`
      {"{:w$.p$Q}", "Q"},
      {"{:.*Q}", "Q"},
      {"{:0$Q}", "Q"},
      {"{:Q<5}", nullptr},   // `Q` is the fill
      {"{:q$}", nullptr},    // a width named `q`
      // every trait the compiler knows
      {"{} {:?} {:e} {:E} {:o} {:p} {:b} {:x} {:X} {:x?} {:X?} {:#?} {:+#010.3e}", nullptr},
      // a syntax error comes first: no trait is looked at
      {"{x:Q} }", nullptr},
      {"{x:Q} {", nullptr},
      {"{x:xy}", nullptr},
      {"{x:?x}", nullptr},
      {"{x:Q", nullptr},
      {"{ x:Q}", nullptr},
      {"{x: Q}", nullptr},
      {"{x:_}", nullptr},
      {"{_:Q}", nullptr},
      {"{:_$Q}", nullptr},
      {"{{x:Q}}", nullptr},  // escaped braces hold no placeholder
      // beyond ASCII any character but white space counts as an identifier's:
      // rustc refuses `\u{20ac}` as a syntax error, a refusal either way
      {"{x:\xe2\x82\xac}", "\xe2\x82\xac"},
      {"{x:\xe3\x80\x80}", nullptr},  // U+3000 is white space
  };
  for (const Case& c : cases) {
    Opt<Str> trait = unknown_format_trait(c.text);
    if (c.trait == nullptr) {
      EXPECT_FALSE(trait) << c.text;
    } else {
      ASSERT_TRUE(trait) << c.text;
      EXPECT_EQ(*trait, c.trait) << c.text;
    }
  }
}

// The first faulty hole decides, as in rustc: its hint comes before a `_`
// of the same hole, and no hole after it is read.
TEST(BlindFormatHint, OnlyTheFirstFaultyHolesHint) {
  struct Case {
    const char* text;
    const char* hint;  // nullptr: none
  };
  const Case cases[] = {
      {"{?}", "?"},
      {"{a?}", "?"},
      {"{a ?}", "?"},
      {"{:?#}", "#"},
      {"{0:>5?x}", "x"},
      {"{:?X}", "X"},
      {"{_?}", "?"},         // the hint wins over the `_` of its hole
      {"{:_$?x}", "x"},
      {"{} {a?} {b:?#}", "?"},
      {"{a?x}", nullptr},    // no `}` after the `?`: a plain error
      {"{a:?}", nullptr},
      {"{a:x?}", nullptr},
      {"{_} {a?}", nullptr}, // the first faulty hole has no hint
      {"{a {b?}", nullptr},
      {"} {a?}", nullptr},
      {"{{a?}}", nullptr},
      {"{?:x}", nullptr},    // its hint lies at the error's own span
  };
  for (const Case& c : cases) {
    Opt<Str> hint = blind_format_hint(c.text);
    if (c.hint == nullptr) {
      EXPECT_FALSE(hint) << c.text;
    } else {
      ASSERT_TRUE(hint) << c.text;
      EXPECT_EQ(*hint, c.hint) << c.text;
    }
  }
}

// A name the text captures itself, given again as an argument no hole uses.
TEST(MisplacedArgumentNote, AnUnusedArgumentNamedByAHoleOrBesidePrintfSyntax) {
  auto args = [](std::initializer_list<const char*> names) {
    Buf<Placeholder> out;
    for (const char* n : names) out.push_back({Str(n), false, false, call_site});
    return out;
  };
  auto says = [](Opt<Str> m) { return m ? std::string(*m) : std::string("none"); };
  EXPECT_EQ(says(misplaced_argument_note("{{{a}", args({"a"}))), "redundant argument");  // `{a{{a}` reduced
  EXPECT_EQ(says(misplaced_argument_note("x {{{a} {{{b}", args({"b", "a"}))), "redundant arguments");
  EXPECT_FALSE(misplaced_argument_note("{{{b}", args({"a"})));          // unused, but named otherwise
  EXPECT_FALSE(misplaced_argument_note("{} {a}", args({"a"})));         // used by the hole
  EXPECT_FALSE(misplaced_argument_note("{0} {1} {a}", args({"b", "a"})));  // used by its number
  EXPECT_FALSE(misplaced_argument_note("{:1$} {a}", args({"b", "a"})));
  EXPECT_EQ(says(misplaced_argument_note("{:.*} {a}", args({"n", "x", "a"}))), "redundant argument");
  EXPECT_FALSE(misplaced_argument_note("{:.*} {a}", args({"n", "a"})));
  EXPECT_FALSE(misplaced_argument_note("{{{a", args({"a"})));           // the compiler stops at the fault
  EXPECT_EQ(says(misplaced_argument_note("{{}}%d", args({"a", "b"}))), "multiple unused formatting arguments");
  EXPECT_EQ(says(misplaced_argument_note("{{}}$x", args({"a"}))), "argument never used");
  EXPECT_FALSE(misplaced_argument_note("{}%d", args({"a"})));            // every argument used
}

}  // namespace
}  // namespace quillet
