// Running another program (cargo, rustc) without a shell: the arguments
// reach it as they are, whatever they hold.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillet::cli {

// Runs `argv` (its first element looked up on PATH) and returns its exit
// status and standard output; nullopt, with errno set, when it could not be
// started. Its standard error goes to the user, as cargo's and rustc's own
// messages should, or nowhere when `quiet`.
[[nodiscard]] std::optional<std::pair<int, std::string>> capture(const std::vector<std::string>& argv,
                                                                 bool quiet = false);

}  // namespace quillet::cli
