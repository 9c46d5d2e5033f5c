// Printing generics for an implementation. Lifetimes go first, as the
// language requires of a parameter list, so the parameters are printed in
// two passes and a `,` is supplied where the reordering needs a separator
// that the input did not write. Every printed token is the input's own.
#include "emit/builder.h"
#include "syntax/parse.h"

namespace quillet {
namespace print_detail {

enum class Part : std::uint8_t { impl, type };

[[nodiscard]] bool in_stream(Tokens src, TokRange r) { return r.begin <= r.end && r.end <= src.size(); }

void append_range(Tokens src, TokRange r, Builder& out) {
  if (!r.empty() && in_stream(src, r)) out.append(src, r);
}

void append_token(Tokens src, std::uint32_t i, Builder& out) {
  if (i < src.size()) out.append(src[i]);
}

void print_param(Tokens src, const GenericParam& p, Part part, Builder& out) {
  if (part == Part::impl) append_range(src, p.attrs, out);
  switch (p.kind) {
    case GenericParam::Kind::lifetime:
    case GenericParam::Kind::type:
      // A lifetime's tokens are its declaration; a type parameter's, its name.
      if (p.kind == GenericParam::Kind::lifetime) {
        append_range(src, p.decl, out);
      } else {
        append_token(src, p.name, out);
      }
      if (part == Part::impl && p.colon != npos && !p.bounds.empty()) {
        append_token(src, p.colon, out);
        append_range(src, p.bounds, out);
      }
      break;
    case GenericParam::Kind::constant:
      if (part == Part::impl) {
        append_range(src, p.decl, out);
      } else {
        append_token(src, p.name, out);
      }
      break;
  }
}

void print_generics(Tokens src, const Generics& g, Part part, Builder& out) {
  if (g.lt == npos || g.gt == npos) return;
  append_token(src, g.lt, out);
  bool separated = true;  // the last printed parameter was followed by its `,`
  for (int pass = 0; pass < 2; ++pass) {
    for (const GenericParam& p : g.params) {
      if ((p.kind == GenericParam::Kind::lifetime) != (pass == 0)) continue;
      if (!separated) out.punct(',');
      print_param(src, p, part, out);
      separated = p.comma != npos;
      if (separated) append_token(src, p.comma, out);
    }
  }
  append_token(src, g.gt, out);
}

}  // namespace print_detail

void print_impl_generics(Tokens src, const Generics& g, Builder& out) {
  print_detail::print_generics(src, g, print_detail::Part::impl, out);
}

void print_type_generics(Tokens src, const Generics& g, Builder& out) {
  print_detail::print_generics(src, g, print_detail::Part::type, out);
}

void print_where_clause(const WhereClause& w, Builder& out) {
  if (w.predicates.empty()) return;
  out.append(w.where_kw);
  for (const WherePredicate& p : w.predicates) {
    out.append(p.head);
    if (!p.lifetime) {
      out.append(p.colon);
      for (const WhereBound& b : p.bounds) {
        out.append(b.tokens);
        out.append(b.plus);
      }
    }
    out.append(p.comma);
  }
}

}  // namespace quillet
