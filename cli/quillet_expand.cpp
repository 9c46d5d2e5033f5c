// quillet-expand: shows what `#[derive(Display)]` generates for every item
// of a Rust file that derives it, or what the compiler would report, without
// running the compiler. The same core as the proc macro does the work.
#include "quillet_expand.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lexer/source_text.h"
#include "cfg.h"
#include "crate.h"
#include "derives.h"
#include "def_site.h"
#include "diagnostic.h"
#include "early_helpers.h"
#include "imports.h"
#include "json.h"
#include "placeholders.h"
#include "lib.h"
#include "lexer/lex.h"
#include "syntax/literal.h"

namespace {

using quillet::SourceSpan;
using quillet::Span;
using quillet::TokenStream;
using quillet::cli::DeriveSite;
using quillet::cli::Diagnostic;

constexpr const char* usage =
    "usage: quillet-expand [OPTIONS] [FILE|DIR]...\n"
    "\n"
    "Expands every #[derive(Display)] of quillet in Rust files and prints the\n"
    "generated code, or the errors the compiler would report for it.\n"
    "\n"
    "  FILE   a Rust file (`-` reads standard input)\n"
    "  DIR    the crate of the nearest Cargo.toml at or above it: every .rs file\n"
    "         under src/, tests/, examples/ and benches/ (target/ skipped), and\n"
    "         the members of a workspace. With no argument: the current crate.\n"
    "\n"
    "options:\n"
    "  --check                  print only diagnostics, no code\n"
    "  --message-format=json    diagnostics as rustc's JSON, one per line on stdout\n"
    "  --no-format              do not run the code through rustfmt\n"
    "  --edition YEAR           lex as 2015, 2018, 2021 or 2024 (default: the\n"
    "                           crate's, from Cargo.toml; 2021 outside a crate)\n"
    "  --cfg NAME[=VAL]         set a cfg as rustc does: `--cfg unix`,\n"
    "                           `--cfg 'feature=\"std\"'`\n"
    "  -F, --features LIST      enable the crate's features (`a,b`)\n"
    "  --all-features           enable every feature of the crate\n"
    "  --no-default-features    leave out the crate's `default` feature\n"
    "  --color WHEN             colour the diagnostics as rustc does: auto (on a\n"
    "                           terminal, the default), always, never\n"
    "  -h, --help               print this help\n"
    "\n"
    "The host's cfgs are set (unix or windows, target_os, target_family,\n"
    "target_arch, target_pointer_width, target_endian, debug_assertions,\n"
    "panic=\"unwind\"...); `test` is not. cfg and cfg_attr are evaluated on\n"
    "items, fields and variants as rustc does before a derive runs.\n"
    "\n"
    "Which derives are quillet's, in each file:\n"
    "  - `Display` alone, unless the file imports a `Display` from another crate\n"
    "    (`use derive_more::Display`); std's, core's and alloc's do not count;\n"
    "  - `X` after `use quillet::Display as X` (or in a `use quillet::{...}`);\n"
    "  - `quillet::Display` and `::quillet::Display`, also under the name of a\n"
    "    renamed dependency (`mydoc = { package = \"quillet\" }` in Cargo.toml)\n"
    "    or of `use quillet as q` / `extern crate quillet as q`.\n"
    "Derives inside macro calls (`name!(...)`) are not expanded: the macro\n"
    "decides what the derive receives. A note on stderr says where they are.\n"
    "Bodies of macro_rules! are skipped.\n"
    "\n"
    "exit status: 0 when every derive expanded, 1 when one gave an error or\n"
    "panicked, 2 when a file could not be read or lexed.\n";

struct Options {
  bool check = false;
  bool json = false;  // diagnostics as rustc's JSON on stdout, and no code
  bool format = true;
  int edition = 0;  // 0: each crate's own
  std::string color = "auto";
  std::vector<std::string> cfgs;  // --cfg, as rustc takes them
  quillet::cli::FeatureChoice features;
  std::vector<std::string> files;
};

struct Input {
  std::string name;  // as shown in diagnostics
  std::string text;
};

bool read_input(const std::string& path, Input& in, std::string& problem) {
  std::stringstream buf;
  if (path == "-") {
    in.name = "<stdin>";
    buf << std::cin.rdbuf();
  } else {
    in.name = path;
    std::ifstream f(path, std::ios::binary);
    if (!f) {
      problem = std::strerror(errno);
      return false;
    }
    buf << f.rdbuf();
    if (f.bad()) {
      problem = "read error";
      return false;
    }
  }
  in.text = buf.str();
  return true;
}

// The place of a span of the expansion's output: an input span, or for the
// call and mixed sites, the derive's path (where the compiler points).
SourceSpan place(const quillet::LexedSource& lx, const quillet::LineIndex& lines, const DeriveSite& site, Span s) {
  if (s < lx.tokens.size()) return lines.span_of(lx, s);
  return site.path_span;
}

// `::core::compile_error! { "…" }` in the output: the error it raises,
// spanning from its path to its braces, as the compiler reports it.
std::vector<Diagnostic> compile_errors(const quillet::LexedSource& lx, const quillet::LineIndex& lines,
                                       const DeriveSite& site, const TokenStream& out,
                                       const quillet::cli::DefSite* def) {
  std::vector<Diagnostic> found;
  auto n = static_cast<std::uint32_t>(out.size());
  for (std::uint32_t i = 0; i + 6 < n; ++i) {
    if (!(out[i].is_punct(':') && out[i + 1].is_punct(':') && out[i + 2].is_ident("core") &&
          out[i + 3].is_punct(':') && out[i + 4].is_punct(':') && out[i + 5].is_ident("compile_error") &&
          out[i + 6].is_punct('!') && i + 7 < n && out[i + 7].is_group())) {
      continue;
    }
    const quillet::Token& group = out[i + 7];
    Diagnostic d;
    if (group.len >= 1 && out[i + 8].is_literal()) {
      quillet::Opt<quillet::Str> value = quillet::string_literal_value(out[i + 8].text);
      d.message = value ? *value : out[i + 8].text;
    }
    SourceSpan a = place(lx, lines, site, out[i].span);
    SourceSpan b = place(lx, lines, site, group.span);
    std::uint32_t lo = a.lo < b.lo ? a.lo : b.lo;
    std::uint32_t hi = a.hi > b.hi ? a.hi : b.hi;
    d.span = lines.locate(lo, hi);
    // The core's errors resolve at the call site, so the compiler counts
    // them as made by the derive: it shows where the derive is, unless the
    // error already points there.
    if (out[i].span < lx.tokens.size() || group.span < lx.tokens.size())
      d.secondary.push_back({site.path_span, "in this derive macro expansion", true});
    d.notes.push_back("note: this error originates in the derive macro `" + site.path +
                      "` (in Nightly builds, run with -Z macro-backtrace for more info)");
    d.expansion = quillet::cli::Expansion{site.path_span, "#[derive(" + site.path + ")]", def};
    found.push_back(std::move(d));
  }
  return found;
}

bool rustfmt_on_path() {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string_view rest = path;
  while (!rest.empty()) {
    std::size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    if (dir.empty()) dir = ".";
    if (access((dir + "/rustfmt").c_str(), X_OK) == 0) return true;
  }
  return false;
}

// `code` through rustfmt, or unchanged when rustfmt fails.
std::string format_code(const std::string& code, int edition) {
  char out_path[] = "/tmp/quillet-expand-XXXXXX";
  int fd = mkstemp(out_path);
  if (fd < 0) return code;
  close(fd);
  std::string cmd = "rustfmt --edition " + std::to_string(edition < 2015 ? 2021 : edition) + " > '" + out_path +
                    "' 2>/dev/null";
  std::string result = code;
  if (FILE* p = popen(cmd.c_str(), "w")) {
    std::fwrite(code.data(), 1, code.size(), p);
    if (pclose(p) == 0) {
      std::ifstream f(out_path, std::ios::binary);
      std::stringstream buf;
      buf << f.rdbuf();
      if (!buf.str().empty()) result = buf.str();
    }
  }
  std::remove(out_path);
  return result;
}

// As rustc decides: colour on a terminal that is not `dumb`.
bool use_color(const std::string& when) {
  if (when != "auto") return when == "always";
  const char* term = std::getenv("TERM");
  return isatty(STDERR_FILENO) && !(term && std::strcmp(term, "dumb") == 0);
}

class Tool {
 public:
  explicit Tool(Options options)
      : opt_(std::move(options)), format_(opt_.format && rustfmt_on_path()), color_(use_color(opt_.color)) {}

  int run() {
    quillet::cli::Sources sources = quillet::cli::find_sources(opt_.files);
    for (const std::string& p : sources.problems) {
      plain_error(p);
      fail(2);
    }
    std::vector<quillet::cli::CfgSet> cfgs;
    for (const quillet::cli::Crate& c : sources.crates) cfgs.push_back(crate_cfg(c));
    for (const quillet::cli::SourceFile& f : sources.files) run_file(f, sources.crates[f.crate], cfgs[f.crate]);
    return status_;
  }

 private:
  void diagnose(const Diagnostic& d, const Input& in, const quillet::LexedSource& lx) {
    // JSON carries the plain rendering, as rustc's does by default.
    // Indexed on the first diagnostic of a file: most files have none.
    if (!source_ || source_->text().data() != lx.text.data()) source_.emplace(lx.text);
    std::string text = quillet::cli::render(d, in.name, *source_, color_ && !opt_.json);
    if (opt_.json) {
      std::string line = quillet::cli::to_json(d, in.name, lx.text, in.text, text);
      std::fwrite(line.data(), 1, line.size(), stdout);
    } else {
      std::fwrite(text.data(), 1, text.size(), stderr);
    }
  }

  void plain_error(const std::string& message) {
    std::string text = "error: " + message + "\n\n";
    if (opt_.json) {
      std::string line = quillet::cli::to_json(message, text);
      std::fwrite(line.data(), 1, line.size(), stdout);
    } else {
      std::fwrite(text.data(), 1, text.size(), stderr);
    }
  }

  void fail(int status) {
    status_ = status > status_ ? status : status_;
    file_failed_ = true;
  }

  quillet::cli::CfgSet crate_cfg(const quillet::cli::Crate& c) const {
    quillet::cli::CfgSet cfg = quillet::cli::host_cfg();
    for (const std::string& option : opt_.cfgs) (void)cfg.add_option(option);
    quillet::cli::add_features(cfg, c.manifest ? &*c.manifest : nullptr, opt_.features);
    return cfg;
  }

  void run_file(const quillet::cli::SourceFile& file, const quillet::cli::Crate& crate,
                const quillet::cli::CfgSet& cfg) {
    const std::string& path = file.path;
    int edition = opt_.edition != 0 ? opt_.edition : crate.edition;
    std::vector<std::string> crate_names;
    if (crate.manifest) crate_names = crate.manifest->quillet_names;
    source_.reset();
    Input in;
    std::string problem;
    if (!read_input(path, in, problem)) {
      plain_error("couldn't read `" + path + "`: " + problem);
      return fail(2);
    }
    if (path != "-") in.name = file.name;
    quillet::LexedSource lx = quillet::lex(in.text, {edition});
    if (!lx.errors.empty()) {
      for (const quillet::LexError& e : lx.errors) {
        Diagnostic d;
        d.code = e.code;
        d.message = e.message;
        d.span = e.span;
        if (!e.note.empty()) d.notes.push_back(e.note);
        diagnose(d, in, lx);
      }
      return fail(2);
    }
    std::string code;
    quillet::LineIndex lines(lx.text);
    std::vector<Diagnostic> unresolved;
    reported_.clear();
    names_.reset();
    file_.reset();
    file_failed_ = false;
    std::vector<quillet::cli::SkippedMacro> skipped;
    std::vector<DeriveSite> sites = quillet::cli::find_derives(lx, quillet::cli::our_derive(lx, crate_names), cfg, skipped);
    note_skipped(in, skipped);
    // The code of each derive follows its item, as the compiler prints an
    // expansion: a nested item's comes before the code of the one around it.
    std::vector<std::pair<std::uint32_t, std::string>> blocks;
    for (const DeriveSite& site : sites) {
      std::string block;
      expand(site, in, lx, lines, crate, block, unresolved);
      if (!block.empty()) blocks.emplace_back(site.item.end, std::move(block));
    }
    std::stable_sort(blocks.begin(), blocks.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [end, block] : blocks) code += (code.empty() ? "" : "\n") + block;
    source_.reset();
    // Names are resolved once every macro has expanded, and only when none
    // of them failed: the compiler stops before that.
    if (!file_failed_ && !unresolved.empty()) {
      for (const Diagnostic& d : unresolved) diagnose(d, in, lx);
      fail(1);
    }
    // Lints come after name resolution, failed derives or not.
    for (const DeriveSite& site : sites) {
      for (Diagnostic& d : quillet::cli::early_helpers(lx, lines, site)) {
        if (denied_noted_.insert(&crate).second) d.notes.push_back(quillet::cli::early_helpers_denied_note);
        diagnose(d, in, lx);
        fail(1);
      }
    }
    if (opt_.check || opt_.json || code.empty()) return;
    if (format_) code = format_code(code, edition);
    std::fwrite(code.data(), 1, code.size(), stdout);
    std::fflush(stdout);
  }

  void expand(const DeriveSite& site, const Input& in, const quillet::LexedSource& lx, const quillet::LineIndex& lines,
              const quillet::cli::Crate& crate, std::string& code, std::vector<Diagnostic>& unresolved) {
    if (site.kind.empty()) {
      Diagnostic d;
      d.code = "E0774";
      d.message = "`derive` may only be applied to `struct`s, `enum`s and `union`s";
      d.span = site.attr_span;
      diagnose(d, in, lx);
      return fail(1);
    }
    // The file as core tokens once, in the tool's arena; the input and all
    // made from it live for this derive only: however deep derives nest,
    // the memory is that of the file and one item.
    if (!file_) file_.emplace(quillet::to_token_stream(lx));
    quillet::Arena scratch;
    quillet::ArenaScope scope(scratch);
    quillet::Expansion e = quillet::derive_error(quillet::cli::derive_input(lx, site, &*file_));
    // Only where each token points matters here; where its names resolve is
    // the compiler's business.
    for (quillet::Token& t : e.tokens) t.span = e.located(t.span);
    if (e.panicked) {
      Diagnostic d;
      d.message = "proc-macro derive panicked";
      d.span = site.path_span;
      d.notes.push_back("help: message: " + std::string(e.panic_message));
      diagnose(d, in, lx);
      return fail(1);
    }
    std::vector<Diagnostic> errors = compile_errors(lx, lines, site, e.tokens, opt_.json ? def_site(crate) : nullptr);
    for (const Diagnostic& d : errors) diagnose(d, in, lx);
    if (!errors.empty()) return fail(1);
    unknown_names(site, lx, lines, e.tokens, unresolved);
    SourceSpan first = lines.span_of(lx, site.item.begin);
    code += "// " + in.name + ":" + std::to_string(first.line) + ": " + site.kind + " " + site.name + "\n";
    code += quillet::to_source(e.tokens);
    code += "\n";
  }

  // E0425 for each argument that nothing binds, once per place, as the
  // compiler reports it (it drops exact duplicates, e.g. from an enum's
  // prefix written in every arm).
  void unknown_names(const DeriveSite& site, const quillet::LexedSource& lx, const quillet::LineIndex& lines,
                     const TokenStream& out, std::vector<Diagnostic>& unresolved) {
    std::vector<quillet::cli::UnboundArgument> args = quillet::cli::unbound_arguments(out);
    if (args.empty()) return;
    if (!names_) names_.emplace(lx);
    for (const quillet::cli::UnboundArgument& a : args) {
      if (!names_->surely_unknown(a.name)) continue;
      Diagnostic d;
      d.code = "E0425";
      d.message = "cannot find value `" + std::string(a.name) + "` in this scope";
      d.span = place(lx, lines, site, a.span);
      if (a.similar.empty()) {
        d.label = "not found in this scope";
      } else {
        d.suggestion = "a local variable with a similar name exists";
        d.replacement = a.similar;
      }
      if (!reported_.insert({d.message, d.span.lo}).second) continue;
      unresolved.push_back(std::move(d));
    }
  }

  // Says which derives were passed over; this changes no exit status.
  static void note_skipped(const Input& in, std::vector<quillet::cli::SkippedMacro>& skipped) {
    std::sort(skipped.begin(), skipped.end(), [](const auto& a, const auto& b) { return a.line < b.line; });
    for (const quillet::cli::SkippedMacro& m : skipped) {
      std::fprintf(stderr, "note: %s:%u: %u derive%s inside `%s!` not previewed (the macro decides what the derive gets)\n",
                   in.name.c_str(), m.line, m.derives, m.derives == 1 ? "" : "s", m.name.c_str());
    }
  }

  Options opt_;
  // Of the current file: its E0425s so far, the values it declares, and
  // whether any of its derives failed.
  std::set<std::pair<std::string, std::uint32_t>> reported_;
  std::set<const quillet::cli::Crate*> denied_noted_;
  // Where each crate's quillet defines the derive, looked up on its first error.
  std::map<const quillet::cli::Crate*, std::optional<quillet::cli::DefSite>> def_sites_;

  const quillet::cli::DefSite* def_site(const quillet::cli::Crate& crate) {
    auto [it, fresh] = def_sites_.try_emplace(&crate);
    if (fresh && crate.manifest) it->second = quillet::cli::derive_def_site(*crate.manifest);
    return it->second ? &*it->second : nullptr;
  }  // crates told that a lint is denied by default
  std::optional<quillet::cli::ValueNames> names_;
  std::optional<quillet::cli::SourceLines> source_;  // the index of the file being diagnosed
  std::optional<quillet::TokenStream> file_;         // the file being expanded, as core tokens
  bool file_failed_ = false;
  bool format_;
  bool color_;
  int status_ = 0;
};

// Options, or an exit status when there is nothing to run.
int parse_args(const std::vector<std::string>& args, Options& opt) {
  bool only_files = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (only_files || arg == "-" || arg.empty() || arg[0] != '-') {
      opt.files.push_back(arg);
    } else if (arg == "--") {
      only_files = true;
    } else if (arg == "--check") {
      opt.check = true;
    } else if (arg == "--message-format=json" || arg == "--error-format=json") {
      opt.json = true;
    } else if (arg == "--message-format=human" || arg == "--error-format=human") {
      opt.json = false;
    } else if (arg == "--no-format") {
      opt.format = false;
    } else if (arg == "--edition" || arg.rfind("--edition=", 0) == 0) {
      std::string value = arg == "--edition" ? (i + 1 < args.size() ? args[++i] : "") : arg.substr(10);
      if (value != "2015" && value != "2018" && value != "2021" && value != "2024") {
        std::fprintf(stderr, "error: unknown edition `%s`\n\n%s", value.c_str(), usage);
        return 2;
      }
      opt.edition = std::stoi(value);
    } else if (arg == "--color" || arg.rfind("--color=", 0) == 0) {
      std::string value = arg == "--color" ? (i + 1 < args.size() ? args[++i] : "") : arg.substr(8);
      if (value != "auto" && value != "always" && value != "never") {
        std::fprintf(stderr, "error: unknown --color value `%s`: use auto, always or never\n\n%s", value.c_str(), usage);
        return 2;
      }
      opt.color = value;
    } else if (arg == "--cfg" || arg.rfind("--cfg=", 0) == 0) {
      std::string value = arg == "--cfg" ? (i + 1 < args.size() ? args[++i] : "") : arg.substr(6);
      if (!quillet::cli::CfgSet().add_option(value)) {
        std::fprintf(stderr, "error: invalid `--cfg` argument: `%s` (expected `key` or `key=\"value\"`)\n", value.c_str());
        return 2;
      }
      opt.cfgs.push_back(value);
    } else if (arg == "--features" || arg == "-F" || arg.rfind("--features=", 0) == 0) {
      std::string value = arg.rfind("--features=", 0) == 0 ? arg.substr(11) : (i + 1 < args.size() ? args[++i] : "");
      std::string word;
      for (char c : value + ",") {
        if (c == ',' || c == ' ') {
          if (!word.empty()) opt.features.features.push_back(word);
          word.clear();
        } else {
          word += c;
        }
      }
    } else if (arg == "--all-features") {
      opt.features.all = true;
    } else if (arg == "--no-default-features") {
      opt.features.no_default = true;
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(usage, stdout);
      return 0;
    } else {
      std::fprintf(stderr, "error: unknown option `%s`\n\n%s", arg.c_str(), usage);
      return 2;
    }
  }
  return -1;
}

}  // namespace

int quillet::cli::expand_main(const std::vector<std::string>& args) noexcept {
  quillet::ToolArena arena;  // the lexed files and their token streams
  try {
    Options opt;
    if (int status = parse_args(args, opt); status >= 0) return status;
    return Tool(std::move(opt)).run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: internal failure: %s\n", e.what());
    return 2;
  } catch (...) {
    std::fputs("error: internal failure\n", stderr);
    return 2;
  }
}
