// The tool's one pipeline, which both front ends run: `quillet-expand` (its
// own binary) and the `cargo quillet` subcommand.
#pragma once

#include <string>
#include <vector>

#include "front/options.h"
#include "report/sink.h"

namespace quillet::cli {

// Expands every derive of the files `options` names and hands the code and
// the diagnostics to `sink`, the tool's warnings counted in it. Returns 0
// when every derive expanded, 1 when one gave an error or panicked (or a
// warning, under `deny_warnings`), 2 when a file could not be read or lexed.
// Never throws.
[[nodiscard]] int run(const Options& options, Sink& sink) noexcept;

// quillet-expand's exit status for arguments it cannot use.
inline constexpr int usage_status = 64;

// quillet-expand on `args` (without the program name): the statuses of
// `run`, or `usage_status`. Never throws.
[[nodiscard]] int expand_main(const std::vector<std::string>& args) noexcept;

}  // namespace quillet::cli
