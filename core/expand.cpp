#include "expand.h"

#include "emit/builder.h"
#include "syntax/span.h"
#include "syntax/tuple_field.h"

namespace quillet {
namespace expand_detail {

// A type parameter as the bounds algorithm sees it: what matters of its
// bounds is whether it has any trait bound at all.
struct TypeParam {
  Token ident;                      // with the span of its declaration
  std::uint32_t trait_bounds = 0;   // declared, and found in the where clause
};

// The parameter bound map, in declaration order, so that the predicates
// added for unconstrained parameters come out in a fixed order.
using ParamBounds = Buf<TypeParam>;
static_assert(QUILLET_TRIVIALLY_DESTRUCTIBLE(ParamBounds));  // it lives below the out-of-memory jump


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
  Builder::Group impl_body;
  Builder::Group fn_body;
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
  OpenImpl open{b.open(Delim::brace), {}};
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

// The tokens `print_where_clause` writes for `w`, to size the output once.
std::size_t where_size(const WhereClause& w) {
  std::size_t n = 1;
  for (const WherePredicate& p : w.predicates) {
    n += p.head.size() + p.colon.size() + p.comma.size();
    for (const WhereBound& b : p.bounds) n += b.tokens.size() + b.plus.size();
  }
  return n;
}

// `write!(formatter, «literal» «arguments»)`. `formatter` is mixed-site so
// that a field of that name, bound at call site by the user's pattern,
// cannot shadow the parameter of `fmt`.
void write_call(Builder& out, const Token& literal, View<Placeholder> arguments) {
  out.ident("write");
  out.punct('!');
  Builder::Group group = out.open(Delim::paren);
  out.ident("formatter", mixed_site);
  out.punct(',');
  out.append(literal);
  for (const Placeholder& p : arguments) {
    out.punct(',', Spacing::alone, literal.span);
    out.ident(p.name, p.span, p.raw);
  }
  out.close(group);
}

// The names a struct's or an arm's pattern binds: its fields' own, or
// `_0`, `_1`, … for a tuple.
View<Str> binding_names(Tokens src, const Fields& fields) {
  Buf<Str> names;
  if (fields.shape == Fields::Shape::unit) return names;
  names.reserve(fields.fields.size());
  for (std::uint32_t i = 0; i < fields.fields.size(); ++i) {
    if (fields.shape == Fields::Shape::named) {
      names.push_back(src[fields.fields[i].name].text);
      continue;
    }
    names.push_back(tuple_field_name(i));
  }
  return names;
}

// What reading one list of attributes told `origin`: the message's source,
// or the panic and what it blames.
void record_origin(Facts* facts, const MessageOrigin& origin, std::uint32_t variant) {
  if (facts == nullptr) return;
  if (origin.panic != PanicKind::none) {
    facts->panic = {origin.panic, origin.attribute, variant};
  } else if (origin.attribute != nullptr) {
    facts->messages.push_back({variant, origin.attribute, origin.literal});
  }
}

// The arguments of the messages one pattern binds for, in output order.
void record_arguments(Facts* facts, Tokens src, const Fields& fields, const Message* prefix, const Message& message) {
  if (facts == nullptr) return;
  std::uint32_t scope = facts->scopes.size();
  facts->scopes.push_back(binding_names(src, fields));
  const Message* messages[] = {prefix, &message};
  for (const Message* m : messages) {
    if (m == nullptr) continue;
    facts->formats.push_back({m->format_literal, m->value, facts->arguments.size(), m->placeholders.size(), scope});
    for (const Placeholder& p : m->placeholders)
      facts->arguments.push_back({p.name, p.raw, p.bound, m->source, scope,
                                  fields.shape == Fields::Shape::unnamed && p.span != m->source});
  }
}

void empty_enum_body(Builder& b) {
  b.ident("unreachable");
  b.punct('!');
  auto args = b.open(Delim::paren);
  b.parsed_literal("\"empty enums cannot be instantiated and thus cannot be printed\"");
  b.close(args);
}

Buf<Str> param_names(const ParamBounds& type_params) {
  Buf<Str> names;
  names.reserve(type_params.size());
  for (const TypeParam& p : type_params) names.push_back(p.ident.text);
  return names;
}

// The bounded identifier of each type predicate; empty for the others.
Buf<Str> predicate_names(const WhereClause& where_clause) {
  Buf<Str> names;
  names.reserve(where_clause.predicates.size());
  for (const WherePredicate& p : where_clause.predicates) names.push_back(p.lifetime ? Str{} : p.ident);
  return names;
}

}  // namespace expand_detail

void write_message(TokenStream& out, const Message& m) {
  using namespace expand_detail;
  Builder b(out);
  write_call(b, m.format_literal, m.placeholders);
}

void write_variant_message(TokenStream& out, const VariantMessage& m) {
  using namespace expand_detail;
  Builder b(out);
  if (m.enum_message) {
    write_message(out, *m.enum_message);
    b.punct('?');
    b.punct(';');
    Token separator;
    separator.kind = Kind::literal;
    separator.lit = LitForm::parsed;
    separator.text = "\": \"";
    write_call(b, separator, {});
    b.punct('?');
    b.punct(';');
  }
  write_message(out, m.variant_message);
}

TokenStream join_paths(View<Str> name_segments, bool relative) {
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

namespace expand_detail {

WhereClause empty_where_clause() {
  WhereClause w;
  w.where_kw.kind = Kind::ident;
  w.where_kw.text = "where";
  w.where_kw.span = call_site;
  return w;
}

WherePredicate bare_predicate(Token ident) {
  using namespace expand_detail;
  WherePredicate p;
  p.ident = ident.text;
  TokenStream head;
  head.reserve(1);
  head.push_back(ident);
  p.head = head;
  p.colon = single_punct(':');
  return p;
}

void append_display_bound(WherePredicate& predicate) {
  using namespace expand_detail;
  static constexpr Str display_path[] = {"core", "fmt", "Display"};
  TokenStream path = join_paths({display_path, 3}, false);
  // `T:` before a `,` arrives joint; followed by our `::` it would glue
  // into `::` and leave a stray `:`. The parts are views: replace, never write.
  TokenStream colon(predicate.colon);
  for (Token& c : colon) {
    c.spacing = Spacing::alone;
    c.from_input = false;  // changed: no longer the input's token
  }
  predicate.colon = colon;
  Buf<WhereBound> bounds;
  bounds.reserve(predicate.bounds.size() + 1);
  bounds.append(predicate.bounds);
  if (!bounds.empty() && bounds.back().plus.empty()) bounds.back().plus = single_punct('+');
  bounds.push_back({path, true, {}});
  predicate.bounds = bounds;
}

void append_predicate(WhereClause& where_clause, WherePredicate predicate) {
  using namespace expand_detail;
  auto& preds = where_clause.predicates;
  if (!preds.empty() && preds.back().comma.empty()) preds.back().comma = single_punct(',');
  preds.push_back(predicate);
}

std::uint32_t add_display_bound(WhereClause& where_clause, std::uint32_t at, Token ident) {
  if (at != npos) {
    append_display_bound(where_clause.predicates[at]);
    return at;
  }
  WherePredicate p = bare_predicate(ident);
  append_display_bound(p);
  append_predicate(where_clause, p);
  return where_clause.predicates.size() - 1;
}

ParamBounds count_where_clause_bounds(const WhereClause& where_clause, const ParamBounds& type_params) {
  using namespace expand_detail;
  ParamBounds map = type_params;
  Buf<Str> names = param_names(map);
  NameIndex by_name(names);
  for (const WherePredicate& pred : where_clause.predicates) {
    if (pred.lifetime || pred.ident.empty()) continue;
    std::uint32_t entry = by_name.find(pred.ident);
    if (entry == npos) continue;
    for (const WhereBound& bound : pred.bounds) map[entry].trait_bounds += bound.is_trait ? 1 : 0;
  }
  return map;
}

void add_display_bounds(WhereClause& where_clause, const ParamBounds& type_params) {
  using namespace expand_detail;
  ParamBounds map = count_where_clause_bounds(where_clause, type_params);
  std::size_t unconstrained = 0;
  for (const TypeParam& entry : map) unconstrained += entry.trait_bounds == 0 ? 1 : 0;
  where_clause.predicates.reserve(where_clause.predicates.size() + unconstrained);
  // The clause's own predicates are found by name; one added for a name is
  // remembered at the first parameter of that name, so that a repeated
  // parameter finds it as it would a written one.
  Buf<Str> written = predicate_names(where_clause);
  NameIndex by_predicate(written);
  Buf<Str> names = param_names(map);
  NameIndex by_param(names);
  Buf<std::uint32_t> added;
  added.resize(map.size());
  for (std::uint32_t& a : added) a = npos;
  for (std::uint32_t i = 0; i < map.size(); ++i) {
    const TypeParam& entry = map[i];
    if (entry.trait_bounds != 0) continue;
    std::uint32_t at = by_predicate.find(entry.ident.text);
    std::uint32_t first = by_param.find(entry.ident.text);
    if (first == npos) first = i;  // a name the index leaves out (an empty one) is its own
    if (at == npos) at = added[first];
    added[first] = add_display_bound(where_clause, at, entry.ident);
  }
}

}  // namespace expand_detail

WhereClause generate_where_clause(Tokens src, const Generics& generics, const WhereClause* where_clause) {
  using namespace expand_detail;
  WhereClause copy = where_clause != nullptr ? *where_clause : empty_where_clause();
  add_display_bounds(copy, declared_type_params(src, generics));
  return copy;
}

namespace expand_detail {

Result<TokenStream> impl_struct(const DeriveInput& input, const Fields& data, Facts* facts) {
  using namespace expand_detail;
  Tokens src = input.tokens;
  const Generics& g = input.generics;
  WhereClause where_clause = generate_where_clause(src, g, g.has_where ? &g.where_clause : nullptr);
  AttrsHelper helper(input.attrs);
  Result<Opt<Message>> message = helper.message(src, input.attrs);
  if (facts != nullptr) record_origin(facts, helper.origin(src, input.attrs), npos);
  if (!message.ok()) return message.failure();
  TokenStream out;
  if (!message.value()) return out;
  Message bound = FieldBindings(src, data).bound(*message.value());
  record_arguments(facts, src, data, nullptr, bound);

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
  write_message(out, bound);
  close_impl(b, open);
  return out;
}

Result<TokenStream> impl_enum(const DeriveInput& input, View<Variant> data, Facts* facts) {
  using namespace expand_detail;
  Tokens src = input.tokens;
  const Generics& g = input.generics;
  WhereClause where_clause = generate_where_clause(src, g, g.has_where ? &g.where_clause : nullptr);
  AttrsHelper helper(input.attrs);

  // Every message is read before any is checked, so that a panic in a later
  // variant comes before a missing message in an earlier one.
  // The enum's own message, read once: under the prefix flag every arm
  // writes it, and all of them share its text.
  Opt<Message> prefix;
  if (!data.empty()) {
    Result<Opt<Message>> p = helper.enum_prefix(src, input.attrs);
    if (!p.ok()) {
      if (facts != nullptr) {
        MessageOrigin origin = helper.origin(src, input.attrs);
        if (origin.panic == PanicKind::none) origin = {PanicKind::missing_prefix, nullptr};
        record_origin(facts, origin, npos);
      }
      return p.failure();
    }
    prefix = p.value();
  }
  Buf<Opt<VariantMessage>> messages;
  messages.reserve(data.size());
  bool any = false;
  for (const Variant& v : data) {
    Result<Opt<VariantMessage>> m = helper.variant_message(src, prefix, v.attrs);
    if (!m.ok()) {
      if (facts != nullptr)
        record_origin(facts, helper.origin(src, v.attrs), static_cast<std::uint32_t>(&v - data.begin()));
      return m.failure();
    }
    any = any || m.value().has_value();
    messages.push_back(m.value());
  }
  // Where each message came from, for the tools: found apart from the
  // reading above, which the derive itself does alone.
  if (facts != nullptr) {
    if (prefix) record_origin(facts, helper.origin(src, input.attrs), npos);
    for (std::uint32_t i = 0; i < data.size(); ++i) record_origin(facts, helper.origin(src, data[i].attrs), i);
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
    const VariantMessage& m = *messages[i];
    VariantMessage bound = m;
    if (!m.variant_message.placeholders.empty() || (m.enum_message && !m.enum_message->placeholders.empty())) {
      FieldBindings bindings(src, data[i].fields);
      // The variant's first: the order in which their spans are made.
      bound.variant_message = bindings.bound(m.variant_message);
      if (m.enum_message) bound.enum_message = bindings.bound(*m.enum_message);
    }
    record_arguments(facts, src, data[i].fields, bound.enum_message ? &*bound.enum_message : nullptr,
                     bound.variant_message);
    write_variant_message(out, bound);
    b.close(arm);
    b.punct(',');
  }
  b.close(arms);
  close_impl(b, open);
  return out;
}

}  // namespace expand_detail

Result<TokenStream> derive(const DeriveInput& input, Facts* facts) {
  using namespace expand_detail;
  Result<TokenStream> implementation =
      input.data == DeriveInput::Data::struct_ ? impl_struct(input, input.fields, facts)
      : input.data == DeriveInput::Data::enum_ ? impl_enum(input, input.variants, facts)
                                               : Result<TokenStream>(Error::spanning("Unions are not supported",
                                                                                     input.tokens, input.whole));
  if (!implementation.ok()) return implementation;

  // #[allow(non_upper_case_globals, unused_attributes, unused_qualifications)]
  // const _: () = { «implementation» };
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
  TokenStream out = moved(implementation.value());
  Builder tail(out);
  Builder::Group block = tail.open_in_front(head, Delim::brace);
  tail.close(block);
  tail.punct(';');
  return out;
}

}  // namespace quillet
