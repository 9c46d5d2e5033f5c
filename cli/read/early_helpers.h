// Helper attributes of our derive written above the `#[derive(…)]` that
// brings them in: rustc's `legacy_derive_helpers` lint, denied by default.
#pragma once

#include <vector>

#include "read/derives.h"
#include "report/diagnostic.h"
#include "lexer/lex.h"

namespace quillet::cli {

// One error for each helper attribute (`#[quillet(…)]`,
// `#[ignore_extra_doc_attributes]`, `#[prefix_enum_doc_attributes]`) that
// the item of `site` holds before the attribute listing our derive, as
// rustc reports them. rustc reads the lint's level at the crate root
// only, not on the item: none is reported when the file's inner attributes
// set the level (`allow`, or `warn`, which this does not render). The note
// that the lint is denied by default is left to the caller: rustc gives it
// once a crate.
[[nodiscard]] std::vector<Diagnostic> early_helpers(const LexedSource& lx, const LineIndex& lines,
                                                    const DeriveSite& site);

// The note rustc adds to the first of these errors in a crate.
inline constexpr const char* early_helpers_denied_note =
    "note: `#[deny(legacy_derive_helpers)]` (part of `#[deny(future_incompatible)]`) on by default";

}  // namespace quillet::cli
