// The core alone, through its C ABI: wire-encoded input in, wire-encoded
// output out, as the bridge calls it once per derive. The Rust side of the
// bridge (proc_macro tokens to bytes and back) is not in these figures.
//
// Inputs are written as the compiler hands them over: doc comments as
// `#[doc = " …"]`, the `#[derive]` itself removed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "lib.h"
#include "syntax/wire.h"
#include "test_tokens.h"

namespace {

std::string typical_struct() {
  return "#[doc = \" record 7: {name} holds {count:>4} entries\"] "
         "pub struct Record7 { pub name: String, pub count: u32, }";
}

std::string typical_enum() {
  return "#[doc = \" Failures of item 7\"] pub enum Failure7 { "
         "#[doc = \" item 7 timed out after {0}s\"] Timeout(u64), "
         "#[doc = \" {method} {path} answered {status}\"] Status { method: &'static str, path: String, status: u16 }, "
         "#[doc = \" connection refused\"] Refused, }";
}

// Variants cycle through the three shapes; every third is generic in `E`.
std::string enum_of(int variants) {
  std::string s = "#[doc = \" Errors of the store\"] pub enum StoreError<E> { ";
  for (int v = 0; v < variants; ++v) {
    std::string n = std::to_string(v);
    switch (v % 3) {
      case 0: s += "#[doc = \" variant " + n + " failed after {0}s: {1}\"] V" + n + "(u64, E), "; break;
      case 1: s += "#[doc = \" {key} missing in shard " + n + "\"] V" + n + " { key: String, shard: u32 }, "; break;
      default: s += "#[doc = \" variant " + n + " is unavailable\"] V" + n + ", "; break;
    }
  }
  return s + "}";
}

std::string struct_of(int fields) {
  std::string message;
  std::string body;
  for (int f = 0; f < fields; ++f) {
    std::string n = std::to_string(f);
    message += (f ? ", f" : "f") + n + "={f" + n + "}";
    body += "pub f" + n + ": u32, ";
  }
  return "#[doc = \" " + message + "\"] pub struct Wide { " + body + "}";
}

// A message of about `bytes` bytes: words, with a placeholder about every KiB.
std::string long_message(std::size_t bytes) {
  std::string message;
  message.reserve(bytes + 64);
  for (int word = 0; message.size() < bytes; ++word) {
    message += word % 170 == 0 ? "{name} " : "lorem ";
  }
  return "#[doc = \" " + message + "\"] pub struct Long { pub name: String }";
}

void run_derive(benchmark::State& state, const std::string& source) {
  const std::string input(quillet::wire::encode_input(quillet::test::tokens(source)));
  const auto* data = reinterpret_cast<const std::uint8_t*>(input.data());
  for (auto _ : state) {
    std::uint8_t* out = nullptr;
    std::size_t out_len = 0;
    int status = quillet_derive(data, input.size(), &out, &out_len);
    benchmark::DoNotOptimize(out);
    if (status != 0) {
      std::string message = out ? std::string(reinterpret_cast<const char*>(out), out_len) : "no buffer";
      quillet_free(out, out_len);
      state.SkipWithError(("the derive panicked: " + message).c_str());
      break;
    }
    quillet_free(out, out_len);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
  state.counters["input_bytes"] = static_cast<double>(input.size());
}

void typical_struct_bench(benchmark::State& state) { run_derive(state, typical_struct()); }
void typical_enum_bench(benchmark::State& state) { run_derive(state, typical_enum()); }
void enum_bench(benchmark::State& state) { run_derive(state, enum_of(static_cast<int>(state.range(0)))); }
void struct_bench(benchmark::State& state) { run_derive(state, struct_of(static_cast<int>(state.range(0)))); }
void message_bench(benchmark::State& state) {
  run_derive(state, long_message(static_cast<std::size_t>(state.range(0))));
}

}  // namespace

BENCHMARK(typical_struct_bench)->Name("typical_struct");
BENCHMARK(typical_enum_bench)->Name("typical_enum_3_variants");
BENCHMARK(enum_bench)->Name("enum_variants")->Arg(20)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(struct_bench)->Name("struct_fields")->Arg(100);
BENCHMARK(message_bench)->Name("message_bytes")->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20);

// `core_bench --calls INPUT N` derives INPUT (typical_struct or
// typical_enum) N times without timing, for counting instructions per derive
// under callgrind (`--toggle-collect=quillet_derive`, bench/levels).
int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--calls") {
    const std::string name = argv[2];
    const std::string source = name == "typical_struct" ? typical_struct() : name == "typical_enum" ? typical_enum() : "";
    if (source.empty()) return 2;
    const std::string input(quillet::wire::encode_input(quillet::test::tokens(source)));
    const auto* data = reinterpret_cast<const std::uint8_t*>(input.data());
    for (long n = std::atol(argv[3]); n > 0; --n) {
      std::uint8_t* out = nullptr;
      std::size_t out_len = 0;
      if (quillet_derive(data, input.size(), &out, &out_len) != 0) return 1;
      quillet_free(out, out_len);
    }
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
