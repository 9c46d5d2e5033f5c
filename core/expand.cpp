#include "expand.h"

#include "attr.h"
#include "build/builder.h"

namespace quillet {
namespace {

// `#[allow(«lint»)]` with call-site spans.
void allow_attribute(Builder& b, std::string_view lint) {
  b.punct('#');
  auto bracket = b.open(Delim::bracket);
  b.ident("allow");
  auto paren = b.open(Delim::paren);
  b.ident(lint);
  b.close(paren);
  b.close(bracket);
}

// `::core::fmt::«name»` as the header and signature write it, all call-site.
void core_fmt_path(Builder& b, std::string_view name) {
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
  const TokenStream& src = *input.tokens;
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
void field_bindings(Builder& b, const TokenStream& src, const Fields& fields) {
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

ParamBounds declared_type_params(const TokenStream& src, const Generics& generics) {
  ParamBounds params;
  for (const GenericParam& p : generics.params) {
    if (p.kind != GenericParam::Kind::type) continue;
    TypeParam& t = params.emplace_back();
    t.ident = src[p.name];
    for (const Bound& bound : p.bound_list)
      if (bound.is_trait) t.bounds.emplace_back(src.begin() + bound.tokens.begin, src.begin() + bound.tokens.end);
  }
  return params;
}

TypeParam* find_param(ParamBounds& map, std::string_view ident) {
  for (TypeParam& p : map)
    if (p.ident.text == ident) return &p;
  return nullptr;
}

void empty_enum_body(Builder& b) {
  b.ident("unreachable");
  b.punct('!');
  auto args = b.open(Delim::paren);
  b.parsed_literal("\"empty enums cannot be instantiated and thus cannot be printed\"");
  b.close(args);
}

}  // namespace

TokenStream join_paths(const std::vector<std::string_view>& name_segments, bool relative) {
  if (name_segments.empty()) throw Panic{"assertion failed: !name_segments.is_empty()"};
  TokenStream path;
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
  p.head.push_back(std::move(ident));
  Builder(p.colon).punct(':');
  return p;
}

void add_display_constraint_to_type_predicate(WherePredicate& predicate) {
  TokenStream path = join_paths({"core", "fmt", "Display"}, false);
  // `T:` before a `,` arrives joint; followed by our `::` it would glue
  // into `::` and leave a stray `:`.
  for (Token& colon : predicate.colon) colon.spacing = Spacing::alone;
  if (!predicate.bounds.empty() && predicate.bounds.back().plus.empty()) Builder(predicate.bounds.back().plus).punct('+');
  WhereBound& bound = predicate.bounds.emplace_back();
  bound.tokens = std::move(path);
  bound.is_trait = true;
}

void append_where_clause_type_predicate(WhereClause& where_clause, WherePredicate predicate) {
  auto& preds = where_clause.predicates;
  if (!preds.empty() && preds.back().comma.empty()) Builder(preds.back().comma).punct(',');
  preds.push_back(std::move(predicate));
}

void ensure_display_in_where_clause_for_type(WhereClause& where_clause, Token ident) {
  for (WherePredicate& p : where_clause.predicates) {
    if (!p.lifetime && p.ident == ident.text) {
      add_display_constraint_to_type_predicate(p);
      return;
    }
  }
  WherePredicate p = new_empty_where_type_predicate(std::move(ident));
  add_display_constraint_to_type_predicate(p);
  append_where_clause_type_predicate(where_clause, std::move(p));
}

ParamBounds extract_trait_constraints_from_source(const WhereClause& where_clause, const ParamBounds& type_params) {
  ParamBounds map = type_params;
  for (const WherePredicate& pred : where_clause.predicates) {
    if (pred.lifetime || pred.ident.empty()) continue;
    TypeParam* entry = find_param(map, pred.ident);
    if (entry == nullptr) continue;
    for (const WhereBound& bound : pred.bounds)
      if (bound.is_trait) entry->bounds.push_back(bound.tokens);
  }
  return map;
}

void ensure_where_clause_has_display_for_all_unconstrained_members(WhereClause& where_clause,
                                                                  const ParamBounds& type_params) {
  ParamBounds map = extract_trait_constraints_from_source(where_clause, type_params);
  for (TypeParam& entry : map)
    if (entry.bounds.empty()) ensure_display_in_where_clause_for_type(where_clause, std::move(entry.ident));
}

WhereClause generate_where_clause(const TokenStream& src, const Generics& generics, const WhereClause* where_clause) {
  WhereClause copy = where_clause != nullptr ? *where_clause : new_empty_where_clause();
  ensure_where_clause_has_display_for_all_unconstrained_members(copy, declared_type_params(src, generics));
  return copy;
}

Result<TokenStream> impl_struct(const DeriveInput& input, const Fields& data) {
  const TokenStream& src = *input.tokens;
  const Generics& g = input.generics;
  WhereClause where_clause = generate_where_clause(src, g, g.has_where ? &g.where_clause : nullptr);
  AttrsHelper helper(src, input.attrs);
  Result<std::optional<Display>> message = helper.display(src, input.attrs);
  if (!message.ok()) return message.error();
  TokenStream out;
  if (!message.value()) return out;

  out.reserve(64 + 2 * src.size());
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

Result<TokenStream> impl_enum(const DeriveInput& input, const std::vector<Variant>& data) {
  const TokenStream& src = *input.tokens;
  const Generics& g = input.generics;
  WhereClause where_clause = generate_where_clause(src, g, g.has_where ? &g.where_clause : nullptr);
  AttrsHelper helper(src, input.attrs);

  // Every message is read before any is checked, so that a panic in a later
  // variant comes before a missing message in an earlier one.
  std::vector<std::optional<VariantDisplay>> messages;
  messages.reserve(data.size());
  bool any = false;
  for (const Variant& v : data) {
    Result<std::optional<VariantDisplay>> m = helper.display_with_input(src, input.attrs, v.attrs);
    if (!m.ok()) return m.error();
    any = any || m.value().has_value();
    messages.push_back(std::move(m.value()));
  }

  TokenStream out;
  out.reserve(64 + 2 * src.size());
  Builder b(out);
  if (data.empty()) {
    OpenImpl open = open_impl(b, input, where_clause);
    empty_enum_body(b);
    close_impl(b, open);
    return out;
  }
  if (!any) return Error::spanning("Missing doc comments", src, input.whole);
  for (std::size_t i = 0; i < data.size(); ++i)
    if (!messages[i]) return Error::spanning("missing doc comment", src, data[i].tokens);

  OpenImpl open = open_impl(b, input, where_clause);
  allow_attribute(b, "unused_variables");
  b.ident("match");
  b.ident("self");
  auto arms = b.open(Delim::brace);
  for (std::size_t i = 0; i < data.size(); ++i) {
    b.ident("Self");
    b.path_sep(call_site, call_site);
    b.append(src[data[i].name]);
    field_bindings(b, src, data[i].fields);
    b.op("=>");
    auto arm = b.open(Delim::brace);
    messages[i]->render(out);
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
                                                                                     *input.tokens, input.whole));
  if (!implementation.ok()) return implementation;

  // #[allow(non_upper_case_globals, unused_attributes, unused_qualifications)]
  // const _: () = { «specialization» «implementation» };
  TokenStream out;
  Builder b(out);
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
  TokenStream& tokens = implementation.value();
  out.reserve(out.size() + tokens.size() + 1);
  for (Token& t : tokens) out.push_back(std::move(t));
  b.close(block);
  b.punct(';');
  return out;
}

}  // namespace quillet
