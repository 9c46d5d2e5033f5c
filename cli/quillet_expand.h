// The quillet-expand tool as a function, so that both its own binary and the
// `cargo quillet` subcommand run it.
#pragma once

#include <string>
#include <vector>

namespace quillet::cli {

// Runs the tool on `args` (without the program name) and returns its exit
// status: 0 when every derive expanded, 1 when one gave an error or
// panicked, 2 when a file could not be read or lexed or the arguments are
// wrong. Never throws.
[[nodiscard]] int expand_main(const std::vector<std::string>& args) noexcept;

}  // namespace quillet::cli
