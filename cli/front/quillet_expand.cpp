// quillet-expand: shows what `#[derive(Display)]` generates for every item
// of a Rust file that derives it, or what the compiler would report, without
// running the compiler. The same core as the proc macro does the work.
#include "front/quillet_expand.h"

#include <sys/stat.h>
#if defined(_WIN32)
#include "win32.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lexer/source_text.h"
#include "read/cfg.h"
#include "find/crate.h"
#include "read/derives.h"
#include "read/def_site.h"
#include "report/diagnostic.h"
#include "read/early_helpers.h"
#include "check/format_args.h"
#include "read/imports.h"
#include "find/modules.h"
#include "report/json.h"
#include "check/lints.h"
#include "read/placeholders.h"
#include "problem.h"
#include "front/usage.h"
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
    "  DIR    the crate of the nearest Cargo.toml at or above it: each target's\n"
    "         root (src/lib.rs, src/main.rs, src/bin/, tests/, examples/,\n"
    "         benches/, build.rs) and the module files it declares (mod,\n"
    "         #[path], include!), and the members of a workspace. With no\n"
    "         argument: the current crate.\n"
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
    "  --target TRIPLE          evaluate cfg for this target (asks rustc)\n"
    "  --color WHEN             colour the diagnostics as rustc does: auto (on a\n"
    "                           terminal, the default), always, never\n"
    "  -D warnings, --deny-warnings\n"
    "                           report the tool's warnings as errors (for CI)\n"
    "  -h, --help               print this help\n"
    "\n"
    "The target's cfgs are set as `rustc --print cfg` prints them (rustc is\n"
    "the RUSTC variable or the one on PATH; without one, a built-in table of\n"
    "the host); `test` only in tests/ and benches/. cfg and cfg_attr are evaluated on\n"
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

// A file that a module or an include! names, as rustc reads it; but no
// FIFO, which would block, and no device past a small bound, as it may
// never end (/dev/zero; rustc waits or reads on), while /dev/null reads as
// the empty file it is to rustc. A problem is worded as rustc words an I/O
// error. With `contents` false, only whether it would read.
quillet::cli::Fallible<std::string> read_module_text(const std::string& path, bool contents) {
  auto os_error = [](int e) {
    return quillet::cli::Problem{std::string(std::strerror(e)) + " (os error " + std::to_string(e) + ")"};
  };
  const quillet::cli::Problem special{"not a regular file"};
  constexpr std::size_t device_bound = 1 << 16;
#if defined(_WIN32)
  // In bytes: the C runtime's default text mode would drop the CR of each
  // CR LF and end the file at its first Ctrl-Z. Windows has no FIFO to
  // block on; the programs the tool runs inherit no handle of it.
  int fd = _open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
#else
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
#endif
  if (fd < 0) return os_error(errno);
  struct stat st {};
  std::string text;
  int e = 0;
  bool too_long = false;
  if (fstat(fd, &st) != 0) {
    e = errno;
  } else if (S_ISDIR(st.st_mode)) {
    e = EISDIR;
  } else if (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) {
    too_long = true;
  } else if (contents || !S_ISREG(st.st_mode)) {
    std::size_t bound = S_ISREG(st.st_mode) ? std::string::npos : device_bound;
    char buf[1 << 16];
    while (!too_long) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) e = errno;
      if (n <= 0) break;
      text.append(buf, static_cast<std::size_t>(n));
      too_long = text.size() > bound;
    }
  }
  close(fd);
  if (too_long) return special;
  if (e != 0) return os_error(e);
  return text;
}

quillet::cli::Fallible<Input> read_module(const std::string& path) {
  quillet::cli::Fallible<std::string> text = read_module_text(path, true);
  if (!text) return text.problem();
  return Input{path, std::move(*text)};
}

// Whether `path` would still read, without reading it.
quillet::cli::Fallible<Input> module_opens(const std::string& path) {
  quillet::cli::Fallible<std::string> text = read_module_text(path, false);
  if (!text) return text.problem();
  return Input{};
}

// How rustc compares two module paths: component by component, with `.`
// and repeated separators dropped (but `..` kept, as nothing resolves it).
std::string rust_path_key(const std::string& path) {
  std::string key;
  bool first = true;
  for (const std::filesystem::path& part : std::filesystem::path(path)) {
    std::string s = part.string();
    if (s.empty() || (s == "." && !first)) continue;
    key += first ? "" : "/";
    key += s;
    first = false;
  }
  return key;
}

// The crate name rustc is given for a target's root (what it names in some
// help lines): the package's for src/lib.rs and src/main.rs, the target's
// for the roots cargo finds by their place, else the file's stem.
std::string crate_name_of(const quillet::cli::SourceFile& root, const quillet::cli::Crate& crate) {
  namespace fs = std::filesystem;
  fs::path file(root.path);
  std::string name = file.stem().string();
  if (crate.manifest) {
    fs::path rel = file.lexically_relative(crate.manifest->path.parent_path());
    std::vector<std::string> parts;
    for (const fs::path& p : rel) parts.push_back(p.string());
    bool by_place = parts.size() >= 3 && (parts[0] == "tests" || parts[0] == "examples" || parts[0] == "benches" ||
                                          (parts[0] == "src" && parts[1] == "bin"));
    if (parts.size() == 2 && parts[0] == "src" && (parts[1] == "lib.rs" || parts[1] == "main.rs")) {
      name = crate.manifest->package;
    } else if (parts.size() == 1 && parts[0] == "build.rs") {
      name = "build_script_build";
    } else if (by_place && parts.back() == "main.rs") {
      name = parts[parts.size() - 2];
    }
  }
  for (char& c : name) c = c == '-' ? '_' : c;
  return name;
}

// The place of a span of the expansion's output: an input span, or for the
// call and mixed sites, the derive's path (where the compiler points).
SourceSpan place(const quillet::LexedSource& lx, const quillet::LineIndex& lines, const DeriveSite& site, Span s) {
  if (s.index < lx.tokens.size()) return lines.span_of(lx, s);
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
  if (error.start.index < lx.tokens.size() || error.end.index < lx.tokens.size())
    d.secondary.push_back({site.path_span, "in this derive macro expansion", true});
  d.notes.push_back("note: this error originates in the derive macro `" + site.path +
                    "` (in Nightly builds, run with -Z macro-backtrace for more info)");
  d.expansion = quillet::cli::Expansion{site.path_span, "#[derive(" + site.path + ")]"};
  return {std::move(d)};
}

bool rustfmt_on_path() {
#if defined(_WIN32)
  return quillet::cli::win32::find_program("rustfmt").has_value();
#else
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
#endif
}

// `code` through rustfmt, or unchanged when rustfmt fails.
std::string format_code(const std::string& code, int edition) {
#if defined(_WIN32)
  auto formatted = quillet::cli::win32::run(
      {"rustfmt", "--edition", std::to_string(edition < 2015 ? 2021 : edition)}, &code, false);
  return formatted && formatted->first == 0 && !formatted->second.empty() ? formatted->second : code;
#else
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
#endif
}

// A file of a crate, read and expanded once however many of the crate's
// targets reach it (each test of a crate may name the same module), kept
// until the crate is done: its names are resolved against each target's.
struct CrateFile {
  // Its text and tokens, let go once nothing waits for them (a crate's files
  // together may be a hundred megabytes of tokens), read again on demand.
  Input in;
  quillet::LexedSource lx;
  bool loaded = true;
  std::string path;  // to open
  bool root = false;  // a target's root, read as the user named it
  int edition = 2021;
  bool lex_failed = false;
  std::optional<std::vector<quillet::cli::ModuleRef>> refs;  // its modules, once followed
  // What its derives leave for the end of a target: the placeholders that
  // nothing of the item binds (with the derive's item), and lints.
  struct Unbound {
    std::uint32_t item;
    std::string name;
    Diagnostic d;
  };
  std::vector<Unbound> unbound;
  std::vector<Diagnostic> lints;
  std::vector<Diagnostic> warnings;  // the tool's own: lints too, shown among them
  bool failed = false;       // a derive (or the lexer) gave an error
  bool lints_shown = false;  // cargo shows a diagnostic of several targets once
  std::optional<std::vector<quillet::cli::ModuleScope>> scopes;
  std::optional<quillet::cli::ValueNames> names;  // of the whole file, for items in blocks
  std::set<std::pair<std::string, std::uint32_t>> reported;  // its E0425s so far
};

constexpr std::size_t no_file = static_cast<std::size_t>(-1);

// A file as one target reaches it.
struct TargetFile {
  CrateFile* file;
  std::vector<std::string> module_path;  // its module's place in the target
  // The module files open around it, as rustc keeps them to refuse a
  // module that contains itself: the entry of its module's file (itself,
  // unless it is included), and for a module's file the one around that.
  std::size_t module = no_file, outer = no_file;
  std::string key, name;  // its path as rustc compares it (rust_path_key), and as shown
};

// A file that the target's modules name, still to read.
struct ModuleFile {
  std::string path;  // to open
  std::string name;  // as diagnostics show it
  std::vector<std::string> module_path;
  // The directory its `mod` declarations are relative to, to open and as
  // shown; and the module's name under it, when the file is `name.rs`.
  std::filesystem::path dir, shown_dir;
  std::optional<std::string> relative;
  std::size_t parent = 0;  // the file that names it, and where (byte offsets)
  std::uint32_t at_lo = 0, at_hi = 0;
  bool root = false;
  bool include = false;            // named by an include!, which stays in the module of its parent
  std::uint32_t include_depth = 0;  // include!s around it
};

class Tool {
 public:
  Tool(const Options& options, Sink& sink, quillet::Arena& run_arena)
      : opt_(options),
        sink_(sink),
        run_arena_(run_arena),
        format_(sink.wants_code() && opt_.format && rustfmt_on_path()) {}

  int run() {
    quillet::cli::Sources sources = quillet::cli::find_sources(opt_.files, opt_.roots);
    for (const quillet::cli::Problem& p : sources.problems) {
      sink_.problem(p.message);
      fail(2);
    }
    std::vector<quillet::cli::CfgSet> cfgs, test_cfgs;  // a test or bench target's has cfg(test)
    for (const quillet::cli::Crate& c : sources.crates) {
      cfgs.push_back(crate_cfg(c));
      test_cfgs.push_back(cfgs.back());
      test_cfgs.back().set("test");
    }
    for (const quillet::cli::SourceFile& f : sources.files) {
      if (f.crate != cached_crate_) read_.clear();
      cached_crate_ = f.crate;
      run_target(f, sources.crates[f.crate], f.test ? test_cfgs[f.crate] : cfgs[f.crate]);
    }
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
    quillet::cli::CfgSet cfg = opt_.target_cfg;
    for (const std::string& option : opt_.cfgs) (void)cfg.add_option(option);
    quillet::cli::add_features(cfg, c.manifest ? &*c.manifest : nullptr, opt_.features);
    return cfg;
  }

  // A file and, from a target's root, every file its modules name, as
  // rustc loads them: depth first, in the order they are declared. Names
  // are resolved once the whole target has expanded, then lints run.
  void run_target(const quillet::cli::SourceFile& file, const quillet::cli::Crate& crate,
                  const quillet::cli::CfgSet& cfg) {
    files_.clear();
    visited_.clear();
    include_limit_ = original_include_limit_ = 128;
    include_limit_hit_ = false;
    crate_name_ = crate_name_of(file, crate);
    anchored_ = file.root;
    std::filesystem::path shown(file.name);
    std::vector<ModuleFile> todo{{file.path, file.name, {}, std::filesystem::path(file.path).parent_path(),
                                  shown.parent_path(), std::nullopt, 0, 0, 0, true}};
    bool follow = file.root && file.path != "-";
    while (!todo.empty()) {
      ModuleFile next = std::move(todo.back());
      todo.pop_back();
      // A file reached again in the same place brings nothing new; a tree
      // of include!s that reach one file twice would otherwise be walked
      // an exponential number of times.
      if (!next.root && !visited_.insert(visit_key(next)).second) continue;
      std::optional<std::size_t> index = run_file(next, crate, cfg);
      if (!index) {
        if (next.root) continue;
        // rustc cannot go on without a module's file.
        files_.clear();
        break;
      }
      CrateFile& f = *files_[*index].file;
      if (next.root && follow && !f.lex_failed && load(f)) {
        include_limit_ = original_include_limit_ = quillet::cli::recursion_limit(f.lx);
      }
      if (follow && !f.lex_failed) {
        std::vector<ModuleFile> children = modules_of(*index, next, cfg);
        todo.insert(todo.end(), std::make_move_iterator(children.rbegin()), std::make_move_iterator(children.rend()));
      }
      if (f.unbound.empty() && f.lints.empty() && f.warnings.empty() && f.loaded && f.in.name != "<stdin>") {
        source_.reset();
        // Moved out, not assigned over: a string keeps its buffer when a
        // short one is moved into it.
        std::string gone_text = std::move(f.in.text);
        quillet::LexedSource gone = std::move(f.lx);
        f.in.text.clear();
        f.lx.text.clear();
        f.lx.tokens.clear();
        f.loaded = false;
      }
    }
    // Names are resolved once every macro has expanded, and only when none
    // of them failed: the compiler stops before that.
    // The index of a file let go must not pass for one read since.
    source_.reset();
    bool failed = false;
    for (const TargetFile& f : files_) failed = failed || f.file->failed;
    // `_` is refused when the code is lowered, after names are resolved,
    // and whatever failed before.
    for (bool lowering : {false, true}) {
      for (std::size_t i = 0; i < files_.size(); ++i) {
        CrateFile& f = *files_[i].file;
        for (const CrateFile::Unbound& u : f.unbound) {
          if ((u.name == "_") != lowering) continue;
          // `Self` is found, as a type: its error comes whatever failed too.
          if (!lowering && ((failed && u.name != "Self") || !surely_unknown(i, u))) continue;
          // Once a place, and once over all the crate's targets, as cargo shows them.
          status_ = status_ > 1 ? status_ : 1;
          if (!f.reported.insert({u.d.message, u.d.span.lo}).second) continue;
          diagnose(u.d, f.in, f.lx);
        }
      }
    }
    // Lints come after name resolution, failed derives or not, each file's
    // in source order: the compiler's and the tool's own alike.
    for (const TargetFile& t : files_) {
      CrateFile& f = *t.file;
      if (f.lints.empty() && f.warnings.empty()) continue;
      if (!f.lints.empty()) status_ = status_ > 1 ? status_ : 1;
      if (f.lints_shown) continue;
      f.lints_shown = true;
      std::vector<std::pair<Diagnostic*, bool>> all;  // and whether it is the tool's own
      for (Diagnostic& d : f.lints) all.emplace_back(&d, false);
      for (Diagnostic& d : f.warnings) all.emplace_back(&d, true);
      std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first->span.lo < b.first->span.lo; });
      for (auto& [d, own] : all) {
        if (own) {
          warn(*d, f.in, f.lx);
          continue;
        }
        if (denied_noted_.insert(&crate).second) d->notes.push_back(quillet::cli::early_helpers_denied_note);
        diagnose(*d, f.in, f.lx);
      }
    }
    files_.clear();
    source_.reset();
  }

  // The file's text and tokens, read again if they were let go; false
  // when it cannot be read now.
  static bool load(CrateFile& f) {
    if (f.loaded) return true;
    quillet::cli::Fallible<Input> read = f.root ? read_input(f.path) : read_module(f.path);
    if (!read) return false;
    f.in.text = std::move(read->text);
    f.lx = quillet::lex(f.in.text, {f.edition});
    f.loaded = true;
    return true;
  }

  // The files that the `mod` declarations and `include!`s of file `index`
  // name; a module whose file is missing or ambiguous is reported as rustc
  // reports it.
  std::vector<ModuleFile> modules_of(std::size_t index, const ModuleFile& at, const quillet::cli::CfgSet& cfg) {
    namespace fs = std::filesystem;
    CrateFile& f = *files_[index].file;
    if (!f.refs) {
      f.refs.emplace();
      if (load(f)) {
        for (quillet::cli::ModuleRef& r : quillet::cli::module_refs(f.lx, cfg)) {
          // Token indices do not outlive the tokens: byte offsets do.
          r.lo = f.lx.tokens[r.lo].lo;
          r.hi = f.lx.tokens[r.hi].hi;
          f.refs->push_back(std::move(r));
        }
      }
    }
    std::vector<ModuleFile> out;
    for (const quillet::cli::ModuleRef& r : *f.refs) {
      std::uint32_t lo = r.lo, hi = r.hi;
      fs::path dir = at.dir, shown = at.shown_dir;
      std::optional<std::string> rel = at.relative;
      std::vector<std::string> module_path = at.module_path;
      module_path.insert(module_path.end(), r.module_path.begin(), r.module_path.end());
      if (r.include) {
        if (at.include_depth >= include_limit_) {
          // As rustc: reported once, and each time the limit is reached
          // again it is halved, so that a tree of includes ends soon.
          if (!include_limit_hit_) {
            Diagnostic d;
            d.message = "recursion limit reached while expanding `include!`";
            d.notes.push_back("help: consider increasing the recursion limit by adding a `#![recursion_limit = \"" +
                              std::to_string(original_include_limit_ == 0 ? 2 : 2 * std::uint64_t(original_include_limit_)) +
                              "\"]` attribute to your crate (`" + crate_name_ + "`)");
            report(f, lo, hi, d);
          }
          include_limit_hit_ = true;
          include_limit_ /= 2;
          continue;
        }
        // Relative to the file that includes, in the module it stands in.
        fs::path base = fs::path(at.path).parent_path(), shown_base = fs::path(at.name).parent_path();
        for (const quillet::cli::InlineStep& step : r.inline_dirs) enter(dir, shown, rel, step);
        out.push_back({(base / r.path).string(), (shown_base / r.path).string(), module_path, dir, shown, rel, index,
                       lo, hi, false, true, at.include_depth + 1});
        continue;
      }
      for (const quillet::cli::InlineStep& step : r.inline_dirs) enter(dir, shown, rel, step);
      module_path.push_back(r.name);
      // A module's file, unless it is already open around the declaration.
      auto module = [&](ModuleFile m) {
        m.include_depth = at.include_depth;
        if (!circular(index, m)) out.push_back(std::move(m));
      };
      if (r.has_path) {
        // A `#[path]` file is read as though it were a mod.rs.
        fs::path file = dir / r.path, shown_file = shown / r.path;
        module({file.string(), shown_file.string(), module_path, file.parent_path(), shown_file.parent_path(),
                std::nullopt, index, lo, hi, false});
        continue;
      }
      fs::path prefix = rel ? fs::path(*rel) : fs::path();
      fs::path plain = prefix / (r.name + ".rs"), nested = prefix / r.name / "mod.rs";
      std::error_code ec;
      bool is_plain = fs::is_regular_file(dir / plain, ec), is_nested = fs::is_regular_file(dir / nested, ec);
      if (is_plain && !is_nested) {
        module({(dir / plain).string(), (shown / plain).string(), module_path, (dir / plain).parent_path(),
                (shown / plain).parent_path(), r.name, index, lo, hi, false});
      } else if (is_nested && !is_plain) {
        module({(dir / nested).string(), (shown / nested).string(), module_path, (dir / nested).parent_path(),
                (shown / nested).parent_path(), std::nullopt, index, lo, hi, false});
      } else if (!r.path_uncertain) {
        Diagnostic d;
        std::string a = "\"" + (shown / plain).string() + "\"", b = "\"" + (shown / nested).string() + "\"";
        if (is_plain) {
          d.code = "E0761";
          d.message = "file for module `" + r.name + "` found at both " + a + " and " + b;
          d.notes.push_back("help: delete or rename one of them to remove the ambiguity");
        } else {
          d.code = "E0583";
          d.message = "file not found for module `" + r.name + "`";
          d.notes.push_back("help: to create the module `" + r.name + "`, create file " + a + " or " + b);
          d.notes.push_back("note: if there is a `mod " + r.name +
                            "` elsewhere in the crate already, import it with `use crate::...` instead");
        }
        report(f, lo, hi, d);
      }
    }
    return out;
  }

  // An error of the module tree at bytes [lo, hi) of `f`, once a place:
  // rustc goes on with the module left empty.
  void report(CrateFile& f, std::uint32_t lo, std::uint32_t hi, Diagnostic& d) {
    if (!load(f)) return;
    status_ = status_ > 1 ? status_ : 1;
    d.span = quillet::LineIndex(f.lx.text).locate(lo, hi);
    if (f.reported.insert({d.message, d.span.lo}).second) diagnose(d, f.in, f.lx);
  }

  // Whether module `m`, declared in the file of entry `index`, is a file
  // already open around it; if so, reported as rustc reports the cycle
  // (which it finds by comparing paths, so a symlink counts as a file of
  // its own).
  bool circular(std::size_t index, const ModuleFile& m) {
    std::string key = rust_path_key(m.path);
    std::vector<std::size_t> open;
    for (std::size_t k = files_[index].module; k != no_file; k = files_[k].outer) {
      open.push_back(k);
      if (files_[k].key != key) continue;
      Diagnostic d;
      d.message = "circular modules: ";
      for (auto it = open.rbegin(); it != open.rend(); ++it) d.message += files_[*it].name + " -> ";
      d.message += files_[k].name;
      report(*files_[index].file, m.at_lo, m.at_hi, d);
      return true;
    }
    return false;
  }

  // Where a file is reached: the same file in the same module, through as
  // many include!s, walks the same tree again.
  static std::string visit_key(const ModuleFile& m) {
    std::string key = std::filesystem::path(m.path).lexically_normal().string();
    key += '\0' + m.dir.string() + '\0' + m.relative.value_or("\1") + '\0' + std::to_string(m.include_depth);
    for (const std::string& name : m.module_path) key += '\0' + name;
    return key;
  }

  static void enter(std::filesystem::path& dir, std::filesystem::path& shown, std::optional<std::string>& rel,
                    const quillet::cli::InlineStep& step) {
    if (!step.from_path && rel) {
      dir /= *rel;
      shown /= *rel;
    }
    rel.reset();
    dir /= step.dir;
    shown /= step.dir;
  }

  // The file's index among the target's, or none when it could not be read.
  std::optional<std::size_t> run_file(const ModuleFile& file, const quillet::cli::Crate& crate,
                                      const quillet::cli::CfgSet& cfg) {
    const std::string& path = file.path;
    int edition = opt_.edition != 0 ? opt_.edition : crate.edition;
    std::vector<std::string> crate_names;
    if (crate.manifest) crate_names = crate.manifest->quillet_names;
    source_.reset();
    std::size_t index = files_.size();
    // Where it stands among the module files open around it.
    TargetFile entry{nullptr, file.module_path, index, no_file, rust_path_key(path), file.name};
    if (file.include) {
      entry.module = files_[file.parent].module;
    } else if (!file.root) {
      entry.outer = files_[file.parent].module;
    }
    // One file under two spellings (`benches/../tests/common.rs`) is one.
    std::string key = path == "-" ? path : std::filesystem::path(path).lexically_normal().string();
    auto known = read_.find(key);
    // A root is what the user named (a pipe or `-` will do); what the
    // crate's modules name is read as rustc reads it, each time, as its
    // path may have grown past what the system opens (`#[path =
    // "../src/lib.rs"]` in src/lib.rs).
    bool cached = known != read_.end() && path != "-";
    quillet::cli::Fallible<Input> read = Input{};
    if (!cached) {
      read = file.root ? read_input(path) : read_module(path);
    } else if (!file.root) {
      read = module_opens(path);
    }
    if (read && cached) {
      entry.file = known->second.get();
      files_.push_back(std::move(entry));
      return index;
    }
    if (!read && !file.root) {
      // As rustc words it, where the module is declared.
      Diagnostic d;
      d.message = "couldn't read `" + file.name + "`: " + read.problem().message;
      CrateFile& parent = *files_[file.parent].file;
      fail(1);
      if (!load(parent)) return std::nullopt;
      d.span = quillet::LineIndex(parent.lx.text).locate(file.at_lo, file.at_hi);
      diagnose(d, parent.in, parent.lx);
      return std::nullopt;
    }
    if (!read) {
      sink_.problem("couldn't read `" + path + "`: " + read.problem().message);
      fail(2);
      return std::nullopt;
    }
    auto owned = std::make_unique<CrateFile>();
    CrateFile& cf = *owned;
    read_[key] = std::move(owned);
    entry.file = &cf;
    files_.push_back(std::move(entry));
    cf.path = path;
    cf.root = file.root;
    cf.edition = edition;
    cf.in = std::move(*read);
    Input& in = cf.in;
    if (path != "-") in.name = file.name;
    cf.lx = quillet::lex(in.text, {edition});
    const quillet::LexedSource& lx = cf.lx;
    file_failed_ = false;
    if (!lx.errors.empty()) {
      for (const quillet::LexError& e : lx.errors) {
        Diagnostic d;
        d.code = e.code;
        d.message = e.message;
        d.span = e.span;
        if (!e.note.empty()) d.notes.push_back(e.note);
        diagnose(d, in, lx);
      }
      fail(2);
      cf.failed = true;
      cf.lex_failed = true;
      return index;
    }
    std::string code;
    quillet::LineIndex lines(lx.text);
    file_.reset();
    std::vector<quillet::cli::SkippedMacro> skipped;
    std::vector<DeriveSite> sites = quillet::cli::find_derives(lx, quillet::cli::our_derive(lx, crate_names), cfg, skipped);
    note_skipped(in, skipped);
    // The code of each derive follows its item, as the compiler prints an
    // expansion: a nested item's comes before the code of the one around it.
    std::vector<std::pair<std::uint32_t, std::string>> blocks;
    for (const DeriveSite& site : sites) {
      std::string block;
      expand(site, index, lines, crate, block);
      if (!block.empty()) blocks.emplace_back(site.item.end.index, std::move(block));
    }
    std::stable_sort(blocks.begin(), blocks.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [end, block] : blocks) code += (code.empty() ? "" : "\n") + block;
    source_.reset();
    for (const DeriveSite& site : sites) {
      for (Diagnostic& d : quillet::cli::early_helpers(lx, lines, site)) cf.lints.push_back(std::move(d));
    }
    cf.failed = file_failed_;
    file_.reset();
    if (opt_.check || !sink_.wants_code() || code.empty()) return index;
    if (format_) code = format_code(code, edition);
    sink_.code(code);
    return index;
  }

  void expand(const DeriveSite& site, std::size_t index, const quillet::LineIndex& lines,
              const quillet::cli::Crate& crate, std::string& code) {
    const Input& in = files_[index].file->in;
    const quillet::LexedSource& lx = files_[index].file->lx;
    if (site.kind.empty()) {
      Diagnostic d;
      d.code = "E0774";
      d.message = "`derive` may only be applied to `struct`s, `enum`s and `union`s";
      d.span = site.attr_span;
      diagnose(d, in, lx);
      return fail(1);
    }
    // The file as core tokens once, in the run's arena; the input and all
    // made from it live for this derive only: however deep derives nest,
    // the memory is that of the file and one item.
    if (!file_) {
      quillet::ContextScope for_the_run(run_arena_);
      file_.emplace(quillet::to_token_stream(lx));
    }
    quillet::Arena scratch;
    quillet::ContextScope scope(scratch);
    quillet::TokenStream input = quillet::cli::derive_input(lx, site, &*file_);
    quillet::Expansion e = quillet::derive_error(input);
    quillet::cli::Lints lints = quillet::cli::lint_derive(lx, lines, site, input, e.facts);
    for (Diagnostic& d : lints.warnings) files_[index].file->warnings.push_back(std::move(d));
    if (e.panicked) {
      // Where the panic comes from doc attributes, the error is shown at
      // the one to blame: the compiler shows only the derive.
      std::optional<Diagnostic> at_attribute =
          quillet::cli::doc_panic(lx, lines, site, input, e.facts, e.panic_message);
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
    // What `format_args!` says of each message comes while expanding, and
    // names are still resolved after it.
    quillet::cli::MessagesVerdict messages = quillet::cli::check_messages(e, lx, lines, site.path_span);
    for (const Diagnostic& d : messages.errors) diagnose(d, in, lx);
    if (!messages.errors.empty()) status_ = status_ > 1 ? status_ : 1;
    // The lints' own errors are format errors, which the check above gives
    // in full.
    unknown_names(site, index, lines, e.facts, messages);
    // Code that is never printed is never rendered: an enum prefix may
    // make it a gigabyte.
    if (opt_.check || !sink_.wants_code()) return;
    SourceSpan first = lines.span_of(lx, Span(site.item.begin.index));
    code += "// " + in.name + ":" + std::to_string(first.line) + ": " + site.kind + " " + site.name + "\n";
    code += quillet::to_source(e.tokens);
    code += "\n";
  }

  // E0425 for each argument that nothing binds, once per place, as the
  // compiler reports it (it drops exact duplicates, e.g. from an enum's
  // prefix written in every arm); whether something else of the target
  // supplies the name is decided once all of it is read.
  // Names a message captures itself come after its arguments, and a call
  // that `format_args!` dropped resolves none of its arguments.
  void unknown_names(const DeriveSite& site, std::size_t index, const quillet::LineIndex& lines,
                     const quillet::Facts& facts, const quillet::cli::MessagesVerdict& messages) {
    quillet::Facts kept = facts;
    if (!messages.dropped.empty()) {
      kept.arguments = quillet::Buf<quillet::Facts::Argument>(facts.arguments);
      for (std::size_t k = 0; k < messages.dropped.size(); ++k) {
        if (messages.dropped[k]) kept.arguments[static_cast<std::uint32_t>(k)].bound = true;
      }
    }
    std::vector<quillet::cli::UnboundArgument> args = quillet::cli::unbound_arguments(kept);
    CrateFile& f = *files_[index].file;
    const quillet::LexedSource& lx = f.lx;
    auto report = [&](std::string_view name, const SourceSpan& span, std::string_view similar) {
      Diagnostic d;
      d.code = "E0425";
      d.message = "cannot find value `" + quillet::cli::shown_name(name, f.edition) + "` in this scope";
      d.span = span;
      if (name == "_") {
        // Not a name at all, which the compiler says once it lowers the call.
        d.code.clear();
        d.message = "in expressions, `_` can only be used on the left-hand side of an assignment";
        d.label = "`_` not allowed here";
      } else if (name == "Self" && quillet::cli::self_is_no_value(facts, {name, {}, {}, 0})) {
        // `Self` resolves, to a type whose value is no constructor.
        d.code.clear();
        d.message = "the `Self` constructor can only be used with tuple or unit structs";
        if (facts.input.data == quillet::DeriveInput::Data::enum_) {
          d.notes.push_back("help: did you mean to use one of the enum's variants?");
        } else {
          d.suggestion = "use curly brackets";
          d.replacement = "Self { /* fields */ }";
          d.inline_suggestion = d.placeholders = true;
        }
      } else if (similar.empty()) {
        d.label = "not found in this scope";
      } else {
        d.suggestion = "a local variable with a similar name exists";
        d.replacement = similar;
      }
      f.unbound.push_back({site.item.begin.index, std::string(name), std::move(d)});
    };
    // In the order of the code: each message's arguments, then the names it captures.
    std::size_t next = 0;
    for (const quillet::cli::UnboundArgument& a : args) {
      for (; next < messages.unbound.size() && messages.unbound[next].after <= a.index; ++next)
        report(messages.unbound[next].name, messages.unbound[next].span, messages.unbound[next].similar);
      report(a.name, place(lx, lines, site, a.span), a.similar);
    }
    for (; next < messages.unbound.size(); ++next)
      report(messages.unbound[next].name, messages.unbound[next].span, messages.unbound[next].similar);
  }

  // Whether no value of the target that is in scope at the derive's item
  // could supply the name: one its module declares or imports, or brings
  // in by a glob of a module of the target. A glob of anything else may
  // bring a constant, a static or a variant; a lowercase name from it
  // would be a function, which the compiler refuses otherwise.
  bool surely_unknown(std::size_t index, const CrateFile::Unbound& u) {
    if (u.name == "Self") return true;  // no import makes it a value
    static const char* const prelude[] = {"None", "Some", "Ok", "Err"};
    for (const char* p : prelude) {
      if (u.name == p) return false;
    }
    CrateFile& f = *files_[index].file;
    if (!f.scopes) f.scopes = quillet::cli::module_scopes(f.lx);  // kept loaded: it waits for names
    int m = quillet::cli::module_of_item(f.lx, *f.scopes, u.item);
    if (m < 0) {
      // In a function body or a block: any name the file declares may be
      // one of the block's own.
      if (!f.names) f.names.emplace(f.lx);
      return f.names->surely_unknown(u.name);
    }
    std::vector<std::string> path = files_[index].module_path;
    const std::vector<std::string>& inner = (*f.scopes)[static_cast<std::size_t>(m)].path;
    path.insert(path.end(), inner.begin(), inner.end());
    bool open_glob = false;
    if (supplied(u.name, path, open_glob)) return false;
    bool upper = !u.name.empty() && u.name[0] >= 'A' && u.name[0] <= 'Z';
    return !(upper && open_glob);
  }

  // The module at `path` of the target: the scopes that make it up (a file
  // and what it includes, or an inline module).
  std::vector<const quillet::cli::ModuleScope*> module_at(const std::vector<std::string>& path) {
    std::vector<const quillet::cli::ModuleScope*> out;
    for (const TargetFile& t : files_) {
      const std::vector<std::string>& at = t.module_path;
      if (at.size() > path.size() || !std::equal(at.begin(), at.end(), path.begin())) continue;
      CrateFile& f = *t.file;
      if (!f.scopes && load(f)) f.scopes = quillet::cli::module_scopes(f.lx);
      if (!f.scopes) continue;
      for (const quillet::cli::ModuleScope& s : *f.scopes) {
        if (at.size() + s.path.size() == path.size() &&
            std::equal(s.path.begin(), s.path.end(), path.begin() + static_cast<std::ptrdiff_t>(at.size())))
          out.push_back(&s);
      }
    }
    return out;
  }

  // Whether the module at `path`, or a module of the target that one of its
  // globs names (transitively), declares or imports `name`; `open_glob` is
  // set when a glob names something else.
  bool supplied(const std::string& name, const std::vector<std::string>& path, bool& open_glob) {
    std::vector<std::vector<std::string>> work{path}, seen;
    while (!work.empty()) {
      std::vector<std::string> at = std::move(work.back());
      work.pop_back();
      if (std::find(seen.begin(), seen.end(), at) != seen.end()) continue;
      seen.push_back(at);
      std::vector<const quillet::cli::ModuleScope*> scopes = module_at(at);
      if (scopes.empty()) {
        open_glob = true;
        continue;
      }
      for (const quillet::cli::ModuleScope* s : scopes) {
        if (std::find(s->names.begin(), s->names.end(), name) != s->names.end()) return true;
        for (const std::vector<std::string>& glob : s->globs) {
          std::optional<std::vector<std::string>> target = glob_target(glob, at);
          if (target) work.push_back(std::move(*target));
          else open_glob = true;
        }
      }
    }
    return false;
  }

  // The module of the target that a glob written in module `at` names, if
  // it names one the target's files can tell: `crate::` and `super::` only
  // from a target's root, a path of the module's own children otherwise.
  std::optional<std::vector<std::string>> glob_target(const std::vector<std::string>& segs,
                                                      const std::vector<std::string>& at) {
    if (segs.empty()) return std::nullopt;
    std::vector<std::string> base = at;
    std::size_t k = 0;
    if (segs[0] == "crate") {
      if (!anchored_) return std::nullopt;
      base.clear();
      k = 1;
    } else if (segs[0] == "self") {
      k = 1;
    } else {
      while (k < segs.size() && segs[k] == "super") {
        if (base.empty()) return std::nullopt;
        base.pop_back();
        ++k;
      }
      if (k == 0) {
        // A child module of this one (in 2015, of the crate's root), or
        // another crate.
        bool child = false;
        for (const TargetFile& t : files_) {
          const std::vector<std::string>& m = t.module_path;
          if (m.size() == at.size() + 1 && std::equal(at.begin(), at.end(), m.begin()) && m.back() == segs[0])
            child = true;
        }
        if (!child) {
          std::vector<std::string> inline_child = at;
          inline_child.push_back(segs[0]);
          if (module_at(inline_child).empty()) return std::nullopt;
        }
      }
    }
    base.insert(base.end(), segs.begin() + static_cast<std::ptrdiff_t>(k), segs.end());
    return base;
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

  const quillet::cli::DefSite* def_site(const quillet::cli::Crate& crate) {
    auto [it, fresh] = def_sites_.try_emplace(&crate);
    if (fresh && crate.manifest) it->second = quillet::cli::derive_def_site(*crate.manifest);
    return it->second ? &*it->second : nullptr;
  }

  const Options& opt_;
  Sink& sink_;
  // The files of the crate read so far; the target being read, and whether
  // its root is the crate's (so that `crate::` paths can be followed).
  std::map<std::string, std::unique_ptr<CrateFile>> read_;
  std::size_t cached_crate_ = static_cast<std::size_t>(-1);
  std::vector<TargetFile> files_;
  std::set<std::string> visited_;  // visit_key of each file the target reached
  // How deep include!s may still nest, once the crate's limit has been
  // reached and halved; the crate's name for the help.
  std::uint32_t include_limit_ = 128, original_include_limit_ = 128;
  bool include_limit_hit_ = false;
  std::string crate_name_;
  bool anchored_ = false;
  bool file_failed_ = false;  // of the file being expanded
  std::set<const quillet::cli::Crate*> denied_noted_;  // crates told that a lint is denied by default
  // Where each crate's quillet defines the derive, looked up on its first error.
  std::map<const quillet::cli::Crate*, std::optional<quillet::cli::DefSite>> def_sites_;
  std::optional<quillet::cli::SourceLines> source_;  // the index of the file being diagnosed
  std::optional<quillet::TokenStream> file_;         // the file being expanded, as core tokens
  quillet::Arena& run_arena_;                        // where `file_` and the lexed files live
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
    {"--target", "<TRIPLE>"},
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
    } else if (auto v = r.value("--target")) {
      opt.target = *v;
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
    return Tool(options, sink, arena.arena).run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: internal failure: %s\n", e.what());
  } catch (...) {
    std::fputs("error: internal failure\n", stderr);
  }
  return 2;
}

int quillet::cli::expand_main(const std::vector<std::string>& args) noexcept {
  try {
#if defined(_WIN32)
    win32::binary_stdio();
#endif
    auto cmd = parse_args(args);
    if (!cmd) {
      std::fputs(usage_text(cmd.problem()).c_str(), stderr);
      return usage_status;
    }
    if (cmd->help) {
      std::fputs(usage, stdout);
      return 0;
    }
    if (std::optional<Problem> p = target_cfg_for(cmd->options)) {
      std::fprintf(stderr, "error: %s\n", p->message.c_str());
      return p->status;
    }
    std::unique_ptr<Sink> sink = choose_sink(cmd->format, use_color(cmd->color), std::make_unique<JsonSink>());
    return finish(run(cmd->options, *sink), *sink);
  } catch (...) {
    std::fputs("error: internal failure\n", stderr);
    return 2;
  }
}
