// quillet-expand: shows what `#[derive(Display)]` generates for every item
// of a Rust file that derives it, or what the compiler would report, without
// running the compiler. The same core as the proc macro does the work.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "lexer/source_text.h"
#include "derives.h"
#include "diagnostic.h"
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
    "usage: quillet-expand [OPTIONS] FILE...\n"
    "\n"
    "Expands every #[derive(Display)] of the Rust files (`-` reads standard input)\n"
    "and prints the generated code, or the errors the compiler would report.\n"
    "\n"
    "options:\n"
    "  --check         print only diagnostics, no code\n"
    "  --no-format     do not run the code through rustfmt\n"
    "  --edition YEAR  the edition to lex with: 2015, 2018, 2021 (default), 2024\n"
    "  -h, --help      print this help\n"
    "\n"
    "exit status: 0 when every derive expanded, 1 when one gave an error or\n"
    "panicked, 2 when a file could not be read or lexed.\n";

struct Options {
  bool check = false;
  bool format = true;
  int edition = 2021;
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
                                       const DeriveSite& site, const TokenStream& out) {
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
    if (out[i].span >= lx.tokens.size() && group.span >= lx.tokens.size()) {
      d.notes.push_back("note: this error originates in the derive macro `" + site.path +
                        "` (in Nightly builds, run with -Z macro-backtrace for more info)");
    }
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

class Tool {
 public:
  explicit Tool(Options options) : opt_(std::move(options)), format_(opt_.format && rustfmt_on_path()) {}

  int run() {
    for (const std::string& path : opt_.files) run_file(path);
    return status_;
  }

 private:
  void diagnose(const Diagnostic& d, const Input& in, const quillet::LexedSource& lx) {
    std::string text = quillet::cli::render(d, in.name, lx.text);
    std::fwrite(text.data(), 1, text.size(), stderr);
  }

  void fail(int status) { status_ = status > status_ ? status : status_; }

  void run_file(const std::string& path) {
    Input in;
    std::string problem;
    if (!read_input(path, in, problem)) {
      std::fprintf(stderr, "error: couldn't read `%s`: %s\n\n", path.c_str(), problem.c_str());
      return fail(2);
    }
    quillet::LexedSource lx = quillet::lex(in.text, {opt_.edition});
    if (!lx.errors.empty()) {
      for (const quillet::LexError& e : lx.errors) {
        Diagnostic d;
        d.code = e.code;
        d.message = e.message;
        d.span = e.span;
        diagnose(d, in, lx);
      }
      return fail(2);
    }
    std::string code;
    quillet::LineIndex lines(lx.text);
    for (const DeriveSite& site : quillet::cli::find_derives(lx)) expand(site, in, lx, lines, code);
    if (opt_.check || code.empty()) return;
    if (format_) code = format_code(code, opt_.edition);
    std::fwrite(code.data(), 1, code.size(), stdout);
    std::fflush(stdout);
  }

  void expand(const DeriveSite& site, const Input& in, const quillet::LexedSource& lx, const quillet::LineIndex& lines,
              std::string& code) {
    if (site.kind.empty()) {
      Diagnostic d;
      d.code = "E0774";
      d.message = "`derive` may only be applied to `struct`s, `enum`s and `union`s";
      d.span = site.attr_span;
      diagnose(d, in, lx);
      return fail(1);
    }
    quillet::Expansion e = quillet::derive_error(site.input);
    if (e.panicked) {
      Diagnostic d;
      d.message = "proc-macro derive panicked";
      d.span = site.path_span;
      d.notes.push_back("help: message: " + std::string(e.panic_message));
      diagnose(d, in, lx);
      return fail(1);
    }
    std::vector<Diagnostic> errors = compile_errors(lx, lines, site, e.tokens);
    for (const Diagnostic& d : errors) diagnose(d, in, lx);
    if (!errors.empty()) return fail(1);
    SourceSpan first = lines.span_of(lx, site.item.begin);
    if (!code.empty()) code += "\n";
    code += "// " + in.name + ":" + std::to_string(first.line) + ": " + site.kind + " " + site.name + "\n";
    code += quillet::to_source(e.tokens);
    code += "\n";
  }

  Options opt_;
  bool format_;
  int status_ = 0;
};

// Options, or an exit status when there is nothing to run.
int parse_args(int argc, char** argv, Options& opt) {
  bool only_files = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (only_files || arg == "-" || arg.empty() || arg[0] != '-') {
      opt.files.push_back(arg);
    } else if (arg == "--") {
      only_files = true;
    } else if (arg == "--check") {
      opt.check = true;
    } else if (arg == "--no-format") {
      opt.format = false;
    } else if (arg == "--edition" || arg.rfind("--edition=", 0) == 0) {
      std::string value = arg == "--edition" ? (i + 1 < argc ? argv[++i] : "") : arg.substr(10);
      if (value != "2015" && value != "2018" && value != "2021" && value != "2024") {
        std::fprintf(stderr, "error: unknown edition `%s`\n\n%s", value.c_str(), usage);
        return 2;
      }
      opt.edition = std::stoi(value);
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(usage, stdout);
      return 0;
    } else {
      std::fprintf(stderr, "error: unknown option `%s`\n\n%s", arg.c_str(), usage);
      return 2;
    }
  }
  if (opt.files.empty()) {
    std::fputs(usage, stderr);
    return 2;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  quillet::ToolArena arena;  // the lexed files and their token streams
  try {
    Options opt;
    if (int status = parse_args(argc, argv, opt); status >= 0) return status;
    return Tool(std::move(opt)).run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: internal failure: %s\n", e.what());
    return 2;
  }
}
