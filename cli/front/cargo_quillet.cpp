// `cargo quillet check|expand`: quillet-expand as a cargo subcommand. Cargo
// itself says which packages there are (`cargo metadata`), so that
// `--manifest-path`, `-p` and `--workspace` mean what they mean to cargo; the
// tool then runs on each package, and its statuses become cargo's.
#include "front/cargo_quillet.h"

#if defined(_WIN32)
#include "win32.h"
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "read/cfg.h"
#include "find/crate.h"
#include "lexer/lex.h"
#include "find/manifest.h"
#include "find/json_value.h"
#include "front/options.h"
#include "problem.h"
#include "process.h"
#include "front/quillet_expand.h"
#include "report/sink.h"
#include "front/usage.h"

namespace quillet::cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* main_help =
    "Preview and check quillet's #[derive(Display)] in a crate, without building it\n"
    "\n"
    "Usage: cargo quillet [OPTIONS] <COMMAND>\n"
    "\n"
    "Commands:\n"
    "  check   Report the errors that the crate's derives would give\n"
    "  expand  Print the code that the derives generate\n"
    "  help    Print this message or the help of the given subcommand\n"
    "\n"
    "Options:\n"
    "  -h, --help     Print help\n"
    "  -V, --version  Print version\n"
    "\n"
    "Run `cargo quillet help <COMMAND>` for more detail on a command.\n";

// A printf format: its one `%s` takes the options only `expand` has, and a literal percent sign
// added to this text would have to be doubled.
constexpr const char* common_help =
    "Options:\n"
    "      --message-format <FMT>  Error format: human (default), short or json (rustc's JSON diagnostics)\n"
    "  -q, --quiet                 Do not print cargo log messages\n"
    "      --color <WHEN>          Coloring: auto, always, never\n"
    "      --deny-warnings         Fail on any of the tool's warnings, for CI (also `-D warnings`)\n"
    "  -h, --help                  Print help\n"
    "%s"
    "\n"
    "Package Selection:\n"
    "  -p, --package <SPEC>        Package(s) to work on\n"
    "      --workspace             Work on all packages in the workspace\n"
    "\n"
    "Feature Selection:\n"
    "  -F, --features <FEATURES>   Space or comma separated list of features to activate\n"
    "      --all-features          Activate all available features\n"
    "      --no-default-features   Do not activate the `default` feature\n"
    "\n"
    "Target Selection:\n"
    "      --all-targets           Every target (always: every target's module tree is read)\n"
    "      --target <TRIPLE>       Evaluate cfg for the target triple, as `cargo check --target` builds\n"
    "\n"
    "Manifest Options:\n"
    "      --manifest-path <PATH>  Path to Cargo.toml\n"
    "      --locked                Assert that `Cargo.lock` will remain unchanged\n"
    "      --offline               Run without accessing the network\n"
    "      --frozen                Equivalent to specifying both --locked and --offline\n"
    "\n"
    "The package is the one of the current directory, as for `cargo check`. Each\n"
    "target's module tree, from its root file, is read with its edition, and\n"
    "each #[derive(Display)] goes through the same C++ core as the proc macro; the\n"
    "crate is not built. Diagnostics look like the compiler's.\n"
    "\n"
    "Where the derive is silent but surely not what was meant (a struct with no\n"
    "message gets no impl, a helper attribute that does nothing, a placeholder that\n"
    "names no field, `{r#name}`), the tool warns; a panic over doc attributes is\n"
    "shown at the attribute to blame.\n"
    "\n"
    "Exit status: 0 when every derive expands (warnings or not), 101 when one fails,\n"
    "a warning is given under --deny-warnings, or a file cannot be read or lexed (as\n"
    "`cargo check` fails), 1 for a usage error (an unknown option or subcommand, a\n"
    "missing or invalid value), as cargo's.\n";

constexpr const char* check_intro =
    "Report the errors that the crate's #[derive(Display)]s would give, without building it\n"
    "\n"
    "Usage: cargo quillet check [OPTIONS]\n"
    "\n";

constexpr const char* expand_intro =
    "Print the code that #[derive(Display)] generates, for the crate or for the given\n"
    "files and directories\n"
    "\n"
    "Usage: cargo quillet expand [OPTIONS] [FILE|DIR]...\n"
    "\n";

// Fills the `%s` in common_help, so it keeps that text's columns and ends its own line.
constexpr const char* expand_options = "      --no-format             Do not run the code through rustfmt\n";

// Filled by parse; run_subcommand then works on its own copy, in which cargo_target_cfg settles
// the target and its cfg.
struct Args {
  std::string command;  // "check" or "expand"
  Options tool;         // what each package's run does; its files are chosen per package
  std::optional<std::string> manifest_path;
  std::vector<std::string> packages;
  bool workspace = false;
  MessageFormat message_format = MessageFormat::human;
  bool color = false;  // resolved: flag, then CARGO_TERM_COLOR, then the terminal
  bool quiet = false;
  std::vector<std::string> cargo_flags;  // --offline, --frozen, --locked: for cargo itself
  // Operands of `expand`, as typed. When empty, the selected packages are read from their target
  // roots.
  std::vector<std::string> paths;
};

// `--no-format` is not listed here, because parse adds it once the subcommand turns out to be
// `expand`.
const std::vector<OptionName> cargo_options = {
    {"--message-format", "<FMT>", {"human", "short", "json"}},
    {"--quiet", {}},
    {"--deny-warnings", {}},
    {"--deny", "<LINT>", {"warnings"}},
    {"--color", "<WHEN>", {"auto", "always", "never"}},
    {"--help", {}},
    {"--version", {}},
    {"--package", "<SPEC>"},
    {"--workspace", {}},
    {"--features", "<FEATURES>"},
    {"--all-features", {}},
    {"--no-default-features", {}},
    {"--all-targets", {}},
    {"--target", "<TRIPLE>"},
    {"--manifest-path", "<PATH>"},
    {"--locked", {}},
    {"--offline", {}},
    {"--frozen", {}},
};

std::string command_usage(const std::string& command) {
  if (command.empty()) return "cargo quillet [OPTIONS] <COMMAND>";
  if (command == "expand") return "cargo quillet expand [OPTIONS] [FILE|DIR]...";
  return "cargo quillet " + command + " [OPTIONS]";
}

void print_help(const std::string& command) {
  if (command == "check") {
    std::fputs(check_intro, stdout);
    std::printf(common_help, "");
  } else if (command == "expand") {
    std::fputs(expand_intro, stdout);
    std::printf(common_help, expand_options);
  } else {
    std::fputs(main_help, stdout);
  }
}

// What `run` should do once the arguments are read.
enum class Action { run, help, version };

UsageError unrecognized_subcommand(const std::string& name) {
  UsageError e{"unrecognized subcommand '" + name + "'", {}, command_usage("")};
  if (auto similar = most_similar(name, {"check", "expand", "help"})) {
    e.tip = "a similar subcommand exists: '" + std::string(*similar) + "'";
  }
  return e;
}

bool known_command(const std::string& name) { return name == "check" || name == "expand"; }

// Most mistakes are noted in the reader and returned after the loop, but an unknown subcommand
// returns at once. `color` stays empty unless `--color` was given, which is how the environment
// gets its turn afterwards.
Fallible<Action, UsageError> parse(const std::vector<std::string>& args, Args& out) {
  Action action = Action::run;
  std::optional<ColorChoice> color;
  ArgReader r(args, "cargo quillet", command_usage(""), cargo_options);
  while (r.next()) {
    const std::string& a = r.arg();
    if (r.operand()) {
      if (out.command.empty()) {
        if (a == "help") {
          // `help` takes the next argument as its topic and returns without reading the rest. With
          // no topic the command stays empty, which print_help answers with the general help.
          std::string topic = r.next() ? r.arg() : "";
          if (!topic.empty() && !known_command(topic)) return unrecognized_subcommand(topic);
          out.command = topic;
          return Action::help;
        }
        if (!known_command(a)) return unrecognized_subcommand(a);
        out.command = a;
        // From here on errors show the subcommand's own usage line instead of the general one.
        r.set_usage("cargo quillet " + a, command_usage(a));
        if (a == "expand") r.add_option({"--no-format", {}});
      } else if (out.command == "expand") {
        out.paths.push_back(a);
      } else {
        r.unexpected();
      }
    } else if (r.flag("--help", "-h")) {
      action = Action::help;
    } else if (r.flag("--version", "-V")) {
      // `--help` sets the action unconditionally and this only replaces `run`, so help wins over
      // version in either order.
      if (action == Action::run) action = Action::version;
    } else if (r.flag("--quiet", "-q")) {
      out.quiet = true;
    } else if (r.flag("--deny-warnings")) {
      out.tool.deny_warnings = true;
    } else if (auto v = r.value("--deny", "-D")) {
      if (*v == "warnings") out.tool.deny_warnings = true;
      else r.invalid_value("--deny", *v);
    } else if (r.flag("--offline") || r.flag("--frozen") || r.flag("--locked")) {
      // Handed on as typed to `cargo metadata`.
      out.cargo_flags.push_back(a);
    } else if (r.flag("--all-targets")) {
      // Every target is read anyway; accepted as editors pass it to `cargo check`.
    } else if (r.flag("--workspace") || r.flag("--all")) {
      out.workspace = true;
    } else if (r.flag("--all-features")) {
      out.tool.features.all = true;
    } else if (r.flag("--no-default-features")) {
      out.tool.features.no_default = true;
    } else if (r.flag("--no-format") && out.command == "expand") {
      // Needs the subcommand to have been read already: in `cargo quillet --no-format expand` the
      // command is still empty at this point, so this branch is not taken.
      out.tool.format = false;
    } else if (auto v = r.value("--target")) {
      out.tool.target = *v;
    } else if (auto v = r.value("--manifest-path")) {
      out.manifest_path = *v;
    } else if (auto v = r.value("--package", "-p")) {
      out.packages.push_back(*v);
    } else if (auto v = r.value("--features", "-F")) {
      add_feature_list(*v, out.tool.features.features);
    } else if (auto v = r.value("--message-format")) {
      if (auto f = message_format(*v)) out.message_format = *f;
      else r.invalid_value("--message-format", *v);
    } else if (auto v = r.value("--color")) {
      if (auto c = color_choice(*v)) color = *c;
      else r.invalid_value("--color", *v);
    } else if (!r.error()) {
      // Reached only while no error is noted, so that one already recorded is not replaced by a
      // vaguer one.
      r.unexpected();
    }
  }
  // Comes before the action is returned, so a bad option is reported even when `--help` was given
  // as well.
  if (r.error()) return *r.error();
  out.tool.check = out.command == "check";
  // As cargo decides: `--color`, then `CARGO_TERM_COLOR`, then the terminal.
  if (!color) {
    const char* env = std::getenv("CARGO_TERM_COLOR");
    // An empty CARGO_TERM_COLOR counts as unset. The variable is not read at all when `--color`
    // was given, so a bad value in it then does no harm.
    std::string when = env && *env ? env : "auto";
    color = color_choice(when);
    if (!color) {
      return UsageError{"invalid value '" + when + "' for CARGO_TERM_COLOR\n  [possible values: auto, always, never]",
                        {}, {}};
    }
  }
  out.color = use_color(*color);
  // Without a subcommand the general help is printed, and cargo_main returns 0 for it.
  if (action == Action::run && out.command.empty()) action = Action::help;
  return action;
}

struct Package {
  std::string id;  // cargo's package id
  std::string name;
  std::string version;
  // As text, for instance "2021"; run_tool turns it into a number.
  std::string edition;
  // Passed through `normal`, as is the path from current_manifest, so that select_packages can
  // compare the two with ==.
  fs::path manifest;
  fs::path dir;
  // Filled in step with `targets`: one root for each target, in the same order, whether or not the
  // file exists.
  std::vector<fs::path> target_roots;  // the targets' root files
  std::vector<Json> targets;           // as cargo describes them
  std::vector<std::string> features;   // the [features] table's names
};

struct Workspace {
  fs::path root;
  std::vector<Package> members;
  std::vector<std::size_t> default_members;  // indices into `members`
};

// A missing key and a value that is no string both give an empty string, so callers can pass the
// result of `get` unchecked.
std::string text_of(const Json* v) { return v && v->is_string() ? v->text : std::string(); }

// Brings paths to one spelling, with symbolic links resolved in the part that exists, so that they
// can be compared and made relative to each other. If the file system gives an error, only `.` and
// `..` are worked out, from the text alone.
fs::path normal(const fs::path& p) {
  std::error_code ec;
  fs::path n = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : n;
}

// The workspace as cargo describes it, or why not: when cargo itself
// failed, it has said why and the problem carries only its status.
Fallible<Workspace> load_workspace(const Args& args) {
  // Cargo sets CARGO for the subcommands it runs, so the same cargo is asked again; run directly,
  // the one on the PATH is used.
  const char* cargo = std::getenv("CARGO");
  // The colour choice is already settled and is passed on, so that cargo's own error messages
  // follow it too.
  std::vector<std::string> argv{cargo && *cargo ? cargo : "cargo", "metadata", "--format-version", "1", "--no-deps",
                                "--color", args.color ? "always" : "never"};
  if (args.manifest_path) {
    argv.push_back("--manifest-path");
    argv.push_back(*args.manifest_path);
  }
  argv.insert(argv.end(), args.cargo_flags.begin(), args.cargo_flags.end());
  auto result = capture(argv);
  if (!result) return Problem{"could not run `" + argv[0] + "`: " + std::strerror(errno), 101};
  // The empty message makes `report` print nothing and just return cargo's status.
  if (result->first != 0) return Problem{{}, result->first};
  std::optional<Json> meta = parse_json(result->second);
  const Json* packages = meta ? meta->get("packages") : nullptr;
  // `packages` is null whenever the output did not parse, so `meta` is dereferenced only when it
  // holds a value.
  if (!packages || !meta->get("workspace_root")) {
    return Problem{"`cargo metadata` printed no workspace this version of cargo-quillet can read", 101};
  }
  Workspace ws;
  ws.root = normal(text_of(meta->get("workspace_root")));
  // Kept in step with ws.members: a position here is an index there.
  std::vector<std::string> ids;
  for (const Json& p : packages->items) {
    Package pkg;
    pkg.name = text_of(p.get("name"));
    pkg.version = text_of(p.get("version"));
    pkg.edition = text_of(p.get("edition"));
    pkg.manifest = normal(text_of(p.get("manifest_path")));
    pkg.dir = pkg.manifest.parent_path();
    if (const Json* targets = p.get("targets")) {
      for (const Json& t : targets->items) pkg.target_roots.push_back(normal(text_of(t.get("src_path"))));
      pkg.targets = targets->items;
    }
    if (const Json* features = p.get("features")) {
      // Only the keys are kept; what each feature turns on is not needed to check that it exists.
      for (const auto& [name, _] : features->members) pkg.features.push_back(name);
    }
    pkg.id = text_of(p.get("id"));
    // Must come before the move on the next line, which takes pkg.id away.
    ids.push_back(pkg.id);
    ws.members.push_back(std::move(pkg));
  }
  // Without `--no-deps` cargo would list dependencies too; members only.
  auto index_of = [&](const std::string& id) -> std::optional<std::size_t> {
    auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end()) return std::nullopt;
    return static_cast<std::size_t>(it - ids.begin());
  };
  const Json* defaults = meta->get("workspace_default_members");
  // A cargo that prints no default members gets all workspace members in their place.
  if (!defaults) defaults = meta->get("workspace_members");
  if (defaults) {
    for (const Json& id : defaults->items) {
      // An id with no package in the list is passed over.
      if (auto i = index_of(text_of(&id))) ws.default_members.push_back(*i);
    }
  }
  return ws;
}

// The manifest cargo would use: `--manifest-path`, or the nearest
// Cargo.toml from the current directory up.
std::optional<fs::path> current_manifest(const Args& args) {
  // Taken as given, without checking that the file exists; load_workspace has already handed the
  // same path to cargo.
  if (args.manifest_path) return normal(fs::absolute(*args.manifest_path));
  std::error_code ec;
  for (fs::path dir = fs::current_path(ec); !ec && !dir.empty(); dir = dir.parent_path()) {
    if (fs::is_regular_file(dir / "Cargo.toml", ec)) return normal(dir / "Cargo.toml");
    if (dir == dir.root_path()) break;
  }
  return std::nullopt;
}

// The packages to work on, as `cargo check` chooses them; none when the
// paths given say which.
Fallible<std::vector<const Package*>> select_packages(const Args& args, const Workspace& ws) {
  // The pointers go into ws.members, so that vector must not grow or move while they are in use.
  // `--workspace` comes before `-p`, and `-p` before the current directory's package.
  std::vector<const Package*> chosen;
  if (args.workspace) {
    for (const Package& p : ws.members) chosen.push_back(&p);
    return chosen;
  }
  if (!args.packages.empty()) {
    std::vector<std::string> missing;
    for (const std::string& spec : args.packages) {
      std::string name = spec.substr(0, spec.find('@'));
      std::string version = spec.find('@') == std::string::npos ? "" : spec.substr(spec.find('@') + 1);
      auto it = std::find_if(ws.members.begin(), ws.members.end(), [&](const Package& p) {
        return p.name == name && (version.empty() || p.version == version);
      });
      if (it == ws.members.end()) {
        // Collected rather than returned at once, so that one message names every spec that was
        // not found.
        missing.push_back(spec);
      } else if (std::find(chosen.begin(), chosen.end(), &*it) == chosen.end()) {
        // Reached only for a package not chosen yet, so repeating a `-p` does not run it twice.
        chosen.push_back(&*it);
      }
    }
    if (!missing.empty()) {
      std::string list;
      for (const std::string& m : missing) list += (list.empty() ? "`" : ", `") + m + "`";
      return Problem{"package(s) " + list + " not found in workspace `" + ws.root.string() + "`", 101};
    }
    return chosen;
  }
  std::optional<fs::path> manifest = current_manifest(args);
  for (const Package& p : ws.members) {
    // When the manifest is a member's own, that package alone is the answer, whatever the default
    // members are.
    if (manifest && p.manifest == *manifest) return std::vector<const Package*>{&p};
  }
  // A virtual manifest: its default members, as `cargo check` takes them.
  for (std::size_t i : ws.default_members) chosen.push_back(&ws.members[i]);
  return chosen;
}

// The first feature asked for that `p` does not have, as cargo refuses it;
// a dependency's feature (`dep/feature`) is the dependency's to check.
std::optional<Problem> unknown_feature(const Args& args, const Package& p) {
  for (const std::string& word : args.tool.features.features) {
    // Any word with a slash passes: `serde/derive` is accepted here even if `p` has no such
    // dependency.
    bool known = word.find('/') != std::string::npos ||
                 std::find(p.features.begin(), p.features.end(), word) != p.features.end();
    if (!known) {
      return Problem{"package `" + p.name + " v" + p.version + " (" + p.dir.string() +
                         ")` does not have the feature `" + word + "`",
                     101};
    }
  }
  return std::nullopt;
}

// Every .rs file under `dir`, sorted, as crate mode walks a package.
void rust_files_of(const fs::path& dir, std::set<fs::path>& out) {
  std::vector<fs::path> found;
  quillet::cli::rust_files(dir, {}, found);
  // The set drops duplicates, so a file reached through two of the given paths is read once.
  out.insert(found.begin(), found.end());
}

// The roots of the package's targets as cargo lists them; the tool reads
// the files their modules name, as rustc does.
std::set<fs::path> package_roots(const Package& p) {
  std::set<fs::path> files;
  std::error_code ec;
  for (const fs::path& root : p.target_roots) {
    // A root that is not a regular file is left out without a message, and two targets with the
    // same root file give one entry.
    if (fs::is_regular_file(root, ec)) files.insert(root);
  }
  return files;
}

// How a path is shown: relative to the workspace root, as cargo runs rustc
// there; absolute when outside it.
std::string shown(const fs::path& p, const fs::path& root) {
  // run_subcommand empties the root when it cannot change to that directory; names relative to it
  // would then not open, so full paths are used.
  if (root.empty()) return p.string();
  fs::path rel = p.lexically_relative(root);
  if (rel.empty() || *rel.begin() == "..") return p.string();
  return rel.string();
}

void status_line(bool color, const char* verb, const std::string& rest) {
  if (color) {
    // The verb is right-aligned in twelve columns, as cargo aligns its own. This and the two
    // functions below write to stderr, which leaves stdout to the generated code and the JSON.
    std::fprintf(stderr, "\x1b[1m\x1b[92m%12s\x1b[0m %s\n", verb, rest.c_str());
  } else {
    std::fprintf(stderr, "%12s %s\n", verb, rest.c_str());
  }
}

void error_line(bool color, const std::string& message) {
  if (color) {
    std::fprintf(stderr, "\x1b[1m\x1b[91merror\x1b[0m\x1b[1m:\x1b[0m %s\n", message.c_str());
  } else {
    std::fprintf(stderr, "error: %s\n", message.c_str());
  }
}

void warning_line(bool color, const std::string& message) {
  if (color) {
    std::fprintf(stderr, "\x1b[1m\x1b[93mwarning\x1b[0m\x1b[1m:\x1b[0m %s\n", message.c_str());
  } else {
    std::fprintf(stderr, "warning: %s\n", message.c_str());
  }
}

// The tool's JSON diagnostics in cargo's envelope, so that what reads
// `cargo check --message-format=json` reads these.
class CargoJsonSink : public JsonSink {
 public:
  // Keeps references only, so the package and the workspace must outlive the sink.
  CargoJsonSink(const Package& package, const Workspace& ws) : package_(package), ws_(ws) {}

 protected:
  void line(std::string_view json, std::string_view file) override {
    const Json* target = target_of(file);
    // `json` is finished JSON and goes in unquoted, while the id and the path are escaped by
    // json_string. The view is copied to a string because `%s` needs a terminating null.
    std::printf("{\"reason\":\"compiler-message\",\"package_id\":%s,\"manifest_path\":%s,\"target\":%s,\"message\":%s}\n",
                json_string(package_.id).c_str(), json_string(package_.manifest.string()).c_str(),
                target ? write_json(*target).c_str() : "null", std::string(json).c_str());
  }

 private:
  // The target a diagnostic is in: the one whose root file's directory is
  // the nearest above the file of its primary span.
  const Json* target_of(std::string_view shown_file) const {
    fs::path file;
    // Undoes `shown`: a relative name is joined to the root again, and an absolute one replaces
    // the root when joined.
    if (!shown_file.empty()) file = normal(ws_.root / shown_file);
    // The first target stands in when the diagnostic names no file or when no target's directory
    // holds it.
    const Json* best = package_.targets.empty() ? nullptr : &package_.targets.front();
    std::size_t best_len = 0;
    for (const Json& t : package_.targets) {
      fs::path dir = normal(text_of(t.get("src_path"))).parent_path();
      fs::path rel = file.lexically_relative(dir);
      // The longest directory wins: a file in src/bin goes to a target rooted there rather than to
      // src/lib.rs. On a tie, as with src/lib.rs and src/main.rs, the one listed first stays,
      // since the test is strict.
      if (!rel.empty() && *rel.begin() != ".." && dir.string().size() > best_len) {
        best = &t;
        best_len = dir.string().size();
      }
    }
    return best;
  }

  const Package& package_;
  const Workspace& ws_;
};

class Subcommand {
 public:
  Subcommand(const Args& args, const Workspace& ws) : args_(args), ws_(ws) {}

  // The tool on `files` with the edition and options of `package`.
  int run_tool(const Package& package, const std::set<fs::path>& files, bool roots = false) {
    // A copy, because the edition and the files differ for each package while the rest is shared.
    Options tool = args_.tool;
    tool.roots = roots;
    tool.edition = std::atoi(package.edition.c_str());
    for (const fs::path& f : files) tool.files.push_back(shown(f, ws_.root));
    int status = 0;
    std::size_t warnings = 0;
    // With no files the tool is not run: the status stays 0 and no summary line follows.
    if (!files.empty()) {
      // A new sink for each package, so that its warning count is this package's alone.
      std::unique_ptr<Sink> sink =
          choose_sink(args_.message_format, args_.color, std::make_unique<CargoJsonSink>(package, ws_));
      status = run(tool, *sink);
      warnings = sink->warnings;
    }
    // The summary below goes to stderr, so stdout is flushed first to keep the two in order when
    // both go to the same place.
    std::fflush(stdout);
    // Counted as cargo counts a crate's warnings.
    std::string count = std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings");
    // A failed package gets one line that carries its warnings too, as in "; 2 warnings emitted";
    // the separate warning line is for packages that pass.
    if (status != 0) {
      error_line(args_.color, "could not " + args_.command + " `" + package.name + "` due to the errors above" +
                                  (warnings ? "; " + count + " emitted" : ""));
    } else if (warnings) {
      warning_line(args_.color, "`" + package.name + "` generated " + count);
    }
    return status;
  }

  void announce(const Package& p) {
    // `--quiet` drops only this line; the summaries of run_tool are still printed.
    if (!args_.quiet) {
      status_line(args_.color, args_.command == "check" ? "Checking" : "Expanding",
                  p.name + " v" + p.version + " (" + p.dir.string() + ")");
    }
  }

 private:
  const Args& args_;
  const Workspace& ws_;
};

// A problem of the subcommand's own, as cargo reports its own; cargo has
// reported those without a message.
int report(const Args& args, const Problem& p) {
  if (!p.message.empty()) error_line(args.color, p.message);
  // A problem that carries status 0 still ends in 101, so a failure does not leave as a success.
  return p.status != 0 ? p.status : 101;
}

// The package a file belongs to: the deepest member directory holding it.
const Package* owner(const Workspace& ws, const fs::path& file) {
  const Package* best = nullptr;
  for (const Package& p : ws.members) {
    fs::path rel = file.lexically_relative(p.dir);
    // For the member's own directory the relative path is ".", which counts as inside.
    bool inside = !rel.empty() && *rel.begin() != "..";
    // Comparing lengths is enough to find the deepest directory, since all the candidates are
    // ancestors of the same file. With no candidate the result is null, and the caller chooses a
    // package itself.
    if (inside && (!best || p.dir.string().size() > best->dir.string().size())) best = &p;
  }
  return best;
}

// Treats an empty variable as unset, which cargo_rustflags deliberately does not do for the first
// two it reads.
const char* env_of(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

// Flags as one string holds them, split at whitespace.
std::vector<std::string> split_flags(std::string_view text) {
  std::vector<std::string> flags;
  std::string word;
  // The added space ends the last word, so no extra step is needed after the loop. Quotes have no
  // meaning here: a flag with a space in it comes out as two.
  for (char c : std::string(text) + " ") {
    if (c == ' ' || c == '\t' || c == '\n') {
      if (!word.empty()) flags.push_back(std::move(word));
      // Needed after the move too, which leaves the string in an unspecified state.
      word.clear();
    } else {
      word += c;
    }
  }
  return flags;
}

// `cfg(…)` as written in a `[target.'cfg(…)']` key, against `cfg`.
bool config_cfg_holds(const std::string& key, const CfgSet& cfg) {
  LexedSource lx = lex(key, {2021});
  if (!lx.errors.empty() || lx.tokens.size() < 2 || !lx.is_ident(0, "cfg") || !lx.tokens[1].is_group('(')) return false;
  // The parenthesis must be the last thing in the key, so `cfg(unix) x` does not hold.
  if (lx.next_tree(1) != lx.tokens.size()) return false;
  // Token 0 is `cfg` and token 1 the parenthesis, so the condition is the `len` tokens from 2 on.
  // One that cannot be evaluated counts as not holding.
  std::optional<bool> holds = eval_cfg(lx, quillet::lexed_range(2, 2 + lx.tokens[1].len), cfg);
  return holds && *holds;
}

// The target's host triple, as rustc names it.
std::string host_triple(const std::string& rustc) {
  auto out = capture({rustc, "-vV"}, true);
  if (!out || out->first != 0) return {};
  // The leading newline ties the match to the start of a line. The seven added below is the length
  // of the whole search text, newline and space included.
  std::size_t at = out->second.find("\nhost: ");
  if (at == std::string::npos) return {};
  std::size_t end = out->second.find('\n', at + 7);
  return out->second.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7);
}

// The flags cargo hands rustc for `target` (and so to its `--print cfg`),
// in cargo's order of precedence: CARGO_ENCODED_RUSTFLAGS, RUSTFLAGS, the
// target's own (CARGO_TARGET_<TRIPLE>_RUSTFLAGS, `[target.<triple>]` and
// each `[target.'cfg(…)']` that holds), then CARGO_BUILD_RUSTFLAGS and
// `build.rustflags`. They may set cfgs and target features.
std::vector<std::string> cargo_rustflags(const CargoConfig& config, const std::string& rustc, const std::string& target) {
  // std::getenv and not env_of: a variable that is set but empty gives no flags and still hides
  // every later source. The same goes for RUSTFLAGS below.
  if (const char* encoded = std::getenv("CARGO_ENCODED_RUSTFLAGS")) {
    std::vector<std::string> flags;
    std::string_view rest = encoded;
    while (!rest.empty()) {
      // Flags are separated by the byte 0x1f, so a flag may itself contain spaces, unlike in
      // RUSTFLAGS.
      std::size_t sep = rest.find('\x1f');
      flags.emplace_back(rest.substr(0, sep));
      rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 1);
    }
    return flags;
  }
  if (const char* plain = std::getenv("RUSTFLAGS")) return split_flags(plain);
  std::string triple = target;
  std::string env_name;
  std::vector<std::string> flags;
  bool any = false;
  if (triple.empty() && !config.target_rustflags.empty()) triple = host_triple(rustc);
  if (!triple.empty()) {
    env_name = "CARGO_TARGET_";
    // x86_64-unknown-linux-gnu gives CARGO_TARGET_X86_64_UNKNOWN_LINUX_GNU_RUSTFLAGS. The cast to
    // unsigned char is there because std::toupper is undefined for negative values.
    for (char c : triple) env_name += c == '-' || c == '.' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    env_name += "_RUSTFLAGS";
    if (const char* t = env_of(env_name.c_str())) {
      flags = split_flags(t);
      any = true;
    }
  }
  std::optional<CfgSet> bare;  // the target's cfg without flags, for the `cfg(…)` keys
  for (const auto& [key, more] : config.target_rustflags) {
    bool applies = key == triple;
    if (!applies && key.rfind("cfg(", 0) == 0) {
      // rustc is asked at most once, and only when a `cfg(…)` key is met. The query has no flags,
      // as those are what is being worked out; if it fails, the keys are tested against an empty
      // set.
      if (!bare) {
        Fallible<CfgSet> asked = rustc_cfg({rustc, target, {}}, true);
        bare = asked ? *asked : CfgSet();
      }
      applies = config_cfg_holds(key, *bare);
    }
    if (!applies) continue;
    // Several keys can apply at once. Their flags are joined in the order of the configuration,
    // after those from the environment.
    flags.insert(flags.end(), more.begin(), more.end());
    any = true;
  }
  // Tests `any` and not whether `flags` is empty: a key that applies with an empty list still
  // hides the build-wide settings below.
  if (any) return flags;
  if (const char* b = env_of("CARGO_BUILD_RUSTFLAGS")) return split_flags(b);
  return config.build_rustflags.value_or(std::vector<std::string>{});
}

// The cfg of the target cargo builds (`--target`, else CARGO_BUILD_TARGET,
// else `build.target`, else the host), as the rustc cargo runs (RUSTC, else
// CARGO_BUILD_RUSTC, else `build.rustc`) prints it with cargo's flags.
std::optional<Problem> cargo_target_cfg(Options& tool) {
  std::error_code ec;
  // Depends on the current directory, so this has to run before run_subcommand changes to the
  // workspace root.
  CargoConfig config = cargo_config(fs::current_path(ec));
  if (tool.target.empty()) {
    if (const char* env = env_of("CARGO_BUILD_TARGET")) tool.target = env;
    else if (config.target) tool.target = *config.target;
  }
  std::string rustc = env_of("RUSTC")               ? env_of("RUSTC")
                      : env_of("CARGO_BUILD_RUSTC") ? env_of("CARGO_BUILD_RUSTC")
                                                    : config.rustc.value_or("rustc");
  // Built only once tool.target is settled, because both the flags and the query depend on it.
  RustcQuery query{rustc, tool.target, cargo_rustflags(config, rustc, tool.target)};
  Fallible<CfgSet> asked = rustc_cfg(query);
  if (!asked) return Problem{"failed to run `rustc` to learn about target-specific information", 101};
  // Stored in the shared options, so rustc is asked for this once and not for each package.
  tool.target_cfg = std::move(*asked);
  return std::nullopt;
}

int run_subcommand(Args args) {
  // Paths given by the user are relative to where they ran the command.
  std::vector<fs::path> paths;
  // Made absolute now, as the working directory changes further down.
  for (const std::string& p : args.paths) paths.push_back(normal(fs::absolute(p)));

  Fallible<Workspace> ws = load_workspace(args);
  if (!ws) return report(args, ws.problem());
  if (std::optional<Problem> problem = cargo_target_cfg(args.tool)) return report(args, *problem);
  // `cargo metadata --no-deps` resolves nothing, so says nothing of a cycle.
  std::vector<fs::path> manifests;
  for (const Package& p : ws->members) manifests.push_back(p.manifest);
  // Checked here because a cycle would otherwise go unnoticed, and before any package is
  // announced.
  if (std::optional<std::string> cycle = path_dependency_cycle(manifests)) return report(args, Problem{*cycle, 101});
  Fallible<std::vector<const Package*>> selected = select_packages(args, *ws);
  if (!selected) return report(args, selected.problem());
  const std::vector<const Package*>& packages = *selected;
  // There is nothing to work on, which ends in failure and not in a silent success.
  if (packages.empty() && paths.empty()) return 101;
  // File names as cargo shows rustc's: relative to the workspace root.
  std::error_code ec;
  // `shown` hands the tool names relative to the root, and they open the right files only from
  // there.
  fs::current_path(ws->root, ec);
  if (ec) ws->root.clear();

  for (const Package* p : packages) {
    // Every package is checked before the tool runs on the first, so no output appears when a
    // later one lacks the feature.
    if (std::optional<Problem> problem = unknown_feature(args, *p)) return report(args, *problem);
  }

  Subcommand sub(args, *ws);
  int worst = 0;
  if (paths.empty()) {
    for (const Package* p : packages) {
      sub.announce(*p);
      // A failure does not stop the loop: the remaining packages still run, and the highest status
      // is kept. The last argument tells the tool that these files are target roots.
      worst = std::max(worst, sub.run_tool(*p, package_roots(*p), true));
    }
  } else {
    // Files of several packages each get their own package's edition.
    std::vector<std::pair<const Package*, std::set<fs::path>>> groups;
    for (const fs::path& path : paths) {
      const Package* p = owner(*ws, path);
      // A path outside every member borrows the edition of the first selected package or, when
      // none is selected, of the first member.
      if (!p) p = packages.empty() ? &ws->members.front() : packages.front();
      auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& e) { return e.first == p; });
      // The iterator is taken from insert because growing the vector may invalidate the old one.
      // Groups stay in the order in which the paths first name them.
      if (g == groups.end()) g = groups.insert(groups.end(), {p, {}});
      std::set<fs::path> found;
      rust_files_of(path, found);
      if (found.empty() && !fs::exists(path, ec)) found.insert(path);  // the tool reports it
      g->second.insert(found.begin(), found.end());
    }
    for (const auto& [p, files] : groups) {
      sub.announce(*p);
      worst = std::max(worst, sub.run_tool(*p, files));
    }
  }
  if (args.message_format == MessageFormat::json) {
    // Printed once after all packages, as cargo closes its own stream. The early returns above end
    // without it.
    std::printf("{\"reason\":\"build-finished\",\"success\":%s}\n", worst == 0 ? "true" : "false");
  }
  // Whatever status the tool gave, a failure leaves as 101.
  return worst == 0 ? 0 : 101;
}

int cargo_main(const std::vector<std::string>& argv, const char* version) {
  // Drops the program's name; the test for an empty argv keeps the start from passing the end.
  std::vector<std::string> args(argv.begin() + (argv.empty() ? 0 : 1), argv.end());
  // Cargo runs `cargo-quillet quillet …`; run directly, the name is absent.
  if (!args.empty() && args.front() == "quillet") args.erase(args.begin());
  Args parsed;
  Fallible<Action, UsageError> action = parse(args, parsed);
  if (!action) {
    std::fputs(usage_text(action.problem()).c_str(), stderr);
    // Usage errors alone end in 1; the other failures here give 101.
    return 1;
  }
  switch (*action) {
    case Action::help:
      // The command may be empty, or set by `check --help` as well as by `help check`, so both
      // forms print the same text.
      print_help(parsed.command);
      return 0;
    case Action::version:
      // A null version is printed as empty text, since passing null to `%s` is undefined.
      std::printf("cargo-quillet %s\n", version ? version : "");
      return 0;
    case Action::run:
      break;
  }
  return run_subcommand(parsed);
}

}  // namespace
}  // namespace quillet::cli

// An exception that left this noexcept function would end the process through std::terminate, so
// both handlers print a message and fall through to the 101 at the end.
int quillet_cargo_main(int argc, const char* const* argv, const char* version) noexcept {
  try {
#if defined(_WIN32)
    quillet::cli::win32::binary_stdio();
#endif
    std::vector<std::string> args;
    // A null entry becomes an empty argument, as a std::string cannot be built from a null
    // pointer.
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    return quillet::cli::cargo_main(args, version);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: internal failure: %s\n", e.what());
  } catch (...) {
    std::fputs("error: internal failure\n", stderr);
  }
  return 101;
}
