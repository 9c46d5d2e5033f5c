// The derive-input parser and the generics printer, on inline inputs.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lexer/source_text.h"
#include "emit/builder.h"
#include "syntax/parse.h"
#include "test_tokens.h"

namespace quillet {
namespace {

using test::tokens;

// An input kept alive beside its parse, which points into it.
struct Parsed {
  // Members are initialised in order of declaration, so the stream has to stand before the result
  // that is parsed from it.
  TokenStream ts;
  Result<DeriveInput> result;
  explicit Parsed(std::string_view src) : ts(tokens(src)), result(parse_derive_input(ts)) {}
  // Holds a value only after a successful parse, so tests assert `result.ok()` before they call
  // it.
  const DeriveInput& di() const { return result.value(); }
  std::string text(TokRange r) const { return to_source(ts, r); }
  // Takes the index of one tree, not of one token: `next_tree` gives the index after it, so for a
  // group the text includes everything inside.
  std::string text(std::uint32_t i) const { return to_source(ts, {i, next_tree(ts, i)}); }
};

// Prints into a fresh stream and turns that back into text, so the tables below can compare source
// strings instead of tokens. The printer also needs the input stream, as the generics refer to
// their tokens by index.
std::string impl_generics(const Parsed& p) {
  TokenStream out;
  Builder b(out);
  print_impl_generics(p.ts, p.di().generics, b);
  return to_source(out);
}

std::string type_generics(const Parsed& p) {
  TokenStream out;
  Builder b(out);
  print_type_generics(p.ts, p.di().generics, b);
  return to_source(out);
}

// Needs no input stream, unlike the two helpers above: the clause carries the tokens it prints.
std::string where_clause(const Parsed& p) {
  TokenStream out;
  Builder b(out);
  print_where_clause(p.di().generics.where_clause, b);
  return to_source(out);
}

// ---- generics and where clauses, printed back --------------------------------

struct GenericsRow {
  // An empty string in the three expected columns means that nothing at all is printed, which
  // differs from `<>`: `struct S;` prints nothing, `struct S<>;` prints the empty brackets.
  const char* input;
  const char* impl;
  const char* type;
  const char* where;
};

TEST(ParseGenerics, PrintsImplTypeAndWhere) {
  // Both lists put lifetimes first and drop defaults; the type list also drops attributes, bounds
  // and the `const` and type of a const parameter. A comma travels with the parameter before it:
  // in `<T, 'a, U: 'a>` the `'a,` moves to the front as a whole, giving `<'a, T, U: 'a>`. A colon
  // with no bound after it vanishes from a parameter (`T:` prints as `T`) but stays in a where
  // predicate, and a `where` without predicates prints nothing.
  const GenericsRow rows[] = {
      {"struct S;", "", "", ""},
      {"struct S<>;", "<>", "<>", ""},
      {"struct S<T>(T);", "<T>", "<T>", ""},
      {"struct S<T: Clone + Debug, U = u8>(T, U);", "<T: Clone + Debug, U>", "<T, U>", ""},
      {"struct S<T, 'a, U: 'a>(T, U);", "<'a, T, U: 'a>", "<'a, T, U>", ""},
      // the last lifetime had no comma, so the reordering supplies one
      {"struct S<T, 'a>(T);", "<'a, T,>", "<'a, T,>", ""},
      {"struct S<T, 'a,>(T);", "<'a,T,>", "<'a,T,>", ""},  // that `,` is joint in the input
      {"struct S<'a: 'b + 'c, 'b, 'c>;", "<'a: 'b + 'c, 'b, 'c>", "<'a, 'b, 'c>", ""},
      {"struct S<'a:, T:>;", "<'a, T>", "<'a, T>", ""},
      {"struct S<'a, T: 'a +>;", "<'a, T: 'a +>", "<'a, T>", ""},
      {"struct S<const N: usize = 3, T = [u8; N]>;", "<const N: usize, T>", "<N, T>", ""},
      {"struct S<const N: i32 = -1, const M: u8 = { N + 1 }>;", "<const N: i32, const M: u8>", "<N, M>", ""},
      {"struct S<#[cfg(x)] T: ?Sized, #[a] 'b>(Box<T>);", "<#[a] 'b, #[cfg(x)] T: ?Sized,>", "<'b, T,>", ""},
      {"struct S<F: for<'a> Fn(&'a u8) -> Vec<u8>>(F);", "<F: for<'a> Fn(&'a u8) -> Vec<u8>>", "<F>", ""},
      {"struct S<T: Iterator<Item = Vec<u8>>>(T);", "<T: Iterator<Item = Vec<u8>>>", "<T>", ""},
      // `>=` is a closer followed by the default's `=`
      {"struct S<T: Tr<u8>= u8>(T);", "<T: Tr<u8>>", "<T>", ""},
      {"struct S<F = fn() -> u8, G: Fn() -> Box<dyn Fn()>>(F, G);", "<F, G: Fn() -> Box<dyn Fn()>>", "<F, G>", ""},
      {"struct S<T: (Clone) + ~const Tr + use<'a, T>>(T);", "<T: (Clone) + ~const Tr + use<'a, T>>", "<T>", ""},
      {"struct S<T>(T) where T: Clone, Vec<T>: Debug,;", "<T>", "<T>", "where T: Clone, Vec<T>: Debug,"},
      {"struct S<T> where T: Clone;", "<T>", "<T>", "where T: Clone"},
      {"struct S<'a, T> where 'a: 'static + 'b, for<'b> T: Fn(&'b u8) {}", "<'a, T>", "<'a, T>",
       "where 'a: 'static + 'b, for<'b> T: Fn(&'b u8)"},
      {"struct S<T> where {}", "<T>", "<T>", ""},
      {"struct S<T> where T: {}", "<T>", "<T>", "where T:"},
      {"struct S<T> where T: 'a +, {}", "<T>", "<T>", "where T: 'a +,"},
      {"struct S<T> where <T as X>::Y: Z, T::Item: ::core::Q {}", "<T>", "<T>",
       "where <T as X>::Y: Z, T::Item: ::core::Q"},
      {"enum E<T> where T: A<B = C>, [T; 2]: Copy { V }", "<T>", "<T>", "where T: A<B = C>, [T; 2]: Copy"},
      {"union U<T: Copy> where T: Eq { a: T }", "<T: Copy>", "<T>", "where T: Eq"},
  };
  for (const GenericsRow& row : rows) {
    SCOPED_TRACE(row.input);
    Parsed p(row.input);
    // ASSERT leaves the whole test at the first row that does not parse, so `di()` is not read
    // without a value. The EXPECTs below let the remaining rows run.
    ASSERT_TRUE(p.result.ok()) << p.result.error().message;
    EXPECT_EQ(impl_generics(p), row.impl);
    EXPECT_EQ(type_generics(p), row.type);
    EXPECT_EQ(where_clause(p), row.where);
  }
}

TEST(ParseGenerics, PrintedTokensKeepTheirSpansAndTheSuppliedCommaIsCallSite) {
  Parsed p("struct S<T, 'a>(T);");  // struct S < T , ' a > …
  ASSERT_TRUE(p.result.ok());
  TokenStream out;
  Builder b(out);
  print_impl_generics(p.ts, p.di().generics, b);
  std::vector<Span> spans;
  for (const Token& t : out) spans.push_back(t.span);
  // In printed order: `<` is 2, the two tokens of `'a` are 5 and 6, then comes the supplied comma,
  // then `T` with its own comma, 3 and 4, and `>` is 7. The lifetime moved, yet its tokens still
  // point at where they were written.
  EXPECT_EQ(spans, (std::vector<Span>{2, 5, 6, call_site, 3, 4, 7}));
}

TEST(ParseGenerics, WhereKeywordAndPredicateTokensKeepTheirSpans) {
  Parsed p("struct S<T> where T: A + B, {}");  // 0 struct 1 S 2 < 3 T 4 > 5 where 6 T 7 : 8 A 9 + 10 B 11 ,
  ASSERT_TRUE(p.result.ok());
  const WhereClause& w = p.di().generics.where_clause;
  // `has_where` records the keyword itself, so it is a separate fact from whether the clause has
  // predicates.
  EXPECT_TRUE(p.di().generics.has_where);
  EXPECT_EQ(w.where_kw.span, 5u);
  ASSERT_EQ(w.predicates.size(), 1u);
  const WherePredicate& pred = w.predicates[0];
  EXPECT_EQ(pred.head[0].span, 6u);
  EXPECT_EQ(pred.colon[0].span, 7u);
  // A bound owns the `+` that follows it: `A` holds the one at 9, while `B`, the last, holds none.
  // The comma belongs to the predicate, not to its last bound.
  ASSERT_EQ(pred.bounds.size(), 2u);
  EXPECT_EQ(pred.bounds[0].plus[0].span, 9u);
  EXPECT_TRUE(pred.bounds[1].plus.empty());
  EXPECT_EQ(pred.comma[0].span, 11u);
}

TEST(ParseGenerics, ParamFields) {
  Parsed p("struct S<'a: 'b, T: Clone + 'a = u8, const N: usize = 3, U:>;");
  ASSERT_TRUE(p.result.ok());
  const auto& params = p.di().generics.params;
  ASSERT_EQ(params.size(), 4u);
  EXPECT_EQ(params[0].kind, GenericParam::Kind::lifetime);
  // `decl` stops before the colon for lifetimes, and the bounds have a range of their own. A
  // lifetime is two tokens, `'` and its name, so it takes a range even when it stands alone.
  EXPECT_EQ(p.text(params[0].decl), "'a");
  EXPECT_EQ(p.text(params[0].bounds), "'b");
  EXPECT_EQ(params[1].kind, GenericParam::Kind::type);
  EXPECT_EQ(p.text(params[1].name), "T");
  EXPECT_EQ(p.text(params[1].bounds), "Clone + 'a");
  // `bounds` is the one range from the first bound to the last, `+` included; `bound_list` is the
  // same text split up. Here `Clone + 'a` becomes a trait and a lifetime.
  ASSERT_EQ(params[1].bound_list.size(), 2u);
  EXPECT_TRUE(params[1].bound_list[0].is_trait);
  EXPECT_FALSE(params[1].bound_list[1].is_trait);
  // The range of a default starts at its `=`, unlike the discriminant of a variant, which starts
  // after it.
  EXPECT_EQ(p.text(params[1].default_value), "= u8");
  EXPECT_EQ(params[2].kind, GenericParam::Kind::constant);
  // For a const parameter the type is part of the declaration and not a bound, so `decl` runs up
  // to the default.
  EXPECT_EQ(p.text(params[2].decl), "const N: usize");
  EXPECT_EQ(p.text(params[2].name), "N");
  EXPECT_EQ(p.text(params[2].default_value), "= 3");
  EXPECT_NE(params[3].colon, npos);  // `U:` has its colon but no bound
  EXPECT_TRUE(params[3].bounds.empty());
  EXPECT_TRUE(params[3].bound_list.empty());
  // `npos` marks a token that is not there: this last parameter has no comma after it.
  EXPECT_EQ(params[3].comma, npos);
}

TEST(ParseGenerics, BoundKinds) {
  // lifetimes, also in an invisible group, and `use<…>` are no trait bounds
  Parsed p("struct S<T: 'a + « 'b » + use<'a> + ?Sized + (Clone) + for<'x> Fn(&'x u8) + ~const Tr + « Tr »>"
           " where T: 'a + « 'b » + use<'a> + ?Sized + [const] A;");
  ASSERT_TRUE(p.result.ok()) << p.result.error().message;
  std::vector<bool> kinds;
  for (const Bound& b : p.di().generics.params[0].bound_list) kinds.push_back(b.is_trait);
  // The first three are `'a`, the grouped `'b` and `use<'a>`. The five traits after them show that
  // `?`, parentheses, a `for<…>` binder, `~const` and an invisible group do not change the kind of
  // a bound.
  EXPECT_EQ(kinds, (std::vector<bool>{false, false, false, true, true, true, true, true}));
  // Where clauses keep their bounds in a type of their own, so the same flag is checked there
  // again, with `[const]` in place of `~const`.
  kinds.clear();
  for (const WhereBound& b : p.di().generics.where_clause.predicates[0].bounds) kinds.push_back(b.is_trait);
  EXPECT_EQ(kinds, (std::vector<bool>{false, false, false, true, true}));
}

TEST(ParseGenerics, LifetimeInInvisibleGroup) {
  // The marks `«` and `»` stand for a group without visible delimiters, such as macro_rules puts
  // around a substituted fragment. The parameter kind has to be found by looking inside it, since
  // the first token after `<` is the group and not a `'`.
  Parsed p("struct S< « 'a », T: « 'a »>(T);");
  ASSERT_TRUE(p.result.ok()) << p.result.error().message;
  EXPECT_EQ(p.di().generics.params[0].kind, GenericParam::Kind::lifetime);
  EXPECT_EQ(impl_generics(p), "<'a, T: 'a>");
}

TEST(ParseWhere, BoundedIdentifier) {
  struct Row {
    const char* predicate;
    // Empty when the bounded type is more than one plain identifier. Invisible groups around the
    // name and a `for<…>` binder before it do not count as more.
    const char* ident;
  };
  const Row rows[] = {
      {"T: Clone", "T"},
      {"« T »: Clone", "T"},  // `$t:ty` from macro_rules
      {"« « T » »: Clone", "T"},
      {"for<'a> T: Fn(&'a u8)", "T"},
      {"Self: Sized", "Self"},
      {"Vec<T>: Debug", ""},
      {"T::Item: Debug", ""},
      {"&T: Debug", ""},
      {"::T: Debug", ""},
      {"<T as X>::Y: Debug", ""},
      {"« Vec<T> »: Debug", ""},
      {"[T; 2]: Debug", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.predicate);
    Parsed p(std::string("struct S<T> where ") + row.predicate + ";");
    ASSERT_TRUE(p.result.ok()) << p.result.error().message;
    const auto& preds = p.di().generics.where_clause.predicates;
    ASSERT_EQ(preds.size(), 1u);
    EXPECT_FALSE(preds[0].lifetime);
    EXPECT_EQ(preds[0].ident, row.ident);
  }
  // A lifetime predicate sets the flag and leaves `ident` empty, so `'a` cannot be mistaken for a
  // type parameter named `a`.
  Parsed lt("struct S<'a, 'b> where 'a: 'b;");
  ASSERT_TRUE(lt.result.ok());
  EXPECT_TRUE(lt.di().generics.where_clause.predicates[0].lifetime);
  EXPECT_EQ(lt.di().generics.where_clause.predicates[0].ident, "");
}

// ---- items and bodies ----------------------------------------------------------

TEST(ParseItem, StructShapes) {
  struct Row {
    const char* input;
    Fields::Shape shape;
    std::vector<std::string> fields;  // name: type, or the type alone
  };
  // Angle brackets are plain punctuation and not groups, so the parser itself must tell which
  // commas separate fields. The comma in `Vec<u8, A>` does not, the `>` of `->` closes nothing,
  // and the `<` in the default `1 < 2` opens nothing, or the field `b` after it would be
  // swallowed.
  const Row rows[] = {
      {"struct S;", Fields::Shape::unit, {}},
      {"struct S {}", Fields::Shape::named, {}},
      {"struct S();", Fields::Shape::unnamed, {}},
      {"struct S { #[a] pub a: u8, pub(crate) b: Vec<u8, A>, c: fn(u8, u16) -> u8 }",
       Fields::Shape::named,
       {"a: u8", "b: Vec<u8, A>", "c: fn(u8, u16) -> u8"}},
      {"struct S { a: HashMap<K, V>, }", Fields::Shape::named, {"a: HashMap<K, V>"}},
      {"struct S(#[a] u8, Vec<(A, B)>,);", Fields::Shape::unnamed, {"u8", "Vec<(A, B)>"}},
      {"struct S { a: u8 = 1 < 2, b: u8 }", Fields::Shape::named, {"a: u8", "b: u8"}},  // default values
      {"struct S<T>(T) where T: X;", Fields::Shape::unnamed, {"T"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    Parsed p(row.input);
    ASSERT_TRUE(p.result.ok()) << p.result.error().message;
    EXPECT_EQ(p.di().data, DeriveInput::Data::struct_);
    EXPECT_EQ(p.di().fields.shape, row.shape);
    std::vector<std::string> got;
    // A tuple field has no name, marked by `npos`, and is listed by its type alone.
    for (const Field& f : p.di().fields.fields)
      got.push_back(f.name == npos ? p.text(f.ty) : p.text(f.name) + ": " + p.text(f.ty));
    EXPECT_EQ(got, row.fields);
    // `whole` runs from the first token, attributes included, to the end of the stream, so a
    // closing `;` is inside it.
    EXPECT_EQ(p.di().whole.begin, 0u);
    EXPECT_EQ(p.di().whole.end, p.ts.size());
  }
}

TEST(ParseItem, Visibilities) {
  struct Row {
    const char* input;
    std::vector<std::string> vis;  // of the item, then of each field
    std::vector<std::string> types;
  };
  // After `pub`, parentheses belong to the visibility only in the restricted forms listed in the
  // first row. `pub (x)` is therefore a public field of type `(x)`, and `crate` followed by more
  // of a path does not make a restriction either. An empty group `« »`, as an empty `$vis` leaves,
  // counts as no visibility and is skipped before the type, whereas `« u8 »` is the type itself.
  const Row rows[] = {
      {"pub(crate) struct S(pub (u8, u16), pub(crate) u8, pub(self) u8, pub(super) u8, pub(in a::b) u8);",
       {"pub(crate)", "pub", "pub(crate)", "pub(self)", "pub(super)", "pub(in a::b)"},
       {"(u8, u16)", "u8", "u8", "u8", "u8"}},
      // `pub (crate::A)` is `pub` and a parenthesised type
      {"pub struct S(pub (crate::A), pub (x));", {"pub", "pub", "pub"}, {"(crate::A)", "(x)"}},
      {"« pub(crate) » struct S(« pub » u8, « » u8, « u8 », « « pub » » « u8 »);",
       {"pub(crate)", "pub", "", "", "pub"},
       {"u8", "u8", "u8", "u8"}},
      {"struct S { pub a: u8, « pub(crate) » b: u8 }", {"", "pub", "pub(crate)"}, {"u8", "u8"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    Parsed p(row.input);
    ASSERT_TRUE(p.result.ok()) << p.result.error().message;
    // The visibility of the item goes in first and those of the fields follow, the order in which
    // the rows list them.
    std::vector<std::string> vis{p.text(p.di().vis)};
    std::vector<std::string> types;
    for (const Field& f : p.di().fields.fields) {
      vis.push_back(p.text(f.vis));
      types.push_back(p.text(f.ty));
    }
    EXPECT_EQ(vis, row.vis);
    EXPECT_EQ(types, row.types);
  }
}

TEST(ParseItem, EnumVariants) {
  // The discriminants test where a variant ends. A `<` after `::` or at the start of an expression
  // opens a list whose commas do not count, as in `foo::<A, B>()` and `<u8 as Tr<A, B>>::X`; a `<`
  // after a value is a comparison, so the comma in `1 < 2,` ends the variant.
  Parsed p(
      "#[doc = \"e\"] pub enum E<T> where T: X {"
      " #[doc = \"a\"] #[x] A,"
      " B(u8, T) = 1 < 2,"
      " C { x: u8 } = foo::<A, B>(),"
      " D = 1 >> 2, F = Vec::<HashMap<K, V>>::new(), G = if a > b { 1 } else { 2 },"
      " pub H, I = <u8 as Tr<A, B>>::X,"
      "}");
  ASSERT_TRUE(p.result.ok()) << p.result.error().message;
  const DeriveInput& di = p.di();
  EXPECT_EQ(di.data, DeriveInput::Data::enum_);
  EXPECT_EQ(di.attrs.size(), 1u);
  EXPECT_EQ(p.text(di.vis), "pub");
  EXPECT_EQ(p.text(di.keyword), "enum");
  EXPECT_EQ(p.text(di.name), "E");
  // `discriminant` is the expression without its `=`. `tokens` covers the whole variant, from its
  // attributes and visibility to the end of the discriminant, but not the comma after it.
  struct Expect {
    const char* name;
    Fields::Shape shape;
    std::size_t fields;
    const char* discriminant;
    const char* tokens;
    std::size_t attrs;
  };
  // The spacing is that of the source printer, not of the input: `1 >> 2` comes back as `1>> 2`
  // and `{ x: u8 }` as `{x: u8}`.
  const Expect want[] = {
      {"A", Fields::Shape::unit, 0, "", "#[doc = \"a\"] #[x] A", 2},
      {"B", Fields::Shape::unnamed, 2, "1 < 2", "B(u8, T) = 1 < 2", 0},
      {"C", Fields::Shape::named, 1, "foo::<A, B> ()", "C {x: u8} = foo::<A, B> ()", 0},
      {"D", Fields::Shape::unit, 0, "1>> 2", "D = 1>> 2", 0},
      {"F", Fields::Shape::unit, 0, "Vec::<HashMap<K, V>>::new()", "F = Vec::<HashMap<K, V>>::new()", 0},
      {"G", Fields::Shape::unit, 0, "if a> b {1} else {2}", "G = if a> b {1} else {2}", 0},
      {"H", Fields::Shape::unit, 0, "", "pub H", 0},
      {"I", Fields::Shape::unit, 0, "<u8 as Tr<A, B>>::X", "I = <u8 as Tr<A, B>>::X", 0},
  };
  // Has to stop the test on a mismatch, because the loop indexes `variants` up to the length of
  // `want`.
  ASSERT_EQ(di.variants.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    const Variant& v = di.variants[i];
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(p.text(v.name), want[i].name);
    EXPECT_EQ(v.fields.shape, want[i].shape);
    EXPECT_EQ(v.fields.fields.size(), want[i].fields);
    // A unit variant has no field group to point at; `npos` there must go together with the unit
    // shape in both directions.
    EXPECT_EQ(v.fields.group == npos, want[i].shape == Fields::Shape::unit);
    EXPECT_EQ(p.text(v.discriminant), want[i].discriminant);
    EXPECT_EQ(p.text(v.tokens), want[i].tokens);
    EXPECT_EQ(v.attrs.size(), want[i].attrs);
  }
  EXPECT_EQ(p.text(di.variants[2].fields.fields[0].name), "x");
}

TEST(ParseItem, EmptyEnumAndUnion) {
  Parsed e("enum E {}");
  ASSERT_TRUE(e.result.ok());
  EXPECT_TRUE(e.di().variants.empty());
  Parsed u("#[a] union U { a: u8, b: f32 }");
  ASSERT_TRUE(u.result.ok());
  EXPECT_EQ(u.di().data, DeriveInput::Data::union_);
  EXPECT_EQ(u.di().fields.shape, Fields::Shape::named);
  EXPECT_EQ(u.di().fields.fields.size(), 2u);
  // Counted in tokens: `#` 0, `[` 1, `a` 2, `union` 3, `U` 4, `{` 5. The closing bracket of the
  // attribute has no token of its own.
  EXPECT_EQ(u.di().fields.group, 5u);
  EXPECT_EQ(u.di().whole.end, u.ts.size());
  // Equal addresses show that `tokens` is a view of the input stream and not a copy, so the stream
  // must outlive the parse.
  EXPECT_EQ(u.di().tokens.data(), u.ts.data());
}

// ---- attributes --------------------------------------------------------------

TEST(ParseAttributes, Forms) {
  using F = Attribute::Form;
  struct Row {
    const char* attr;
    F form;
    const char* path;
    // Filled only when the path is one plain identifier. With `::`, generic arguments or an `r#`
    // prefix it stays empty, so `r#doc` does not compare equal to `doc` although the path is kept.
    const char* ident;
    const char* args;  // list: the group; name-value: the value
  };
  const Row rows[] = {
      {"#[doc = \"x\"]", F::name_value, "doc", "doc", "\"x\""},
      {"#[doc(hidden)]", F::list, "doc", "doc", "(hidden)"},
      {"#[quillet[\"x\"]]", F::list, "quillet", "quillet", "[\"x\"]"},
      {"#[quillet{\"x\"}]", F::list, "quillet", "quillet", "{\"x\"}"},
      {"#[ignore_extra_doc_attributes]", F::path, "ignore_extra_doc_attributes", "ignore_extra_doc_attributes", ""},
      {"#[a::b]", F::path, "a::b", "", ""},
      {"#[::a]", F::path, "::a", "", ""},
      {"#[a::<T>(x)]", F::list, "a::<T>", "", "(x)"},
      {"#[a<T> = 1]", F::name_value, "a<T>", "", "1"},
      {"#[r#doc = \"x\"]", F::name_value, "r#doc", "", "\"x\""},
      {"#[« doc = \"x\" »]", F::name_value, "doc", "doc", "\"x\""},  // `#[$m]`
      {"#[doc = concat!(\"a\", \"b\")]", F::name_value, "doc", "doc", "concat!(\"a\", \"b\")"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.attr);
    Parsed p(std::string(row.attr) + " struct S;");
    ASSERT_TRUE(p.result.ok()) << p.result.error().message;
    ASSERT_EQ(p.di().attrs.size(), 1u);
    const Attribute& a = p.di().attrs[0];
    EXPECT_EQ(a.form, row.form);
    EXPECT_EQ(p.text(a.path), row.path);
    EXPECT_EQ(a.ident, row.ident);
    EXPECT_EQ(a.tokens.begin, 0u);
    // The `#` is at 0 and the bracket group at 1, and `len` counts the tokens inside the group,
    // nested ones included. For `#[doc = "x"]` that is 3, so the attribute ends before index 5,
    // where `struct` stands.
    EXPECT_EQ(a.tokens.end, 2 + p.ts[1].len);
    // What `args` points at depends on the form: the delimited group of a list, the `=` of a
    // name-value pair, and `npos` for a bare path. The right-hand side of a pair is in `value`.
    std::string args = row.form == F::list ? p.text(a.args) : row.form == F::name_value ? p.text(a.value) : "";
    EXPECT_EQ(args, row.args);
    if (row.form == F::name_value) {
      EXPECT_TRUE(p.ts[a.args].is_punct('='));
    }
    if (row.form == F::path) {
      EXPECT_EQ(a.args, npos);
    }
  }
}

TEST(ParseAttributes, NameValueString) {
  struct Row {
    const char* attr;
    bool string;
  };
  // Plain and raw strings count, also inside invisible groups, as long as the group holds nothing
  // else. Byte and C strings do not, nor does a string in a list form.
  const Row rows[] = {
      {"#[doc = \"x\"]", true},       {"#[doc = r\"x\"]", true},    {"#[doc = r#\"x\"#]", true},
      {"#[doc = « \"x\" »]", true},   {"#[doc = « « \"x\" » »]", true},
      {"#[doc = b\"x\"]", false},     {"#[doc = br\"x\"]", false},  {"#[doc = c\"x\"]", false},
      {"#[doc = 'x']", false},        {"#[doc = 1]", false},        {"#[doc = x!()]", false},
      {"#[doc = « \"x\" y »]", false}, {"#[doc(\"x\")]", false},      {"#[doc]", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.attr);
    Parsed p(std::string(row.attr) + " struct S;");
    ASSERT_TRUE(p.result.ok()) << p.result.error().message;
    std::uint32_t lit = name_value_string(p.ts, p.di().attrs[0]);
    if (row.string) {
      ASSERT_NE(lit, npos);
      EXPECT_EQ(p.ts[lit].kind, Kind::literal);
      // Finding the `x` shows that the index leads to the literal itself rather than to a group
      // around it.
      EXPECT_EQ(p.ts[lit].text.find('x') != std::string::npos, true);
    } else {
      EXPECT_EQ(lit, npos);
    }
  }
}

TEST(ParseAttributes, StringArgument) {
  struct Row {
    const char* attr;
    const char* error;  // empty: the argument parses
    Span start, end;    // of the error, or the literal's span
  };
  // spans count from the `#` at 0: `[` is 1, the path 2
  const Row rows[] = {
      {"#[quillet(\"x\")]", "", 4, 4},
      {"#[quillet[r\"x\"]]", "", 4, 4},
      {"#[quillet{\"x\"}]", "", 4, 4},
      {"#[quillet(« \"x\" »)]", "", 5, 5},
      {"#[quillet]", "expected attribute arguments in parentheses: #[quillet(...)]", 2, 2},
      {"#[other]", "expected attribute arguments in parentheses: #[other(...)]", 2, 2},
      {"#[a::b]", "expected attribute arguments in parentheses: #[a::b(...)]", 2, 5},
      {"#[quillet = \"x\"]", "expected parentheses: #[quillet(...)]", 3, 3},
      {"#[quillet()]", "expected string literal", 3, 3},
      {"#[quillet(x)]", "expected string literal", 4, 4},
      {"#[quillet(b\"x\")]", "expected string literal", 4, 4},
      {"#[quillet(1)]", "expected string literal", 4, 4},
      {"#[quillet(\"x\", y)]", "unexpected token after the string literal", 5, 5},
      {"#[quillet(\"x\" \"y\")]", "unexpected token after the string literal", 5, 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.attr);
    Parsed p(std::string(row.attr) + " struct S;");
    ASSERT_TRUE(p.result.ok()) << p.result.error().message;
    Result<std::uint32_t> r = parse_string_argument(p.ts, p.di().attrs[0]);
    if (*row.error == 0) {
      ASSERT_TRUE(r.ok()) << r.error().message;
      // The result is a token index, but it can be compared with a span because these test streams
      // number their spans by position. In `#[quillet(« "x" »)]` the parenthesis is 3, the
      // invisible group 4 and the literal 5.
      EXPECT_EQ(r.value(), row.start);
    } else {
      ASSERT_FALSE(r.ok());
      // The message quotes the path as written, so `#[a::b]` is told `#[a::b(...)]`, and its error
      // covers all four tokens of that path, 2 to 5. With empty parentheses there is no token
      // inside to blame, and the error falls on the group.
      EXPECT_EQ(r.error().message, row.error);
      EXPECT_EQ(r.error().start, row.start);
      EXPECT_EQ(r.error().end, row.end);
    }
  }
}

// ---- errors ------------------------------------------------------------------

TEST(ParseErrors, MessagesAndSpans) {
  struct Row {
    const char* input;
    const char* message;
    // First and last token blamed, both inclusive. An empty input has no token to point at and
    // reports `call_site`.
    Span start, end;
  };
  // A wrong token is reported at that token, a missing one at the last tree read before the end.
  // In `struct S(u8)` the missing `;` is placed at 2, the parenthesised group, and not at the `u8`
  // inside it. The end of a group counts as an end of input too: in `struct S { a }` the missing
  // `:` is placed at `a`, 3, although the brace still closes after it.
  const Row rows[] = {
      {"", "unexpected end of input, expected `struct`, `enum` or `union`", call_site, call_site},
      {"fn f() {}", "expected `struct`, `enum` or `union`", 0, 0},
      {"pub", "unexpected end of input, expected `struct`, `enum` or `union`", 0, 0},
      {"#[doc] # struct S;", "expected `struct`, `enum` or `union`", 3, 3},
      {"struct", "unexpected end of input, expected identifier", 0, 0},
      {"struct 5 {}", "expected identifier", 1, 1},
      {"struct S", "unexpected end of input, expected `{`, `(` or `;`", 1, 1},
      {"struct S = 1;", "expected `{`, `(` or `;`", 2, 2},
      {"struct S<T> where T: X", "unexpected end of input, expected `{` or `;`", 8, 8},
      {"struct S {} x", "unexpected token", 3, 3},
      {"struct S; struct T;", "unexpected token", 3, 3},
      {"struct S(u8)", "unexpected end of input, expected `;`", 2, 2},
      {"struct S(u8) {}", "expected `;`", 4, 4},
      {"struct S<T", "unexpected end of input, expected `,` or `>`", 3, 3},
      {"struct S<5>;", "expected lifetime, type or const parameter", 3, 3},
      {"struct S<,>;", "expected lifetime, type or const parameter", 3, 3},
      {"struct S<T U>;", "expected `,` or `>`", 4, 4},
      {"struct S<T: A: B>;", "expected `,` or `>`", 6, 6},
      {"struct S<'a = 'b>;", "expected `,` or `>`", 5, 5},
      {"struct S<const N>;", "expected `:`", 5, 5},
      {"struct S<const N: = 1>;", "expected type", 6, 6},
      {"struct S<T =>;", "expected default value", 5, 5},
      {"struct S<T: + A>;", "expected bound", 5, 5},
      {"struct S<T> where T: A + + B {}", "expected bound", 10, 10},
      {"struct S<T> where T {}", "expected `:`", 7, 7},
      {"struct S<T> where T: A: B {}", "expected `,`", 9, 9},
      {"struct S<T> where : A {}", "expected type", 6, 6},
      {"struct S<T> where 'a {}", "expected `:`", 8, 8},
      {"struct S { a }", "unexpected end of input, expected `:`", 3, 3},
      {"struct S { a: }", "unexpected end of input, expected type", 4, 4},
      {"struct S { a: u8 b: u8 }", "expected `,`", 7, 7},
      {"struct S { a: u8; }", "expected `,`", 6, 6},
      {"struct S { 5: u8 }", "expected field name", 3, 3},
      {"struct S(pub);", "unexpected end of input, expected type", 3, 3},
      {"enum E { A B }", "expected `,`", 4, 4},
      {"enum E { 5 }", "expected variant name", 3, 3},
      {"enum E { A = }", "unexpected end of input, expected expression", 4, 4},
      {"enum E;", "expected `{`", 2, 2},
      {"union U(u8);", "expected `{`", 2, 2},
      {"#[] struct S;", "unexpected end of input, expected identifier", 1, 1},
      {"#[a b] struct S;", "unexpected token in attribute", 3, 3},
      {"#[a(b) c] struct S;", "unexpected token in attribute", 5, 5},
      {"#[a =] struct S;", "unexpected end of input, expected a value after `=`", 3, 3},
      {"#[a<b] struct S;", "unexpected end of input, expected `>`", 4, 4},
      // The first error wins, though what follows it is wrong as well.
      {"#[a<b] #[c d] struct S;", "unexpected end of input, expected `>`", 4, 4},
      {"enum E { A { a } B }", "unexpected end of input, expected `:`", 5, 5},
      {"struct S { a: u8 = } x", "unexpected end of input, expected expression", 6, 6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    Parsed p(row.input);
    ASSERT_FALSE(p.result.ok());
    EXPECT_EQ(p.result.error().message, row.message);
    EXPECT_EQ(p.result.error().start, row.start);
    EXPECT_EQ(p.result.error().end, row.end);
  }
}

TEST(ParseErrors, MalformedGroupLengths) {
  TokenStream ts = tokens("struct S(u8);");
  // The stream has five tokens; the group at 2 would now end at 2 + 1 + 5 = 8.
  ts[2].len = 5;  // reaches past the stream
  Result<DeriveInput> r = parse_derive_input(ts);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "malformed token stream");
  TokenStream nested = tokens("struct S((u8), u8);");
  // The outer group at 2 ends at 2 + 1 + 4 = 7 and the inner one at 3 now ends at 3 + 1 + 4 = 8.
  // That is still within the stream of eight tokens, so a check against the stream's end alone
  // would miss it.
  nested[3].len = 4;  // the inner group overlaps the end of its parent
  EXPECT_FALSE(parse_derive_input(nested).ok());
}

// ---- robustness --------------------------------------------------------------

// Exercises everything a successful parse hands out, so that the sanitizers
// see every index used.
void touch(const TokenStream& ts, const DeriveInput& di) {
  TokenStream out;
  Builder b(out);
  print_impl_generics(ts, di.generics, b);
  print_type_generics(ts, di.generics, b);
  print_where_clause(di.generics.where_clause, b);
  // Ranges are half-open, so an end equal to the stream's size is valid.
  auto in = [&](TokRange r) { EXPECT_LE(r.begin, r.end); EXPECT_LE(r.end, ts.size()); };
  // A single index must name a token, so the size itself is out of bounds here; `npos` stands for
  // an absent one.
  auto at = [&](std::uint32_t i) { EXPECT_TRUE(i == npos || i < ts.size()); };
  // The results are dropped because an error is as good as a value here; what counts is that the
  // calls read only inside the stream.
  for (const Attribute& a : di.attrs) {
    (void)name_value_string(ts, a);
    (void)parse_string_argument(ts, a);
  }
  for (const Variant& v : di.variants) {
    in(v.tokens);
    in(v.discriminant);
    at(v.name);
    for (const Attribute& a : v.attrs) (void)parse_string_argument(ts, a);
  }
  for (const Field& f : di.fields.fields) {
    in(f.ty);
    in(f.vis);
    at(f.name);
  }
}

TEST(ParseRobustness, RandomTokenSequences) {
  const char* pieces[] = {"struct", "enum", "union", "S", "T", "where", "pub", "crate", "in", "const", "for",
                          "use", "<", ">", ">>", ">=", "->", "=>", "'a", ",", ":", "::", ";", "=", "+", "?",
                          "#", "!", "-", "1", "\"s\"", "b\"s\"", "&", "[", "(", "{", "«"};
  // The position in this array is the number pushed onto `open` below, so the two must be kept in
  // step.
  const char* closers[] = {"]", ")", "}", "»"};
  // The seed is fixed, so each run generates the same inputs and a failing round can be repeated.
  std::mt19937 rng(12345);
  int parsed = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string src;
    std::vector<int> open;
    // Half of the rounds start with an item header, so that more of them get past the keyword and
    // name and into generics and bodies.
    if (round % 2 == 0) src = rng() % 2 ? "struct S " : "enum E ";
    int n = 1 + static_cast<int>(rng() % 24);
    for (int k = 0; k < n; ++k) {
      // About one time in five the innermost open group is closed. Taking the closer from the back
      // of `open` keeps the nesting correct.
      if (!open.empty() && rng() % 5 == 0) {
        src += closers[open.back()];
        src += ' ';
        open.pop_back();
        continue;
      }
      std::string_view piece = pieces[rng() % std::size(pieces)];
      src += piece;
      src += ' ';
      if (piece == "[") open.push_back(0);
      if (piece == "(") open.push_back(1);
      if (piece == "{") open.push_back(2);
      if (piece == "«") open.push_back(3);
    }
    // Closes whatever is still open, innermost first, so the tokenizer gets balanced text. Groups
    // that do not nest are left to the test with scrambled lengths.
    while (!open.empty()) {
      src += ' ';
      src += closers[open.back()];
      open.pop_back();
    }
    TokenStream ts = tokens(src);
    Result<DeriveInput> r = parse_derive_input(ts);
    if (r.ok()) {
      ++parsed;
      touch(ts, r.value());
    }
  }
  // Without this the test could pass with every input refused and `touch` never called.
  EXPECT_GT(parsed, 0);
}

// Whether every group of `ts` ends within its parent and the stream.
bool well_formed(Tokens ts) {
  // A stack of the ends of the groups around the current token, with the end of the stream at the
  // bottom. The bottom entry is never popped, since `i` stays below it. Several groups can end at
  // the same index, so the ends that equal `i` are popped in a loop.
  std::vector<std::uint32_t> ends{ts.size()};
  for (std::uint32_t i = 0; i < ts.size(); ++i) {
    while (ends.back() == i) ends.pop_back();
    // `len` counts all tokens inside the group, so its end is the index after the last of them.
    // For an empty group at 4 that is 5, and it is popped again at the next token.
    std::uint32_t end = ts[i].kind == Kind::group ? i + 1 + ts[i].len : i + 1;
    if (end > ends.back()) return false;
    if (ts[i].kind == Kind::group) ends.push_back(end);
  }
  return true;
}

// Kinds and group lengths scrambled: a stream whose trees are broken (a
// group running past its parent or the end) is refused as malformed, and
// what a well-formed one parses to lies within it.
TEST(ParseRobustness, RandomGroupLengths) {
  std::mt19937 rng(777);
  int broken = 0, parsed = 0;
  for (int round = 0; round < 20000; ++round) {
    TokenStream ts = tokens("#[a(\"x\")] pub struct S<'a, T: X<u8>> where T: Y { a: (u8, [T; 2]), }");
    // Up to three tokens are changed; the same one may be picked twice. Turning a token into a
    // group or out of one can break the nesting even when its length is left alone.
    for (int k = 0; k < 3; ++k) {
      Token& t = ts[rng() % ts.size()];
      t.kind = static_cast<Kind>(rng() % 4);
      // Two times out of three the length stays as it was, so that a fair share of the streams
      // remains well formed and reaches the parser proper.
      t.len = rng() % 3 ? t.len : static_cast<std::uint32_t>(rng() % 40);
      t.delim = static_cast<Delim>(rng() % 4);
    }
    Result<DeriveInput> r = parse_derive_input(ts);
    // `well_formed` is a second, independent judgement of the nesting. A broken stream must be
    // refused with this one message, whatever else is wrong with it; a well-formed one may parse
    // or fail with another error.
    if (!well_formed(ts)) {
      ++broken;
      ASSERT_FALSE(r.ok()) << round;
      EXPECT_EQ(test::str(r.error().message), "malformed token stream") << round;
    } else if (r.ok()) {
      ++parsed;
      touch(ts, r.value());
    }
  }
  // Both kinds of stream, and both outcomes, were reached.
  EXPECT_GT(broken, 1000);
  EXPECT_GT(parsed, 100);
}

TEST(ParseRobustness, DeepNesting) {
  // Deep enough that code spending a stack frame on each level would be likely to exhaust the
  // stack. Reaching the end of the test is therefore the main check.
  constexpr int depth = 200000;
  auto nest = [](std::string_view open, std::string_view inner, std::string_view close) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    s += inner;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
  };
  // Each input puts the depth in a different place: a field type, a default, a bound, a
  // visibility, an attribute, its value, a bounded type, a discriminant and unclosed angle
  // brackets. Two of them are picked out by index below, so a new row belongs at the end.
  const std::string inputs[] = {
      "struct S(" + nest("(", "u8", ")") + ");",
      "struct S<T = " + nest("[", "u8", "]") + ">(T);",
      "struct S<T>(T) where T: " + nest("« ", "X", " »") + ";",
      nest("« ", "pub", " »") + " struct S;",
      "#[" + nest("« ", "doc = \"x\"", " »") + "] struct S;",
      "#[doc = " + nest("« ", "\"x\"", " »") + "] struct S;",
      "struct S<T>(T) where " + nest("« ", "T", " »") + ": X;",
      "enum E { A = " + nest("{", "1", "}") + " }",
      "struct S<T: " + std::string(depth, '<') + ">;",
  };
  for (const std::string& src : inputs) {
    TokenStream ts = tokens(src);
    Result<DeriveInput> r = parse_derive_input(ts);
    // Success is not required here: the last input, for one, never closes its `<`.
    if (r.ok()) touch(ts, r.value());
  }
  // Input 5 is the `doc` value wrapped in invisible groups. The stream is kept in a variable
  // because the parse refers to it, and the string has to be found through all 200000 levels.
  TokenStream attr = tokens(inputs[5]);
  Result<DeriveInput> r = parse_derive_input(attr);
  ASSERT_TRUE(r.ok());
  EXPECT_NE(name_value_string(attr, r.value().attrs[0]), npos);
  TokenStream pred = tokens(inputs[6]);
  Result<DeriveInput> w = parse_derive_input(pred);
  ASSERT_TRUE(w.ok());
  // Input 6 wraps the bounded type `T` in the same way; the name must still be recognised as a
  // single identifier.
  EXPECT_EQ(w.value().generics.where_clause.predicates[0].ident, "T");
}

}  // namespace
}  // namespace quillet
