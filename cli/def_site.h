// Where rustc says the derive is defined, for the `expansion` of a JSON
// span: the signature of the function under `#[proc_macro_derive(Display…)]`
// in the quillet source the crate builds against.
#pragma once

#include <optional>
#include <string>

#include "diagnostic.h"
#include "manifest.h"

namespace quillet::cli {

// The definition in the quillet that `m` depends on by `path` (rustc names
// its file by the absolute path cargo hands it). nullopt when the crate
// reaches quillet otherwise (a registry, a workspace dependency), or its
// source cannot be read or holds no such function.
[[nodiscard]] std::optional<DefSite> derive_def_site(const Manifest& m);

}  // namespace quillet::cli
