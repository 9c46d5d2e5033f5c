#include "expand.h"

#include "attr.h"
#include "build/builder.h"
#include "syntax/span.h"

namespace quillet {
namespace {

// `#[allow(«lint»)]` with call-site spans.
void allow_attribute(Builder& b, Str lint) {
  b.punct('#');
  auto bracket = b.open(Delim::bracket);
  b.ident("allow");
  auto paren = b.open(Delim::paren);
  b.ident(lint);
  b.close(paren);
  b.close(bracket);
}

// `::core::fmt::«name»` as the header and signature write it, all call-site.
void core_fmt_path(Builder& b, Str name) {
  b.path_sep(call_site, call_site);
  b.ident("core");
  b.path_sep(call_site, call_site);
  b.ident("fmt");
  b.path_sep(call_site, call_site);
  b.ident(name);
}

// The groups an implementation leaves open while its body is written.
struct OpenImpl {
  std::uint32_t impl_body;
  std::uint32_t fn_body;
};

// The impl header and the fmt signature, up to the opening of the body:
// `impl «generics» ::core::fmt::Display for «name» «generics» «where» {
//  fn fmt(&self, formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result {`
// `formatter` carries the mixed-site span, so that a field of that name
// bound in the body cannot shadow the parameter.
OpenImpl open_impl(Builder& b, const DeriveInput& input, const WhereClause& where_clause) {
  Tokens src = input.tokens;
  b.ident("impl");
  print_impl_generics(src, input.generics, b);
  core_fmt_path(b, "Display");
  b.ident("for");
  b.append(src[input.name]);
  print_type_generics(src, input.generics, b);
  print_where_clause(where_clause, b);
  OpenImpl open{b.open(Delim::brace), 0};
  b.ident("fn");
  b.ident("fmt");
  auto params = b.open(Delim::paren);
  b.punct('&');
  b.ident("self");
  b.punct(',');
  b.ident("formatter", mixed_site);
  b.punct(':');
  b.punct('&');
  b.ident("mut");
  core_fmt_path(b, "Formatter");
  b.close(params);
  b.op("->");
  core_fmt_path(b, "Result");
  open.fn_body = b.open(Delim::brace);
  return open;
}

void close_impl(Builder& b, OpenImpl open) {
  b.close(open.fn_body);
  b.close(open.impl_body);
}

// The names a message's arguments use for the fields: their own identifiers,
// or `_0`, `_1`, … for a tuple. `(…)`/`{…}` as the shape needs; nothing for a unit.
void field_bindings(Builder& b, Tokens src, const Fields& fields) {
  if (fields.shape == Fields::Shape::unit) return;
  bool named = fields.shape == Fields::Shape::named;
  auto group = b.open(named ? Delim::brace : Delim::paren);
  for (std::uint32_t i = 0; i < fields.fields.size(); ++i) {
    if (i > 0) b.punct(',');
    if (named) {
      b.append(src[fields.fields[i].name]);
    } else {
      b.tuple_binding(i);
    }
  }
  b.close(group);
}

ParamBounds declared_type_params(Tokens src, const Generics& generics) {
  ParamBounds params;
  for (const GenericParam& p : generics.params) {
    if (p.kind != GenericParam::Kind::type) continue;
    TypeParam& t = params.emplace_back();
    t.ident = src[p.name];
    for (const Bound& bound : p.bound_list) t.trait_bounds += bound.is_trait ? 1 : 0;
  }
  return params;
}

// One generated punctuation token, as a view for a predicate's parts.
// The separators of generated predicates, alone and call-site, as the
// builder makes them: constants that every predicate's views share.
constexpr Token punct_token(char c) {
  Token t;
  t.kind = Kind::punct;
  t.ch = c;
  return t;
}
constexpr Token separators[] = {punct_token(':'), punct_token('+'), punct_token(',')};

Tokens single_punct(char c) {
  for (const Token& t : separators)
    if (t.ch == c) return {&t, 1};
  return {};
}

std::uint32_t name_hash(Str name) {
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

// The tokens `print_where_clause` writes for `w`, to size the output once.
std::size_t where_size(const WhereClause& w) {
  std::size_t n = 1;
  for (const WherePredicate& p : w.predicates) {
    n += p.head.size() + p.colon.size() + p.comma.size();
    for (const WhereBound& b : p.bounds) n += b.tokens.size() + b.plus.size();
  }
  return n;
}

// Each argument stays located at the message, so that its errors are
// reported inside it, but resolves where its binding is made: at the field's
// own name for a named field, at the call site for `_0`, `_1`, … The message
// and the fields may come from different macro contexts (a user's
// macro_rules! supplying one and not the other), and a name only sees a
// binding made in its own context. A name that nothing binds keeps the
// message's span, so the compiler reports it exactly as it always has.
Span binding_of(const Token& argument, Tokens src, const Fields& fields) {
  if (fields.shape == Fields::Shape::named) {
    for (const Field& f : fields.fields)
      if (src[f.name].text == argument.text) return src[f.name].span;
  } else if (fields.shape == Fields::Shape::unnamed) {
    Str digits = argument.text.substr(1);
    if (argument.text.size() < 2 || argument.text[0] != '_') return argument.span;
    std::uint64_t index = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return argument.span;
      index = index * 10 + std::uint64_t(c - '0');
      if (index >= fields.fields.size()) return argument.span;
    }
    return call_site;
  }
  return argument.span;
}

void bind_arguments(Display& d, Tokens src, const Fields& fields) {
  if (d.arguments.empty()) return;
  TokenStream args(d.arguments);
  for (Token& t : args)
    if (t.is_ident()) t.span = resolved_at(t.span, binding_of(t, src, fields));
  d.arguments = args;
}

void empty_enum_body(Builder& b) {
  b.ident("unreachable");
  b.punct('!');
  auto args = b.open(Delim::paren);
  b.parsed_literal("\"empty enums cannot be instantiated and thus cannot be printed\"");
  b.close(args);
}

}  // namespace

NameIndex::NameIndex(std::uint32_t capacity) {
  std::uint32_t size = 16;
  while (size < capacity * 2u && size < (1u << 31)) size *= 2;
  slots_.append_zeroed(size);
  mask_ = size - 1;
}

std::uint32_t NameIndex::slot_of(Str name) const {
  std::uint32_t at = name_hash(name) & mask_;
  while (slots_[at].index_plus_one != 0 && slots_[at].name != name) at = (at + 1) & mask_;
  return at;
}

std::uint32_t NameIndex::find(Str name) const { return slots_[slot_of(name)].index_plus_one - 1; }

void NameIndex::insert(Str name, std::uint32_t index) {
  Slot& slot = slots_[slot_of(name)];
  if (slot.index_plus_one == 0) slot = {name, index + 1};
}

Result<TokenStream> join_paths(View<Str> name_segments, bool relative) {
  if (name_segments.empty()) return panic("assertion failed: !name_segments.is_empty()");
  TokenStream path;
  path.reserve(3 * std::size_t(name_segments.size()));
  Builder b(path);
  if (!relative) b.path_sep(call_site, mixed_site);
  for (std::size_t i = 0; i < name_segments.size(); ++i) {
    if (i > 0) b.path_sep(call_site, mixed_site);
    b.ident(name_segments[i]);
  }
  return path;
}

WhereClause new_empty_where_clause() {
  WhereClause w;
  w.where_kw.kind = Kind::ident;
  w.where_kw.text = "where";
  w.where_kw.span = call_site;
  return w;
}

WherePredicate new_empty_where_type_predicate(Token ident) {
  WherePredicate p;
  p.ident = ident.text;
  TokenStream head;
  head.reserve(1);
  head.push_back(ident);
  p.head = head;
  p.colon = single_punct(':');
  return p;
}

void add_display_constraint_to_type_predicate(WherePredicate& predicate) {
  static constexpr Str display_path[] = {"core", "fmt", "Display"};
  TokenStream path = join_paths({display_path, 3}, false).value();
  // `T:` before a `,` arrives joint; followed by our `::` it would glue
  // into `::` and leave a stray `:`. The parts are views: replace, never write.
  TokenStream colon(predicate.colon);
  for (Token& c : colon) c.spacing = Spacing::alone;
  predicate.colon = colon;
  Buf<WhereBound> bounds;
  bounds.reserve(predicate.bounds.size() + 1);
  bounds.append(predicate.bounds);
  if (!bounds.empty() && bounds.back().plus.empty()) bounds.back().plus = single_punct('+');
  bounds.push_back({path, true, {}});
  predicate.bounds = bounds;
}

void append_where_clause_type_predicate(WhereClause& where_clause, WherePredicate predicate) {
  auto& preds = where_clause.predicates;
  if (!preds.empty() && preds.back().comma.empty()) preds.back().comma = single_punct(',');
  preds.push_back(predicate);
}

void ensure_display_in_where_clause_for_type(WhereClause& where_clause, NameIndex& predicates, Token ident) {
  std::uint32_t at = predicates.find(ident.text);
  if (at != npos) {
    add_display_constraint_to_type_predicate(where_clause.predicates[at]);
    return;
  }
  WherePredicate p = new_empty_where_type_predicate(ident);
  add_display_constraint_to_type_predicate(p);
  append_where_clause_type_predicate(where_clause, p);
  predicates.insert(ident.text, where_clause.predicates.size() - 1);
}

ParamBounds extract_trait_constraints_from_source(const WhereClause& where_clause, const ParamBounds& type_params) {
  ParamBounds map = type_params;
  NameIndex by_name(map.size());
  for (std::uint32_t i = 0; i < map.size(); ++i) by_name.insert(map[i].ident.text, i);
  for (const WherePredicate& pred : where_clause.predicates) {
    if (pred.lifetime || pred.ident.empty()) continue;
    std::uint32_t entry = by_name.find(pred.ident);
    if (entry == npos) continue;
    for (const WhereBound& bound : pred.bounds) map[entry].trait_bounds += bound.is_trait ? 1 : 0;
  }
  return map;
}

void ensure_where_clause_has_display_for_all_unconstrained_members(WhereClause& where_clause,
                                                                  const ParamBounds& type_params) {
  ParamBounds map = extract_trait_constraints_from_source(where_clause, type_params);
  auto& preds = where_clause.predicates;
  std::size_t unconstrained = 0;
  for (const TypeParam& entry : map) unconstrained += entry.trait_bounds == 0 ? 1 : 0;
  preds.reserve(preds.size() + unconstrained);
  NameIndex by_name(preds.size() + map.size());
  for (std::uint32_t i = 0; i < preds.size(); ++i)
    if (!preds[i].lifetime && !preds[i].ident.empty()) by_name.insert(preds[i].ident, i);
  for (const TypeParam& entry : map)
    if (entry.trait_bounds == 0) ensure_display_in_where_clause_for_type(where_clause, by_name, entry.ident);
}

WhereClause generate_where_clause(Tokens src, const Generics& generics, const WhereClause* where_clause) {
  WhereClause copy = where_clause != nullptr ? *where_clause : new_empty_where_clause();
  ensure_where_clause_has_display_for_all_unconstrained_members(copy, declared_type_params(src, generics));
  return copy;
}

Result<TokenStream> impl_struct(const DeriveInput& input, const Fields& data) {
  Tokens src = input.tokens;
  const Generics& g = input.generics;
  WhereClause where_clause = generate_where_clause(src, g, g.has_where ? &g.where_clause : nullptr);
  AttrsHelper helper(src, input.attrs);
  Result<Opt<Display>> message = helper.display(src, input.attrs);
  if (!message.ok()) return message.failure();
  TokenStream out;
  if (!message.value()) return out;
  bind_arguments(*message.value(), src, data);

  out.reserve(64 + 2 * std::size_t(src.size()) + where_size(where_clause));
  Builder b(out);
  OpenImpl open = open_impl(b, input, where_clause);
  allow_attribute(b, "unused_variables");
  b.ident("let");
  if (data.shape == Fields::Shape::unit) {
    b.ident("_");
  } else {
    b.ident("Self");
    field_bindings(b, src, data);
  }
  b.punct('=');
  b.ident("self");
  b.punct(';');
  message.value()->render(out);
  close_impl(b, open);
  return out;
}

Result<TokenStream> impl_enum(const DeriveInput& input, View<Variant> data) {
  Tokens src = input.tokens;
  const Generics& g = input.generics;
  WhereClause where_clause = generate_where_clause(src, g, g.has_where ? &g.where_clause : nullptr);
  AttrsHelper helper(src, input.attrs);

  // Every message is read before any is checked, so that a panic in a later
  // variant comes before a missing message in an earlier one.
  Buf<Opt<VariantDisplay>> messages;
  messages.reserve(data.size());
  bool any = false;
  for (const Variant& v : data) {
    Result<Opt<VariantDisplay>> m = helper.display_with_input(src, input.attrs, v.attrs);
    if (!m.ok()) return m.failure();
    any = any || m.value().has_value();
    messages.push_back(m.value());
  }

  TokenStream out;
  out.reserve(64 + 2 * std::size_t(src.size()) + where_size(where_clause));
  Builder b(out);
  if (data.empty()) {
    OpenImpl open = open_impl(b, input, where_clause);
    empty_enum_body(b);
    close_impl(b, open);
    return out;
  }
  if (!any) return Error::spanning("Missing doc comments", src, input.whole);
  for (std::uint32_t i = 0; i < data.size(); ++i)
    if (!messages[i]) return Error::spanning("missing doc comment", src, data[i].tokens);

  OpenImpl open = open_impl(b, input, where_clause);
  allow_attribute(b, "unused_variables");
  b.ident("match");
  b.ident("self");
  auto arms = b.open(Delim::brace);
  for (std::uint32_t i = 0; i < data.size(); ++i) {
    b.ident("Self");
    b.path_sep(call_site, call_site);
    b.append(src[data[i].name]);
    field_bindings(b, src, data[i].fields);
    b.op("=>");
    auto arm = b.open(Delim::brace);
    VariantDisplay& m = *messages[i];
    bind_arguments(m.variant_message, src, data[i].fields);
    if (m.enum_message) bind_arguments(*m.enum_message, src, data[i].fields);
    m.render(out);
    b.close(arm);
    b.punct(',');
  }
  b.close(arms);
  close_impl(b, open);
  return out;
}

TokenStream specialization() { return {}; }

Result<TokenStream> derive(const DeriveInput& input) {
  Result<TokenStream> implementation =
      input.data == DeriveInput::Data::struct_ ? impl_struct(input, input.fields)
      : input.data == DeriveInput::Data::enum_ ? impl_enum(input, input.variants)
                                               : Result<TokenStream>(Error::spanning("Unions are not supported",
                                                                                     input.tokens, input.whole));
  if (!implementation.ok()) return implementation;

  // #[allow(non_upper_case_globals, unused_attributes, unused_qualifications)]
  // const _: () = { «specialization» «implementation» };
  // The few tokens around the implementation are put in front of it, so that
  // the long stream itself is not copied.
  TokenStream head;
  Builder b(head);
  b.punct('#');
  auto bracket = b.open(Delim::bracket);
  b.ident("allow");
  auto lints = b.open(Delim::paren);
  b.ident("non_upper_case_globals");
  b.punct(',');
  b.ident("unused_attributes");
  b.punct(',');
  b.ident("unused_qualifications");
  b.close(lints);
  b.close(bracket);
  b.ident("const");
  b.ident("_");
  b.punct(':');
  auto unit = b.open(Delim::paren);
  b.close(unit);
  b.punct('=');
  auto block = b.open(Delim::brace);
  b.append(specialization());
  TokenStream out = moved(implementation.value());
  out.insert_front(head);
  Builder tail(out);
  tail.close(block);
  tail.punct(';');
  return out;
}

}  // namespace quillet
