// The derive-input parser. It walks the flat stream with cursors over runs
// of sibling trees; a nested group is entered with a fresh cursor, and the
// places that look through invisible groups do so in loops, so no call
// depth grows with the nesting of the input.
//
// A syntax error is a value: the cursor records the first one in the state
// that it shares with the cursors nested in it, and every caller checks
// `failed()` before it reads on. Only the first error counts, so a caller
// that returns after a failure may hand back a half-filled value.
#include "syntax/parse.h"

namespace quillet {
namespace parse_detail {

// What one parse shares between its cursors: the first error.
struct Ctx {
  Error error;
  bool failed = false;
};

// A position in a run of sibling trees [begin, end); `group` is the group
// that holds the run (npos at the top level), for errors at its end.
struct Cursor {
  Ctx* ctx;
  Tokens ts;
  std::uint32_t begin;
  std::uint32_t end;
  std::uint32_t group;
  std::uint32_t pos;

  Cursor(Ctx* context, Tokens stream, TokRange run, std::uint32_t holder = npos)
      : ctx(context), ts(stream), begin(run.begin), end(run.end), group(holder), pos(run.begin) {}

  [[nodiscard]] bool done() const { return pos >= end; }
  [[nodiscard]] const Token* at(std::uint32_t i) const { return i < end ? &ts[i] : nullptr; }
  [[nodiscard]] const Token* tok() const { return at(pos); }
  [[nodiscard]] std::uint32_t after(std::uint32_t i) const { return i < end ? next_tree(ts, i) : end; }
  void bump() { pos = after(pos); }

  [[nodiscard]] bool punct(char c) const { return tok() != nullptr && tok()->is_punct(c); }
  [[nodiscard]] bool keyword(Str s) const { return tok() != nullptr && tok()->is_ident(s); }
  [[nodiscard]] QUILLET_HOT bool ident() const {
    const Token* t = tok();
    return t != nullptr && t->is_ident();
  }
  [[nodiscard]] bool group_of(Delim d) const { return tok() != nullptr && tok()->is_group(d); }
  // `::`: a joint `:` followed by a `:`.
  [[nodiscard]] bool path_sep() const {
    const Token* n = at(pos + 1);
    return tok() != nullptr && tok()->is_joint(':') && n != nullptr && n->is_punct(':');
  }
  // A `:` that is not the start of `::`.
  [[nodiscard]] bool single_colon() const { return punct(':') && !path_sep(); }

  [[nodiscard]] QUILLET_HOT bool failed() const { return ctx->failed; }
  // Records an error covering the trees `r`, unless one came first.
  void fail(Str message, TokRange r) const {
    if (ctx->failed) return;
    ctx->error = Error::spanning(message, ts, r);
    ctx->failed = true;
  }
  // An error at the cursor: the current tree, or at the end of the run its
  // last tree (or the enclosing group when the run is empty).
  void expected(Str what) const;
  void unexpected(Str message = "unexpected token") const { fail(message, {pos, after(pos)}); }
};

void Cursor::expected(Str what) const {
  if (ctx->failed) return;
  if (!done()) return fail(concat("expected ", what), {pos, after(pos)});
  Str message = concat("unexpected end of input, expected ", what);
  if (begin < end) {
    std::uint32_t last = last_tree(ts, {begin, end});
    return fail(message, {last, next_tree(ts, last)});
  }
  if (group != npos) return fail(message, {group, next_tree(ts, group)});
  fail(message, {});
}

// Checks that every group's entries lie inside its parent, so that walking
// by `len` never leaves the stream, whatever the caller handed us.
[[nodiscard]] bool well_formed(Tokens ts) {
  Buf<std::uint64_t> ends;
  const std::uint64_t n = ts.size();
  if (n >= npos) return false;
  for (std::uint64_t i = 0; i < n; ++i) {
    while (!ends.empty() && i >= ends.back()) ends.pop_back();
    if (ts[i].kind != Kind::group) continue;
    std::uint64_t end = i + 1 + static_cast<std::uint64_t>(ts[i].len);
    if (end > (ends.empty() ? n : ends.back())) return false;
    ends.push_back(end);
  }
  return true;
}

// The trees inside nested invisible groups when `r` is exactly one such group.
[[nodiscard]] TokRange look_through(Tokens ts, TokRange r) {
  while (!r.empty() && ts[r.begin].is_group(Delim::none) && next_tree(ts, r.begin) == r.end)
    r = group_inner(ts, r.begin);
  return r;
}

// The end of a lifetime starting at `i` (`'` then an identifier, or an
// invisible group holding exactly that), or npos.
[[nodiscard]] std::uint32_t lifetime_end(Tokens ts, std::uint32_t i, std::uint32_t end) {
  auto is_lifetime = [&](TokRange r) {
    return r.end - r.begin >= 2 && ts[r.begin].is_punct('\'') && ts[r.begin + 1].is_ident();
  };
  if (i >= end) return npos;
  if (is_lifetime({i, end})) return i + 2;
  if (!ts[i].is_group(Delim::none)) return npos;
  TokRange r = look_through(ts, group_inner(ts, i));
  return r.end - r.begin == 2 && is_lifetime(r) ? next_tree(ts, i) : npos;
}

[[nodiscard]] bool is_string_literal(const Token& t) {
  if (!t.is_literal()) return false;
  Str s = t.text;
  return s.starts_with('"') || s.starts_with("r\"") || s.starts_with("r#");
}

// ---- runs of trees ---------------------------------------------------------

enum Stop : unsigned {
  stop_comma = 1u << 0,
  stop_gt = 1u << 1,     // a `>` closing the generics
  stop_eq = 1u << 2,
  stop_plus = 1u << 3,
  stop_colon = 1u << 4,  // a single `:`, never one of `::`
  stop_semi = 1u << 5,
  stop_brace = 1u << 6,  // a brace group: the body after a where clause
};

[[nodiscard]] bool stops_at(const Token& t, unsigned stops) {
  if (t.is_group(Delim::brace)) return (stops & stop_brace) != 0;
  if (t.kind != Kind::punct) return false;
  switch (t.ch) {
    case ',': return (stops & stop_comma) != 0;
    case '>': return (stops & stop_gt) != 0;
    case '=': return (stops & stop_eq) != 0;
    case '+': return (stops & stop_plus) != 0;
    case ':': return (stops & stop_colon) != 0;
    case ';': return (stops & stop_semi) != 0;
    default: return false;
  }
}

// Advances over a type (or, with `expression`, an expression) up to the
// first stop at angle depth 0. In a type every `<` opens; in an expression
// only a turbofish `::<` or a leading qualified path `<T as Tr>::X` does (so
// `1 < 2` stays a comparison), and inside those every `<` opens again. `->` and `=>` never close. A single `:` or a
// `;` never belongs to a type outside its brackets, so types stop there and
// the caller reports what it expected instead.
TokRange scan_run(Cursor& c, unsigned stops, bool expression = false) {
  if (!expression) stops |= stop_colon | stop_semi;
  std::uint32_t begin = c.pos;
  std::uint32_t depth = 0;
  const Token* prev = nullptr;
  bool after_path_sep = false;
  while (!c.done()) {
    if (c.path_sep()) {
      c.bump();
      prev = c.tok();
      c.bump();
      after_path_sep = true;
      continue;
    }
    const Token& t = *c.tok();
    bool arrow = t.is_punct('>') && prev != nullptr && (prev->is_joint('-') || prev->is_joint('='));
    if (depth == 0 && !arrow && stops_at(t, stops)) break;
    if (t.is_punct('<') && (!expression || depth > 0 || after_path_sep || c.pos == begin)) {
      ++depth;
    } else if (t.is_punct('>') && !arrow && depth > 0) {
      --depth;
    }
    after_path_sep = false;
    prev = &t;
    c.bump();
  }
  return {begin, c.pos};
}

// A non-empty run, or an error naming what was expected.
TokRange expect_run(Cursor& c, unsigned stops, Str what, bool expression = false) {
  TokRange r = scan_run(c, stops, expression);
  if (r.empty()) c.expected(what);
  return r;
}

struct BoundItem {
  TokRange tokens;
  std::uint32_t plus = npos;
};

// Bounds separated by `+` (a trailing `+` allowed, the list may be empty),
// up to one of `stops` at angle depth 0.
Buf<BoundItem> parse_bounds(Cursor& c, unsigned stops) {
  Buf<BoundItem> items;
  while (!c.done()) {
    TokRange r = scan_run(c, stops | stop_plus);
    if (r.empty()) {
      if (c.punct('+')) c.expected("bound");
      break;
    }
    BoundItem item{r};
    if (c.punct('+')) {
      item.plus = c.pos;
      c.bump();
    }
    items.push_back(item);
    if (item.plus == npos) break;
  }
  return items;
}

// A lifetime or `use<…>` constrains nothing; every other bound is a trait.
[[nodiscard]] bool is_trait_bound(Tokens ts, TokRange r) {
  if (lifetime_end(ts, r.begin, r.end) != npos) return false;
  std::uint32_t second = next_tree(ts, r.begin);
  if (ts[r.begin].is_ident("use") && second < r.end && ts[second].is_punct('<')) return false;
  return true;
}

// ---- attributes and visibility ---------------------------------------------

[[nodiscard]] bool at_attribute(const Cursor& c) {
  const Token* next = c.at(c.after(c.pos));
  return c.punct('#') && next != nullptr && next->is_group(Delim::bracket);
}

// Skips balanced generic arguments `<…>` at the cursor.
void skip_angles(Cursor& c) {
  std::uint32_t depth = 0;
  const Token* prev = nullptr;
  do {
    const Token& t = *c.tok();
    bool arrow = prev != nullptr && (prev->is_joint('-') || prev->is_joint('='));
    if (t.is_punct('<')) ++depth;
    if (t.is_punct('>') && !arrow) --depth;
    prev = &t;
    c.bump();
  } while (depth > 0 && !c.done());
  if (depth > 0) c.expected("`>`");
}

// The path inside an attribute's brackets; sets `ident` when the path is a
// single plain identifier.
void parse_attr_path(Cursor& c, Attribute& a) {
  std::uint32_t begin = c.pos;
  bool leading = false, generic = false;
  std::uint32_t segments = 0, first = npos;
  if (c.path_sep()) {
    leading = true;
    c.pos += 2;
  }
  for (;;) {
    if (!c.ident()) return c.expected("identifier");
    if (first == npos) first = c.pos;
    ++segments;
    c.bump();
    bool sep = c.path_sep();
    if (sep) c.pos += 2;
    if (c.punct('<')) {  // generic arguments, `a<T>` or `a::<T>`
      skip_angles(c);
      if (c.failed()) return;
      generic = true;
      if (!c.path_sep()) break;
      c.pos += 2;
    } else if (!sep) {
      break;
    }
  }
  a.path = {begin, c.pos};
  if (!leading && !generic && segments == 1 && !c.ts[first].raw) a.ident = c.ts[first].text;
}

Attribute parse_attribute(Cursor& outer) {
  Tokens ts = outer.ts;
  Attribute a;
  std::uint32_t bracket = outer.after(outer.pos);
  a.tokens = {outer.pos, next_tree(ts, bracket)};
  outer.pos = a.tokens.end;
  TokRange inner = look_through(ts, group_inner(ts, bracket));
  Cursor c{outer.ctx, ts, inner, bracket};
  parse_attr_path(c, a);
  if (c.failed() || c.done()) return a;
  if (c.tok()->is_group() && c.tok()->delim != Delim::none) {
    a.form = Attribute::Form::list;
    a.args = c.pos;
    c.bump();
  } else if (c.punct('=')) {
    a.form = Attribute::Form::name_value;
    a.args = c.pos;
    c.bump();
    a.value = {c.pos, c.end};
    if (a.value.empty()) c.expected("a value after `=`");
    c.pos = c.end;
  }
  if (!c.done()) c.unexpected("unexpected token in attribute");
  return a;
}

View<Attribute> parse_attributes(Cursor& c) {
  Buf<Attribute> attrs;
  while (!c.failed() && at_attribute(c)) attrs.push_back(parse_attribute(c));
  return attrs.trimmed();
}

// Outer attributes whose range alone is kept (parameters, fields).
TokRange skip_attributes(Cursor& c) {
  std::uint32_t begin = c.pos;
  while (at_attribute(c)) c.pos = c.after(c.after(c.pos));
  return {begin, c.pos};
}

// `(crate)`, `(self)`, `(super)` or `(in path)`: anything else after `pub`
// is a tuple field's type, as in `pub (u8, u16)`.
[[nodiscard]] bool is_restriction(Tokens ts, std::uint32_t g) {
  TokRange r = group_inner(ts, g);
  if (r.empty()) return false;
  const Token& first = ts[r.begin];
  if (first.is_ident("in")) return true;
  bool one = next_tree(ts, r.begin) == r.end;
  return one && (first.is_ident("crate") || first.is_ident("self") || first.is_ident("super"));
}

// The end of a visibility written at `i`, or `i` when there is none.
[[nodiscard]] std::uint32_t plain_vis_end(Tokens ts, std::uint32_t i, std::uint32_t end) {
  if (i >= end || !ts[i].is_ident("pub")) return i;
  std::uint32_t next = next_tree(ts, i);
  if (next < end && ts[next].is_group(Delim::paren) && is_restriction(ts, next)) return next_tree(ts, next);
  return next;
}

// A `$vis` from macro_rules: an invisible group holding a visibility or nothing.
[[nodiscard]] bool is_vis_group(Tokens ts, std::uint32_t g) {
  TokRange r = look_through(ts, group_inner(ts, g));
  return r.empty() || plain_vis_end(ts, r.begin, r.end) == r.end;
}

TokRange parse_vis(Cursor& c) {
  std::uint32_t begin = c.pos;
  if (c.group_of(Delim::none) && is_vis_group(c.ts, c.pos)) {
    c.bump();
  } else {
    c.pos = plain_vis_end(c.ts, c.pos, c.end);
  }
  return {begin, c.pos};
}

// ---- generics and where clauses --------------------------------------------

void fill_bounds(Tokens ts, Cursor& c, GenericParam& p, unsigned stops) {
  p.colon = c.pos;
  c.bump();
  std::uint32_t begin = c.pos;
  Buf<Bound> list;
  for (const BoundItem& b : parse_bounds(c, stops)) list.push_back({b.tokens, is_trait_bound(ts, b.tokens)});
  p.bound_list = list.trimmed();
  p.bounds = {begin, c.pos};
}

GenericParam parse_param(Cursor& c) {
  Tokens ts = c.ts;
  constexpr unsigned in_list = stop_comma | stop_gt;
  GenericParam p;
  p.attrs = skip_attributes(c);
  if (std::uint32_t lt = lifetime_end(ts, c.pos, c.end); lt != npos) {
    p.kind = GenericParam::Kind::lifetime;
    p.decl = {c.pos, lt};
    c.pos = lt;
    if (c.single_colon()) fill_bounds(ts, c, p, in_list);
    return p;
  }
  const Token* next = c.at(c.after(c.pos));
  if (c.keyword("const") && next != nullptr && next->is_ident()) {
    p.kind = GenericParam::Kind::constant;
    std::uint32_t begin = c.pos;
    c.bump();
    p.name = c.pos;
    c.bump();
    if (!c.single_colon()) {
      c.expected("`:`");
      return p;
    }
    c.bump();
    TokRange ty = expect_run(c, in_list | stop_eq, "type");
    p.decl = {begin, ty.end};
  } else if (c.ident()) {
    p.kind = GenericParam::Kind::type;
    p.name = c.pos;
    p.decl = {c.pos, c.pos + 1};
    c.bump();
    if (c.single_colon()) fill_bounds(ts, c, p, in_list | stop_eq);
  } else {
    c.expected("lifetime, type or const parameter");
  }
  if (c.failed()) return p;
  if (c.punct('=')) {
    std::uint32_t begin = c.pos;
    c.bump();
    TokRange value = expect_run(c, in_list, "default value");
    p.default_value = {begin, value.end};
  }
  return p;
}

void parse_generics(Cursor& c, Generics& g) {
  g.lt = c.pos;
  c.bump();
  while (!c.punct('>')) {
    GenericParam p = parse_param(c);
    if (c.failed()) return;
    if (c.punct(',')) {
      p.comma = c.pos;
      c.bump();
    } else if (!c.punct('>')) {
      return c.expected("`,` or `>`");
    }
    g.params.push_back(p);
  }
  g.gt = c.pos;
  c.bump();
}

[[nodiscard]] Tokens trees(Tokens ts, TokRange r) { return ts.slice(r.begin, r.end); }

// The bounded type's text when it is one identifier (through `$t:ty`
// groups), after an optional `for<…>`; else empty.
[[nodiscard]] Str bounded_ident(const Cursor& outer, TokRange r) {
  Tokens ts = outer.ts;
  if (!r.empty() && ts[r.begin].is_ident("for") && next_tree(ts, r.begin) < r.end &&
      ts[r.begin + 1].is_punct('<')) {
    Cursor c{outer.ctx, ts, {r.begin + 1, r.end}};
    skip_angles(c);
    if (c.failed()) return {};
    r.begin = c.pos;
  }
  r = look_through(ts, r);
  if (r.end - r.begin == 1 && ts[r.begin].is_ident()) return ts[r.begin].text;
  return {};
}

WherePredicate parse_predicate(Cursor& c) {
  Tokens ts = c.ts;
  constexpr unsigned after_predicate = stop_comma | stop_semi | stop_brace;
  WherePredicate p;
  std::uint32_t begin = c.pos;
  skip_attributes(c);  // `#[cfg(…)]` on a predicate stays in its head
  if (std::uint32_t lt = lifetime_end(ts, c.pos, c.end); lt != npos) {
    p.lifetime = true;
    c.pos = lt;
    if (!c.single_colon()) {
      c.expected("`:`");
      return p;
    }
    c.bump();
    (void)parse_bounds(c, after_predicate);
    p.head = trees(ts, {begin, c.pos});
    return p;
  }
  TokRange ty = expect_run(c, after_predicate, "type");
  if (c.failed()) return p;
  if (!c.single_colon()) {
    c.expected("`:`");
    return p;
  }
  p.head = trees(ts, {begin, ty.end});
  p.ident = bounded_ident(c, ty);
  if (c.failed()) return p;
  p.colon = trees(ts, {c.pos, c.pos + 1});
  c.bump();
  Buf<WhereBound> bounds;
  for (const BoundItem& b : parse_bounds(c, after_predicate)) {
    WhereBound wb{trees(ts, b.tokens), is_trait_bound(ts, b.tokens), {}};
    if (b.plus != npos) wb.plus = trees(ts, {b.plus, b.plus + 1});
    bounds.push_back(wb);
  }
  p.bounds = bounds.trimmed();
  return p;
}

void parse_where(Cursor& c, Generics& g) {
  if (!c.keyword("where")) return;
  g.has_where = true;
  g.where_clause.where_kw = *c.tok();
  c.bump();
  while (!c.done() && !c.punct(';') && !c.group_of(Delim::brace)) {
    WherePredicate p = parse_predicate(c);
    if (c.failed()) return;
    bool comma = c.punct(',');
    if (comma) {
      p.comma = trees(c.ts, {c.pos, c.pos + 1});
      c.bump();
    } else if (!c.done() && !c.punct(';') && !c.group_of(Delim::brace)) {
      return c.expected("`,`");
    }
    g.where_clause.predicates.push_back(p);
    if (!comma) break;
  }
}

// ---- bodies ----------------------------------------------------------------

// What follows an item of a comma-separated list (fields, variants): its
// `,`, taken, or the end of the list; anything else is the error, and false.
QUILLET_HOT bool after_item(Cursor& c) {
  if (c.punct(',')) {
    c.bump();
    return true;
  }
  if (c.done()) return true;
  c.expected("`,`");
  return false;
}

Fields parse_fields(const Cursor& outer, std::uint32_t g) {
  Tokens ts = outer.ts;
  Fields f;
  f.group = g;
  bool named = ts[g].is_group(Delim::brace);
  f.shape = named ? Fields::Shape::named : Fields::Shape::unnamed;
  TokRange inner = group_inner(ts, g);
  Cursor c{outer.ctx, ts, inner, g};
  Buf<Field> fields;
  while (!c.done()) {
    Field field;
    field.attrs = skip_attributes(c);
    field.vis = parse_vis(c);
    if (named) {
      if (!c.ident()) {
        c.expected("field name");
        break;
      }
      field.name = c.pos;
      c.bump();
      if (!c.single_colon()) {
        c.expected("`:`");
        break;
      }
      c.bump();
    }
    field.ty = expect_run(c, stop_comma | (named ? stop_eq : 0u), "type");
    if (c.punct('=') && !c.failed()) {  // a default field value
      c.bump();
      (void)expect_run(c, stop_comma, "expression", true);
    }
    if (c.failed()) break;
    fields.push_back(field);
    if (!after_item(c)) break;
  }
  f.fields = fields.trimmed();
  return f;
}

View<Variant> parse_variants(const Cursor& outer, std::uint32_t g) {
  Tokens ts = outer.ts;
  Buf<Variant> variants;
  TokRange inner = group_inner(ts, g);
  // One variant per top-level comma, or one more: reserved at once, as the
  // variants' own lists are allocated between them.
  std::uint32_t commas = 0;
  for (std::uint32_t i = inner.begin; i < inner.end; i = next_tree(ts, i)) commas += ts[i].is_punct(',') ? 1 : 0;
  variants.reserve(commas + 1);
  Cursor c{outer.ctx, ts, inner, g};
  while (!c.done()) {
    Variant v;
    std::uint32_t begin = c.pos;
    v.attrs = parse_attributes(c);
    if (c.failed()) break;
    (void)parse_vis(c);
    if (!c.ident()) {
      c.expected("variant name");
      break;
    }
    v.name = c.pos;
    c.bump();
    if (c.group_of(Delim::brace) || c.group_of(Delim::paren)) {
      v.fields = parse_fields(c, c.pos);
      c.bump();
    }
    if (c.punct('=') && !c.failed()) {
      c.bump();
      v.discriminant = expect_run(c, stop_comma, "expression", true);
    }
    if (c.failed()) break;
    v.tokens = {begin, c.pos};
    variants.push_back(v);
    if (!after_item(c)) break;
  }
  return variants;
}

void parse_struct_body(Cursor& c, DeriveInput& di) {
  if (c.group_of(Delim::paren)) {
    di.fields = parse_fields(c, c.pos);
    c.bump();
    if (c.failed()) return;
    parse_where(c, di.generics);
    if (c.failed()) return;
    if (!c.punct(';')) return c.expected("`;`");
    c.bump();
    return;
  }
  parse_where(c, di.generics);
  if (c.failed()) return;
  if (c.group_of(Delim::brace)) {
    di.fields = parse_fields(c, c.pos);
    c.bump();
  } else if (c.punct(';')) {
    c.bump();
  } else {
    c.expected(di.generics.has_where ? "`{` or `;`" : "`{`, `(` or `;`");
  }
}

void parse_braced_body(Cursor& c, DeriveInput& di) {
  parse_where(c, di.generics);
  if (c.failed()) return;
  if (!c.group_of(Delim::brace)) return c.expected("`{`");
  if (di.data == DeriveInput::Data::enum_) {
    di.variants = parse_variants(c, c.pos);
  } else {
    di.fields = parse_fields(c, c.pos);
  }
  c.bump();
}

DeriveInput parse_item(Ctx* ctx, Tokens ts) {
  DeriveInput di;
  di.tokens = ts;
  Cursor c{ctx, ts, {0, ts.size()}};
  di.attrs = parse_attributes(c);
  if (c.failed()) return di;
  di.vis = parse_vis(c);
  if (c.keyword("struct")) {
    di.data = DeriveInput::Data::struct_;
  } else if (c.keyword("enum")) {
    di.data = DeriveInput::Data::enum_;
  } else if (c.keyword("union")) {
    di.data = DeriveInput::Data::union_;
  } else {
    c.expected("`struct`, `enum` or `union`");
    return di;
  }
  di.keyword = c.pos;
  c.bump();
  if (!c.ident()) {
    c.expected("identifier");
    return di;
  }
  di.name = c.pos;
  c.bump();
  if (c.punct('<')) parse_generics(c, di.generics);
  if (c.failed()) return di;
  if (di.data == DeriveInput::Data::struct_) {
    parse_struct_body(c, di);
  } else {
    parse_braced_body(c, di);
  }
  if (c.failed()) return di;
  if (!c.done()) c.unexpected();
  di.whole = {0, c.end};
  return di;
}

// The path as written, for messages: `quillet`, `a::b`.
[[nodiscard]] Str path_text(Tokens ts, TokRange r) {
  Buf<char> out;
  for (std::uint32_t i = r.begin; i < r.end && i < ts.size(); i = next_tree(ts, i)) {
    if (ts[i].is_ident()) {
      if (ts[i].raw) out.append("r#", 2);
      out.append(ts[i].text.data(), static_cast<std::uint32_t>(ts[i].text.size()));
    }
    if (ts[i].kind == Kind::punct) out.push_back(ts[i].ch);
  }
  return {out.data(), out.size()};
}

}  // namespace parse_detail

Result<DeriveInput> parse_derive_input(Tokens ts) {
  using namespace parse_detail;
  if (!well_formed(ts)) return Error{"malformed token stream"};
  Ctx ctx;
  DeriveInput di = parse_item(&ctx, ts);
  if (ctx.failed) return ctx.error;
  return di;
}

std::uint32_t name_value_string(Tokens ts, const Attribute& a) {
  using namespace parse_detail;
  if (a.form != Attribute::Form::name_value || a.value.empty() || a.value.end > ts.size()) return npos;
  TokRange r = look_through(ts, a.value);
  if (r.end - r.begin != 1 || !is_string_literal(ts[r.begin])) return npos;
  return r.begin;
}

Result<std::uint32_t> parse_string_argument(Tokens ts, const Attribute& a) {
  using namespace parse_detail;
  Str path = path_text(ts, a.path);
  if (a.args >= ts.size() || a.form == Attribute::Form::path)
    return Error::spanning(concat("expected attribute arguments in parentheses: #[", path, "(...)]"), ts, a.path);
  if (a.form == Attribute::Form::name_value)
    return Error::spanning(concat("expected parentheses: #[", path, "(...)]"), ts, {a.args, a.args + 1});
  TokRange r = look_through(ts, group_inner(ts, a.args));
  if (r.empty()) return Error::spanning("expected string literal", ts, {a.args, next_tree(ts, a.args)});
  std::uint32_t after = next_tree(ts, r.begin);
  TokRange lit = look_through(ts, {r.begin, after});
  if (lit.end - lit.begin != 1 || !is_string_literal(ts[lit.begin]))
    return Error::spanning("expected string literal", ts, {r.begin, after});
  if (after < r.end)
    return Error::spanning("unexpected token after the string literal", ts, {after, next_tree(ts, after)});
  return lit.begin;
}

}  // namespace quillet
