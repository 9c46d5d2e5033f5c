// Throughput of quillet-expand's work on ordinary Rust source: lexing, and
// lexing plus finding and expanding every derive (what the tool does for a
// file, less printing). The source is generated: modules of structs and
// enums (a fifth of them deriving Display), impls, functions with comments,
// strings, numbers, closures and generics.
#include <benchmark/benchmark.h>

#include <string>

#include "lexer/source_text.h"
#include "read/derives.h"
#include "lib.h"
#include "lexer/lex.h"

namespace {

// What the lexer and the derive allocate from, for the whole run.
quillet::ToolArena arena;

// Returns the body of one module: an enum that derives Display, then four structs, each with an
// impl. The index goes into the type names, so i = 2 gives RequestError2 and Record2_0 to
// Record2_3.
std::string module_source(int i) {
  std::string n = std::to_string(i);
  std::string s;
  s += "/// Errors of the request layer, number " + n + ".\n";
  s += "#[derive(Debug, Display)]\n";
  s += "pub enum RequestError" + n + "<'a, T: Clone> {\n";
  s += "    /// the connection to {0} timed out after {1:?}\n";
  s += "    Timeout(&'a str, core::time::Duration),\n";
  s += "    /// the server answered {status} for {path}\n";
  s += "    Status { status: u16, path: String },\n";
  s += "    /// an unexpected payload\n";
  s += "    Payload(T),\n";
  s += "}\n\n";
  for (int k = 0; k < 4; ++k) {
    std::string m = n + "_" + std::to_string(k);
    s += "#[derive(Debug, Clone, PartialEq)]\n";
    s += "pub struct Record" + m + " {\n";
    s += "    pub id: u64,\n    pub name: String,\n    pub tags: Vec<(String, Option<u32>)>,\n";
    s += "    scores: [f64; 4],\n}\n\n";
    s += "impl Record" + m + " {\n";
    s += "    /// Builds a record; `name` must not be empty.\n";
    s += "    pub fn new(id: u64, name: &str) -> Result<Self, &'static str> {\n";
    s += "        if name.is_empty() {\n            return Err(\"empty name\");\n        }\n";
    s += "        // Scores start at neutral values.\n";
    s += "        let scores = [0.5_f64, 1.0, 2.5e-3, 0x10 as f64];\n";
    s += "        let tags = name.split(',').map(|t| (t.trim().to_owned(), t.len().checked_sub(1).map(|x| x as u32)))"
         ".collect::<Vec<_>>();\n";
    s += "        Ok(Self { id, name: name.to_string(), tags, scores })\n    }\n\n";
    s += "    pub fn total(&self) -> f64 {\n        self.scores.iter().copied().fold(0.0, |a, b| a + b) * 1.5\n    }\n";
    s += "}\n\n";
  }
  return s;
}

// The text is built on the first call and kept for the run, so both benchmarks read the same
// bytes. They call this before their loops, which keeps the building out of the timing.
const std::string& source() {
  static const std::string text = [] {
    std::string s = "//! A generated crate for benchmarks.\n\n";
    // The size is tested before a module is added, so the text ends at or a little past 8 MiB (8u
    // << 20 = 8388608 bytes).
    for (int i = 0; s.size() < 8u << 20; ++i) {
      s += "pub mod m" + std::to_string(i) + " {\n" + module_source(i) + "}\n\n";
    }
    return s;
  }();
  return text;
}

void bm_lex(benchmark::State& state) {
  const std::string& text = source();
  for (auto _ : state) {
    // The lexed source is made and destroyed within each pass, so freeing it is part of the
    // measured time.
    quillet::LexedSource lx = quillet::lex(text);
    benchmark::DoNotOptimize(lx.tokens.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(bm_lex)->Unit(benchmark::kMillisecond);

void bm_lex_and_expand(benchmark::State& state) {
  const std::string& text = source();
  std::size_t derives = 0;
  for (auto _ : state) {
    quillet::LexedSource lx = quillet::lex(text);
    // Adding up the printed sizes gives the pass a result that depends on every expansion;
    // DoNotOptimize then keeps the compiler from dropping the work.
    std::size_t out = 0;
    for (const quillet::cli::DeriveSite& site : quillet::cli::find_derives(lx)) {
      quillet::Expansion e = quillet::derive_error(quillet::cli::derive_input(lx, site));
      out += quillet::to_source(e.tokens).size();
      ++derives;
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  // The count runs over all passes, so it is divided by their number: the figure is the derives
  // expanded in one pass over the text.
  state.counters["derives"] = static_cast<double>(derives) / static_cast<double>(state.iterations());
}
BENCHMARK(bm_lex_and_expand)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
