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
#include "lints.h"
#include "placeholders.h"
#include "problem.h"
#include "usage.h"
#include "lib.h"
#include "lexer/lex.h"
#include "syntax/literal.h"

namespace {

using quillet::SourceSpan;
using quillet::Span;
using quillet::TokenStream;
using quillet::cli::DeriveSite;
using quillet::cli::Diagnostic;
using quillet::cli::Options;
using quillet::cli::Sink;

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
    "  --message-format FMT     human (the default), short (one line each) or\n"
    "                           json (rustc's JSON, one per line on stdout)\n"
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
    "  -D warnings, --deny-warnings\n"
    "                           report the tool's warnings as errors (for CI)\n"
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
    "Warnings: where the derive is silent but surely not what was meant, the\n"
    "tool warns: a struct with no message (it gets no impl), a helper attribute\n"
    "where it does nothing, a placeholder that names no field, `{r#name}`. A\n"
    "panic over doc attributes is shown at the attribute to blame.\n"
    "\n"
    "exit status: 0 when every derive expanded (warnings or not), 1 when one\n"
    "gave an error or panicked, or gave a warning under --deny-warnings, 2 when\n"
    "a file could not be read or lexed, 64 when the arguments are wrong (an\n"
    "unknown option, a missing or invalid value).\n";

struct Input {
  std::string name;  // as shown in diagnostics
  std::string text;
};

quillet::cli::Fallible<Input> read_input(const std::string& path) {
  Input in;
  std::stringstream buf;
  if (path == "-") {
    in.name = "<stdin>";
    buf << std::cin.rdbuf();
  } else {
    in.name = path;
    std::ifstream f(path, std::ios::binary);
    if (!f) return quillet::cli::Problem{std::strerror(errno)};
    buf << f.rdbuf();
    if (f.bad()) return quillet::cli::Problem{"read error"};
  }
  in.text = buf.str();
  return in;
}

// The place of a span of the expansion's output: an input span, or for the
// call and mixed sites, the derive's path (where the compiler points).
SourceSpan place(const quillet::LexedSource& lx, const quillet::LineIndex& lines, const DeriveSite& site, Span s) {
  if (s < lx.tokens.size()) return lines.span_of(lx, s);
  return site.path_span;
}

// The error the expansion raises, spanning from its start to its end, as
// the compiler reports it.
std::vector<Diagnostic> compile_errors(const quillet::LexedSource& lx, const quillet::LineIndex& lines,
                                       const DeriveSite& site, const quillet::Facts& facts) {
  if (!facts.failed) return {};
  const quillet::Error& error = facts.error;
  Diagnostic d;
  d.message = std::string(error.message);
  SourceSpan a = place(lx, lines, site, error.start);
  SourceSpan b = place(lx, lines, site, error.end);
  std::uint32_t lo = a.lo < b.lo ? a.lo : b.lo;
  std::uint32_t hi = a.hi > b.hi ? a.hi : b.hi;
  d.span = lines.locate(lo, hi);
  // The core's errors resolve at the call site, so the compiler counts
  // them as made by the derive: it shows where the derive is, unless the
  // error already points there.
  if (error.start < lx.tokens.size() || error.end < lx.tokens.size())
    d.secondary.push_back({site.path_span, "in this derive macro expansion", true});
  d.notes.push_back("note: this error originates in the derive macro `" + site.path +
                    "` (in Nightly builds, run with -Z macro-backtrace for more info)");
  d.expansion = quillet::cli::Expansion{site.path_span, "#[derive(" + site.path + ")]"};
  return {std::move(d)};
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

class Tool {
 public:
  Tool(const Options& options, Sink& sink)
      : opt_(options), sink_(sink), format_(sink.wants_code() && opt_.format && rustfmt_on_path()) {}

  int run() {
    quillet::cli::Sources sources = quillet::cli::find_sources(opt_.files);
    for (const std::string& p : sources.problems) {
      sink_.problem(p);
      fail(2);
    }
    std::vector<quillet::cli::CfgSet> cfgs;
    for (const quillet::cli::Crate& c : sources.crates) cfgs.push_back(crate_cfg(c));
    for (const quillet::cli::SourceFile& f : sources.files) run_file(f, sources.crates[f.crate], cfgs[f.crate]);
    return status_;
  }

 private:
  void diagnose(const Diagnostic& d, const Input& in, const quillet::LexedSource& lx) {
    // Indexed on the first diagnostic of a file: most files have none.
    if (!source_ || source_->text().data() != lx.text.data()) source_.emplace(lx.text);
    sink_.diagnostic({d, in.name, *source_, in.text});
  }

  // One of the tool's own warnings; with `--deny-warnings`, an error that
  // fails the run.
  void warn(Diagnostic& d, const Input& in, const quillet::LexedSource& lx) {
    if (opt_.deny_warnings) {
      d.level = "error";
      d.notes.push_back("note: `-D warnings` makes this warning an error");
      diagnose(d, in, lx);
      // The compiler would go on: the file's other errors are still shown.
      status_ = status_ > 1 ? status_ : 1;
      return;
    }
    ++sink_.warnings;
    diagnose(d, in, lx);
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
    quillet::cli::Fallible<Input> read = read_input(path);
    if (!read) {
      sink_.problem("couldn't read `" + path + "`: " + read.problem().message);
      return fail(2);
    }
    Input& in = *read;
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
    if (opt_.check || !sink_.wants_code() || code.empty()) return;
    if (format_) code = format_code(code, edition);
    sink_.code(code);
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
    quillet::TokenStream input = quillet::cli::derive_input(lx, site, &*file_);
    quillet::cli::Lints lints = quillet::cli::lint_derive(lx, lines, site, input);
    for (Diagnostic& d : lints.warnings) warn(d, in, lx);
    quillet::Expansion e = quillet::derive_error(input);
    if (e.panicked) {
      // Where the panic comes from doc attributes, the error is shown at
      // the one to blame: the compiler shows only the derive.
      std::optional<Diagnostic> at_attribute = quillet::cli::doc_panic(lx, lines, site, input, e.panic_message);
      Diagnostic d;
      d.message = "proc-macro derive panicked";
      d.span = site.path_span;
      d.notes.push_back("help: message: " + std::string(e.panic_message));
      diagnose(at_attribute ? *at_attribute : d, in, lx);
      return fail(1);
    }
    std::vector<Diagnostic> errors = compile_errors(lx, lines, site, e.facts);
    // Where the derive is defined, for the JSON form; read once a crate.
    for (Diagnostic& d : errors) {
      if (d.expansion) d.expansion->def = def_site(crate);
    }
    for (const Diagnostic& d : errors) diagnose(d, in, lx);
    if (!errors.empty()) return fail(1);
    // The code stands, and the compiler fails on it: no names are resolved.
    for (const Diagnostic& d : lints.errors) diagnose(d, in, lx);
    if (!lints.errors.empty()) fail(1);
    else unknown_names(site, lx, lines, e.facts, unresolved);
    // Code that is never printed is never rendered: an enum prefix may
    // make it a gigabyte.
    if (opt_.check || !sink_.wants_code()) return;
    SourceSpan first = lines.span_of(lx, site.item.begin);
    code += "// " + in.name + ":" + std::to_string(first.line) + ": " + site.kind + " " + site.name + "\n";
    code += quillet::to_source(e.tokens);
    code += "\n";
  }

  // E0425 for each argument that nothing binds, once per place, as the
  // compiler reports it (it drops exact duplicates, e.g. from an enum's
  // prefix written in every arm).
  void unknown_names(const DeriveSite& site, const quillet::LexedSource& lx, const quillet::LineIndex& lines,
                     const quillet::Facts& facts, std::vector<Diagnostic>& unresolved) {
    std::vector<quillet::cli::UnboundArgument> args = quillet::cli::unbound_arguments(facts);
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
  void note_skipped(const Input& in, std::vector<quillet::cli::SkippedMacro>& skipped) {
    std::sort(skipped.begin(), skipped.end(), [](const auto& a, const auto& b) { return a.line < b.line; });
    for (const quillet::cli::SkippedMacro& m : skipped) {
      sink_.note("note: " + in.name + ":" + std::to_string(m.line) + ": " + std::to_string(m.derives) + " derive" +
                 (m.derives == 1 ? "" : "s") + " inside `" + m.name +
                 "!` not previewed (the macro decides what the derive gets)");
    }
  }

  const Options& opt_;
  Sink& sink_;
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
  int status_ = 0;
};

const std::vector<quillet::cli::OptionName> expand_options = {
    {"--check", {}},
    {"--message-format", "<FMT>", {"human", "short", "json"}},
    {"--error-format", "<FMT>", {"human", "short", "json"}},
    {"--no-format", {}},
    {"--edition", "<YEAR>", {"2015", "2018", "2021", "2024"}},
    {"--cfg", "<SPEC>"},
    {"--features", "<FEATURES>"},
    {"--all-features", {}},
    {"--no-default-features", {}},
    {"--color", "<WHEN>", {"auto", "always", "never"}},
    {"--deny-warnings", {}},
    {"--deny", "<LINT>", {"warnings"}},
    {"--help", {}},
};

// What the command line asks for: a run, or only the help.
struct Command {
  bool help = false;
  Options options;
  quillet::cli::MessageFormat format = quillet::cli::MessageFormat::human;
  quillet::cli::ColorChoice color = quillet::cli::ColorChoice::automatic;
};

quillet::cli::Fallible<Command, quillet::cli::UsageError> parse_args(const std::vector<std::string>& args) {
  using namespace quillet::cli;
  Command cmd;
  Options& opt = cmd.options;
  ArgReader r(args, "quillet-expand", "quillet-expand [OPTIONS] [FILE|DIR]...", expand_options);
  while (r.next()) {
    if (r.operand()) {
      opt.files.push_back(r.arg());
    } else if (r.flag("--check")) {
      opt.check = true;
    } else if (r.flag("--no-format")) {
      opt.format = false;
    } else if (r.flag("--all-features")) {
      opt.features.all = true;
    } else if (r.flag("--no-default-features")) {
      opt.features.no_default = true;
    } else if (r.flag("--help", "-h")) {
      cmd.help = true;
    } else if (r.flag("--deny-warnings")) {
      opt.deny_warnings = true;
    } else if (auto v = r.value("--deny", "-D")) {
      if (*v == "warnings") opt.deny_warnings = true;
      else r.invalid_value("--deny", *v);
    } else if (auto v = r.value("--message-format")) {
      if (auto f = message_format(*v)) cmd.format = *f;
      else r.invalid_value("--message-format", *v);
    } else if (auto v = r.value("--error-format")) {
      if (auto f = message_format(*v)) cmd.format = *f;
      else r.invalid_value("--error-format", *v);
    } else if (auto v = r.value("--edition")) {
      if (*v == "2015" || *v == "2018" || *v == "2021" || *v == "2024") opt.edition = std::stoi(*v);
      else r.invalid_value("--edition", *v);
    } else if (auto v = r.value("--color")) {
      if (auto c = color_choice(*v)) cmd.color = *c;
      else r.invalid_value("--color", *v);
    } else if (auto v = r.value("--cfg")) {
      if (CfgSet().add_option(*v)) opt.cfgs.push_back(*v);
      else r.fail({"invalid `--cfg` argument: `" + *v + "` (expected `key` or `key=\"value\"`)", {}, {}});
    } else if (auto v = r.value("--features", "-F")) {
      add_feature_list(*v, opt.features.features);
    } else if (!r.error()) {
      r.unexpected();
    }
  }
  if (r.error()) return *r.error();
  return cmd;
}

// The run's status, after rustc's closing count of its warnings.
int finish(int status, Sink& sink) {
  if (sink.warnings > 0) {
    sink.summary(std::to_string(sink.warnings) + (sink.warnings == 1 ? " warning" : " warnings") + " emitted");
  }
  return status;
}

}  // namespace

int quillet::cli::run(const Options& options, Sink& sink) noexcept {
  quillet::ToolArena arena;  // the lexed files and their token streams
  try {
    return Tool(options, sink).run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: internal failure: %s\n", e.what());
  } catch (...) {
    std::fputs("error: internal failure\n", stderr);
  }
  return 2;
}

int quillet::cli::expand_main(const std::vector<std::string>& args) noexcept {
  try {
    auto cmd = parse_args(args);
    if (!cmd) {
      std::fputs(usage_text(cmd.problem()).c_str(), stderr);
      return usage_status;
    }
    if (cmd->help) {
      std::fputs(usage, stdout);
      return 0;
    }
    if (cmd->format == MessageFormat::json) {
      JsonSink sink;
      return finish(run(cmd->options, sink), sink);
    }
    if (cmd->format == MessageFormat::short_form) {
      ShortSink sink(use_color(cmd->color));
      return finish(run(cmd->options, sink), sink);
    }
    HumanSink sink(use_color(cmd->color));
    return finish(run(cmd->options, sink), sink);
  } catch (...) {
    std::fputs("error: internal failure\n", stderr);
    return 2;
  }
}
