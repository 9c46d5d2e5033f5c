// Out of memory at every allocation of an expansion. Each allocation of one
// expansion fails in turn, once and then from there on, through both entries
// (the proc macro's C entry and the tools' `derive_error`). Every run must
// give the expansion's normal output or end in the panic `quillet: out of
// memory`, and give back every block it took.
//
//   oom_test [--every N] [--quick] [--scale N] [--wire DIR]... [--text DIR]... PATH...
//
// PATH is a Rust file or a folder of them (its `.rs` files, recursively):
// each derive of each file is an input. `--text DIR` takes every file of DIR
// as Rust text (the fuzz corpus of the tool's path), `--wire DIR` every file
// as wire bytes for the C entry (the derive's fuzz corpus). The generated
// inputs always run, `--scale` times as large. `--every N` takes every Nth
// derive of the Rust files; `--quick` fails only every 7th allocation past
// the first 50 of an expansion. The build links this with
// `--wrap=malloc,--wrap=free` and a core built with QUILLET_FAULT_INJECTION,
// so that the arena's allocations and the core's own mallocs both ask here.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "read/derives.h"
#include "lexer/lex.h"
#include "lexer/source_text.h"
#include "lib.h"
#include "syntax/wire.h"

namespace {

// The state of the run in progress (one thread).
struct Injection {
  bool armed = false;     // the allocations of one expansion are counted
  bool tracking = false;  // what malloc hands out and free takes back is counted
  long count = 0;         // allocations asked for so far
  long fail_at = -1;      // the first that fails; -1 for none
  bool from_then_on = false;
  long live = 0;          // blocks handed out and not given back
};
Injection injection;

bool fail_now() {
  if (!injection.armed) return false;
  long i = injection.count++;
  if (injection.fail_at < 0) return false;
  return injection.from_then_on ? i >= injection.fail_at : i == injection.fail_at;
}

}  // namespace

extern "C" {
bool quillet_fail_allocation() noexcept { return fail_now(); }
void* __real_malloc(std::size_t n);
void __real_free(void* p);
void* __wrap_malloc(std::size_t n) {
  if (fail_now()) return nullptr;
  void* p = __real_malloc(n);
  if (p != nullptr && injection.tracking) ++injection.live;
  return p;
}
void __wrap_free(void* p) {
  if (p != nullptr && injection.tracking) --injection.live;
  __real_free(p);
}
}

namespace {

constexpr std::string_view oom = "quillet: out of memory";

struct Outcome {
  int status = 0;     // 0: tokens, 1: a panic, 2: the C entry had no buffer to hand over
  std::string bytes;  // the encoded output, the rendered tokens or the panic message
  bool operator==(const Outcome&) const = default;
};

struct Run {
  Outcome outcome;
  long allocations = 0;
  long live = 0;
};

void arm(long fail_at, bool from_then_on) { injection = {true, true, 0, fail_at, from_then_on, 0}; }

Run through_c_entry(const std::string& wire, long fail_at, bool from_then_on) {
  Run r;
  arm(fail_at, from_then_on);
  std::uint8_t* out = nullptr;
  std::size_t len = 0;
  int status = quillet_derive(reinterpret_cast<const std::uint8_t*>(wire.data()), wire.size(), &out, &len);
  injection.armed = false;
  r.outcome.status = status;
  if (out != nullptr) r.outcome.bytes.assign(reinterpret_cast<const char*>(out), len);
  // The bridge panics with the fixed message on status 2, and on no buffer.
  if (status == 2 && out != nullptr) r.outcome.bytes = "<status 2 with a buffer>";
  quillet_free(out, len);
  injection.tracking = false;
  r.allocations = injection.count;
  r.live = injection.live;
  return r;
}

Run through_derive_error(quillet::Tokens input, long fail_at, bool from_then_on) {
  Run r;
  arm(fail_at, from_then_on);
  {
    quillet::Expansion e = quillet::derive_error(input);
    injection.armed = false;
    // Rendering allocates in the test's own arena, which is kept.
    injection.tracking = false;
    r.outcome = e.panicked ? Outcome{1, std::string(e.panic_message)} : Outcome{0, quillet::to_source(e.tokens)};
    // And what it tells the tool: the error, each argument and its binding,
    // and where each message came from.
    if (!e.panicked) {
      const quillet::Facts& f = e.facts;
      r.outcome.bytes += "\n-- facts: " + std::string(f.failed ? f.error.message : quillet::Str("ok"));
      for (const quillet::Facts::Argument& a : f.arguments) {
        r.outcome.bytes += " " + std::string(a.name) + (a.bound ? "+" : "-") + std::to_string(a.span.index) + "@" +
                           std::to_string(a.scope);
      }
      r.outcome.bytes += " scopes " + std::to_string(f.scopes.size());
      for (const quillet::Facts::Source& m : f.messages) {
        r.outcome.bytes += " message " + std::to_string(m.variant) + "@" + std::to_string(m.literal.index);
      }
    }
    injection.tracking = true;
  }
  injection.tracking = false;
  r.allocations = injection.count;
  r.live = injection.live;
  return r;
}

bool is_oom(const Outcome& o) { return (o.status == 1 && o.bytes == oom) || (o.status == 2 && o.bytes.empty()); }

struct Totals {
  long inputs = 0, runs = 0, failures = 0;
};

bool quick = false;

// Every allocation of `run`'s expansion failed in turn, both ways.
template <class F>
void check(const std::string& what, F run, Totals& totals) {
  ++totals.inputs;
  Run base = run(-1, false);
  if (base.live != 0 || is_oom(base.outcome)) {
    ++totals.failures;
    std::printf("FAIL %s: the run without failures %s\n", what.c_str(),
                base.live != 0 ? "keeps blocks" : "runs out of memory");
    return;
  }
  for (long k = 0; k < base.allocations; ++k) {
    if (quick && k >= 50 && k % 7 != 0) continue;
    for (bool from_then_on : {false, true}) {
      Run r = run(k, from_then_on);
      ++totals.runs;
      const char* fault = r.live != 0                                      ? "keeps blocks"
                          : r.outcome == base.outcome || is_oom(r.outcome) ? nullptr
                                                                           : "gives another result";
      if (fault == nullptr) continue;
      if (++totals.failures <= 20) {
        std::printf("FAIL %s: allocation %ld of %ld failing %s %s (status %d: %.200s)\n", what.c_str(), k,
                    base.allocations, from_then_on ? "from then on" : "once", fault, r.outcome.status,
                    r.outcome.bytes.c_str());
      }
    }
  }
}

void check_input(const std::string& what, quillet::Tokens input, Totals& totals) {
  check(what + " (derive_error)", [&](long k, bool on) { return through_derive_error(input, k, on); }, totals);
  std::string wire(quillet::wire::encode_input(input));
  check(what + " (C entry)", [&](long k, bool on) { return through_c_entry(wire, k, on); }, totals);
}

void check_source(const std::string& name, const std::string& text, long every, long& seen, Totals& totals) {
  quillet::LexedSource lx = quillet::lex(text, {2021});
  if (!lx.errors.empty()) return;
  for (const quillet::cli::DeriveSite& site : quillet::cli::find_derives(lx)) {
    if (site.kind.empty() || seen++ % every != 0) continue;
    quillet::TokenStream input = quillet::cli::derive_input(lx, site);
    check_input(name + ": " + site.name, input, totals);
  }
}

// Inputs that reach the larger paths: many variants, deep nesting, long
// messages, many generics, an enum prefix written into every arm.
std::vector<std::pair<std::string, std::string>> generated(int scale) {
  std::vector<std::pair<std::string, std::string>> out;
  std::string e = "/// E {0}:\n#[derive(Display)]\n#[prefix_enum_doc_attributes]\nenum Many<T: Clone> {\n";
  for (int i = 0; i < 300 * scale; ++i) {
    e += "    /// V" + std::to_string(i) + " {x} {0:?}\n    V" + std::to_string(i) + (i % 2 ? "(T)" : " { x: u8 }") + ",\n";
  }
  out.emplace_back("many variants", e + "}\n");
  std::string deep = "/// Deep {0}\n#[derive(Display)]\nstruct Deep(";
  for (int i = 0; i < 3000 * scale; ++i) deep += '(';
  deep += "u8";
  for (int i = 0; i < 3000 * scale; ++i) deep += ",)";
  out.emplace_back("deep nesting", deep + ");\n");
  std::string doc = "/// ";
  for (int i = 0; i < 4000 * scale; ++i) doc += "{a} and {b:>8} then {{braces}} ";
  out.emplace_back("long message", doc + "\n#[derive(Display)]\nstruct Long { a: u8, b: u16 }\n");
  std::string generics = "/** G {x} */\n#[derive(Display)]\nstruct G<'a, ";
  for (int i = 0; i < 200 * scale; ++i) generics += "T" + std::to_string(i) + ": Clone + 'a, ";
  generics += "const N: usize> where ";
  for (int i = 0; i < 200 * scale; ++i) generics += "T" + std::to_string(i) + ": Default, ";
  out.emplace_back("many generics", generics + "{ x: &'a [u8; N] }\n");
  return out;
}

std::string read(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  quillet::ToolArena arena;
  long every = 1;
  int scale = 1;
  std::vector<std::filesystem::path> files, wires;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--every" && i + 1 < argc) {
      every = std::max(1L, std::atol(argv[++i]));
    } else if (a == "--quick") {
      quick = true;
    } else if (a == "--scale" && i + 1 < argc) {
      scale = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--text" && i + 1 < argc) {
      for (const auto& entry : std::filesystem::directory_iterator(argv[++i])) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
    } else if (a == "--wire" && i + 1 < argc) {
      for (const auto& entry : std::filesystem::directory_iterator(argv[++i])) {
        if (entry.is_regular_file()) wires.push_back(entry.path());
      }
    } else if (std::filesystem::is_directory(a)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(a)) {
        if (entry.is_regular_file() && entry.path().extension() == ".rs") files.push_back(entry.path());
      }
    } else {
      files.emplace_back(a);
    }
  }
  std::sort(files.begin(), files.end());
  std::sort(wires.begin(), wires.end());
  Totals totals;
  long seen = 0;
  for (const auto& [name, text] : generated(scale)) check_source(name, text, 1, seen, totals);
  seen = 0;
  for (const std::filesystem::path& p : files) check_source(p.filename().string(), read(p), every, seen, totals);
  for (const std::filesystem::path& p : wires) {
    std::string bytes = read(p);
    check(p.filename().string() + " (wire)", [&](long k, bool on) { return through_c_entry(bytes, k, on); }, totals);
  }
  std::printf("%ld inputs, %ld runs with an allocation failing, %ld bad\n", totals.inputs, totals.runs,
              totals.failures);
  return totals.failures == 0 && totals.inputs > 0 ? 0 : 1;
}
