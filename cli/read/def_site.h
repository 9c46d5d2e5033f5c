// Where rustc says the derive is defined, for the `expansion` of a JSON
// span: the signature of the function under `#[proc_macro_derive(Display…)]`
// in the quillet source the crate builds against.
#pragma once

#include <optional>
#include <string>

#include "report/diagnostic.h"
#include "find/manifest.h"

namespace quillet::cli {

// The definition in the quillet that `m` depends on: by `path`, or from a
// registry as cargo unpacks it (the version in the lock file, under
// $CARGO_HOME/registry/src/); rustc names the file by the absolute path
// cargo hands it. nullopt when the crate reaches quillet otherwise (a
// workspace dependency, a vendored copy), when that is ambiguous, or when
// the source cannot be read or holds no such function.
[[nodiscard]] std::optional<DefSite> derive_def_site(const Manifest& m);

}  // namespace quillet::cli
