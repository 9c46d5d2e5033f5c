// Which derive paths of a file name quillet's `Display`, from the file's
// `use` declarations and the names the crate gives the dependency.
#pragma once

#include <string>
#include <vector>

#include "read/derives.h"
#include "lexer/lex.h"

namespace quillet::cli {

// `crates`: the names quillet goes by in the crate, "quillet" and any
// renamed dependency (`mydoc = { package = "quillet" }`).
//
// - `use quillet::Display [as X]`, in a group or not, makes `Display` (`X`)
//   count bare; so does `use quillet::*` for `Display`;
// - `use quillet as q` and `extern crate quillet as q` add `q::Display`;
// - a bare `Display` that the file imports from another crate does not
//   count (std's, core's and alloc's are the trait, not a derive), nor one
//   where the file takes another crate's names in bulk (`use other::*`,
//   `#[macro_use] extern crate other;`) and never names quillet; one with
//   no import in sight counts.
[[nodiscard]] DeriveName our_derive(const LexedSource& lx, const std::vector<std::string>& crates);

}  // namespace quillet::cli
