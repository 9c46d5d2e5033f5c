// `cargo quillet`: the C entry of the cargo subcommand, called by the
// cargo-quillet binary's Rust `main`.
#pragma once

extern "C" {

// Runs `cargo quillet` with the arguments cargo gives a subcommand (`argv[0]`
// the program, then usually `quillet`) and returns the exit status: 0 when
// clean, 101 when a derive fails, 1 for a usage error, as cargo's. `version`
// is the package's. Catches everything.
int quillet_cargo_main(int argc, const char* const* argv, const char* version) noexcept;

}
