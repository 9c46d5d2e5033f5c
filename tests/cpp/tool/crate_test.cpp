// quillet-expand's view of a crate: its manifest, its cfg predicates and
// which derive paths of a file are quillet's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "read/cfg.h"
#include "find/crate.h"
#include "read/def_site.h"
#include "read/derives.h"
#include "read/imports.h"
#include "find/manifest.h"
#include "find/modules.h"

namespace quillet::cli {
namespace {

// An empty value unsets the variable on both platforms, so a test can clean up with `set_env(name,
// "")`. The POSIX branch has to ask for this, since `setenv` would leave the variable present with
// an empty value.
void set_env(const char* name, const std::string& value) {
#if defined(_WIN32)
  ::_putenv_s(name, value.c_str());  // an empty value removes it
#else
  if (value.empty()) {
    ::unsetenv(name);
  } else {
    ::setenv(name, value.c_str(), 1);
  }
#endif
}

// Goes through a real file because `read_manifest` takes a path. A failed read is recorded as a
// test failure but still returns an empty Manifest, so the caller's remaining checks run without
// dereferencing a missing result.
Manifest manifest_of(const std::string& toml) {
  // CTest runs the cases in parallel processes: one file each.
  static int count = 0;
  // The process id separates parallel processes; the counter separates calls within one process,
  // such as the four that EditionSpellings makes.
  std::filesystem::path p = std::filesystem::temp_directory_path() /
                            ("quillet-crate-test-" + std::to_string(::getpid()) + "-" + std::to_string(++count) + ".toml");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before `read_manifest` opens it. Binary mode keeps `\n` from turning into `\r\n` on
  // Windows.
  std::ofstream(p, std::ios::binary) << toml;
  auto m = read_manifest(p);
  std::filesystem::remove(p);
  // EXPECT rather than ASSERT: gtest's ASSERT macros return without a value, which does not
  // compile in a function that returns a Manifest.
  EXPECT_TRUE(m) << (m ? "" : m.problem().message);
  return m ? *m : Manifest{};
}

TEST(Manifest, EditionAndRenamedDependencies) {
  Manifest m = manifest_of(R"(
# comment with "quotes" and = signs
[package]
name = "demo"   # trailing comment
edition = "2018"

[dependencies]
mydoc = { package = "quillet", version = "1" }
plain = "1"
other = { package = "not-quillet" }

[dependencies.doc-two]
package = "quillet"

[target.'cfg(unix)'.dev-dependencies]
unix_doc = { version = "1", package = "quillet" }

[features]
default = [
  "std",   # the usual
  "dep:serde",
]
std = ["alloc", "serde?/std"]
alloc = []
)");
  EXPECT_EQ(m.package, "demo");
  EXPECT_EQ(m.edition, 2018);
  // The names come in file order from three forms: an inline table, a table of its own and a
  // target's dev-dependencies. The key `doc-two` turns into `doc_two`, the form Rust code can
  // write. `plain` and `other` stay out because the package decides, not the key.
  EXPECT_EQ(m.quillet_names, (std::vector<std::string>{"mydoc", "doc_two", "unix_doc"}));
  // The array runs over several lines, with a comment inside and a trailing comma, and neither may
  // leave an extra entry. `dep:serde` is kept as written; telling it from a feature is left to
  // `add_features`.
  EXPECT_EQ(m.features["default"], (std::vector<std::string>{"std", "dep:serde"}));

  CfgSet cfg;
  // With the options left at their defaults the walk starts from `default`, which gives `std`,
  // which in turn gives `alloc`.
  add_features(cfg, &m, {});
  EXPECT_TRUE(cfg.has("feature", "std"));
  EXPECT_TRUE(cfg.has("feature", "alloc"));  // through `std`
  // `dep:serde` names an optional dependency and `serde?/std` applies only if that dependency is
  // already on, so neither may switch on a feature called `serde`.
  EXPECT_FALSE(cfg.has("feature", "serde"));
  CfgSet bare;
  // Asks for `alloc` alone, without the default set. Features are followed only in the direction
  // they are declared: `std` brings `alloc`, but `alloc` does not bring `std`.
  add_features(bare, &m, {{"alloc"}, false, true});
  EXPECT_TRUE(bare.has("feature", "alloc"));
  EXPECT_FALSE(bare.has("feature", "std"));
}

TEST(Manifest, EditionSpellings) {
  EXPECT_EQ(manifest_of("[package]\nname = \"a\"\n").edition, 2015);  // Cargo's default
  // The dotted key and the inline table are two TOML spellings of the same value, so both must set
  // the flag. The edition itself is not in this manifest and has to come from the workspace's.
  EXPECT_TRUE(manifest_of("[package]\nname = \"a\"\nedition.workspace = true\n").edition_from_workspace);
  EXPECT_TRUE(manifest_of("[package]\nname = \"a\"\nedition = { workspace = true }\n").edition_from_workspace);
  Manifest ws = manifest_of("[workspace]\nmembers = [\"a\", \"crates/*\"]\n[workspace.package]\nedition = '2021'\n");
  EXPECT_TRUE(ws.is_workspace);
  // The workspace's edition has a field of its own, apart from `edition`, as it is only a value
  // for members to inherit. The member globs on the next line are kept unexpanded, because reading
  // a manifest does not walk folders.
  EXPECT_EQ(ws.workspace_edition, 2021);
  EXPECT_EQ(ws.members, (std::vector<std::string>{"a", "crates/*"}));
}

TEST(Sources, CrateDirectoryAndFileArguments) {
  namespace fs = std::filesystem;
  fs::path root = fs::temp_directory_path() / ("quillet-sources-test-" + std::to_string(::getpid()));
  auto write = [&](const std::string& rel, const std::string& text) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel, std::ios::binary) << text;
  };
  // Only `a` asks to inherit this edition. `b` is a member too but writes none, so it gets 2015
  // and not the workspace's 2018.
  write("Cargo.toml", "[workspace]\nmembers = [\"crates/*\"]\n[workspace.package]\nedition = \"2018\"\n");
  write("crates/a/Cargo.toml", "[package]\nname = \"a\"\nedition.workspace = true\n");
  write("crates/a/src/lib.rs", "");
  write("crates/a/src/m/deep.rs", "");
  write("crates/a/tests/t.rs", "");
  write("crates/a/tests/target/no.rs", "");
  write("crates/a/tests/other/Cargo.toml", "[package]\nname = \"other\"\n");
  write("crates/a/tests/other/src/lib.rs", "");
  write("crates/a/build.rs", "");
  // `tools/x.rs` lies outside the folders cargo searches, so only its `[[bin]]` entry can lead to
  // it. `examples/e.rs` is both a declared binary and an example found by its place, and must
  // still be listed once.
  write("crates/b/Cargo.toml", "[package]\nname = \"b\"\n[[bin]]\nname = \"x\"\npath = \"tools/x.rs\"\n"
                               "[[bin]]\nname = \"e\"\npath = \"examples/e.rs\"\n");
  write("crates/b/tools/x.rs", "");
  write("crates/a/src/bin/tool/main.rs", "");
  // A file beside a binary's `main.rs` is a module of that binary, not a target, so it is absent
  // from the expected list.
  write("crates/a/src/bin/tool/helper.rs", "");
  write("crates/b/examples/e.rs", "");

  // The targets' roots; the files their modules name are read with them.
  Sources all = find_sources({root.string()});
  std::vector<std::string> names;
  for (const SourceFile& f : all.files) {
    names.push_back(fs::relative(f.path, root).generic_string());
    EXPECT_TRUE(f.root) << names.back();
  }
  // The order is part of the check: crate `a` before `b`, and paths sorted within each. The
  // indexes 0 and 4 used below rely on it, 0 being a file of `a` and 4 the first file of `b`.
  EXPECT_EQ(names, (std::vector<std::string>{"crates/a/build.rs", "crates/a/src/bin/tool/main.rs", "crates/a/src/lib.rs",
                                             "crates/a/tests/t.rs", "crates/b/examples/e.rs", "crates/b/tools/x.rs"}));
  // Stops the test here if the count is wrong, since the next lines index into `files`.
  ASSERT_EQ(all.files.size(), 6u);
  // A source file holds an index into `crates`, not the crate itself, so both must come from the
  // same Sources.
  EXPECT_EQ(all.crates[all.files[0].crate].edition, 2018);  // inherited
  EXPECT_EQ(all.crates[all.files[4].crate].edition, 2015);  // none written

  // Naming a file gives that file alone, and not as a root, although the folder walk above listed
  // the same file as one. Its crate is still looked up from its path, so the edition is known.
  Sources one = find_sources({(root / "crates/b/examples/e.rs").string()});
  ASSERT_EQ(one.files.size(), 1u);
  EXPECT_FALSE(one.files[0].root);
  EXPECT_EQ(one.crates[one.files[0].crate].edition, 2015);
  EXPECT_TRUE(find_sources({(root / "crates").string()}).problems.empty());  // the workspace above
  fs::remove_all(root);
}

// The members cargo makes: listed ones (several entries, so that the walk
// adds crates while it reads the list), globbed ones less `exclude`, and
// path dependencies inside the workspace's folder, transitively; hidden
// folders are not walked.
TEST(Sources, WorkspaceMembersAsCargoSeesThem) {
  namespace fs = std::filesystem;
  fs::path base = fs::temp_directory_path() / ("quillet-members-test-" + std::to_string(::getpid()));
  // The workspace sits one level below `base` so that `out` can be its sibling: reachable by a
  // path dependency, yet outside the workspace's folder.
  fs::path root = base / "ws";
  auto write = [&](const fs::path& at, const std::string& rel, const std::string& text) {
    fs::create_directories((at / rel).parent_path());
    std::ofstream(at / rel, std::ios::binary) << text;
  };
  // `deps` is appended straight after the `[dependencies]` header, so it may hold entries of that
  // table or, as for `b`, open a table of its own.
  auto package = [&](const std::string& dir, const std::string& deps) {
    write(root, dir + "/Cargo.toml", "[package]\nname = \"p\"\n[dependencies]\n" + deps);
    write(root, dir + "/src/lib.rs", "");
  };
  // Neither `b` nor `deep/c` is listed here: `a` leads to `b`, and `b` to `deep/c`. The glob
  // matches both `crates/g` and `crates/x`, and `exclude` takes the second away again.
  write(root, "Cargo.toml", "[workspace]\nmembers = [\"a\", \"crates/*\", \"e\"]\nexclude = [\"crates/x\"]\n");
  package("a", "b = { path = \"../b\" }\nout = { path = \"../../out\" }\n");
  package("b", "[dependencies.c]\npath = \"../deep/c\"\n");
  package("deep/c", "");
  package("crates/g", "");
  package("crates/x", "");
  package("e", "");
  write(root, "e/src/.hidden/no.rs", "");
  write(base, "out/Cargo.toml", "[package]\nname = \"out\"\n");
  write(base, "out/src/lib.rs", "");

  Sources all = find_sources({root.string()});
  std::vector<std::string> names;
  for (const SourceFile& f : all.files) names.push_back(fs::relative(f.path, root).generic_string());
  // Path dependencies follow the member that led to them, so `b` and `deep/c` come before
  // `crates/g`; the whole list is therefore not sorted by path.
  EXPECT_EQ(names, (std::vector<std::string>{"a/src/lib.rs", "b/src/lib.rs", "deep/c/src/lib.rs", "crates/g/src/lib.rs",
                                             "e/src/lib.rs"}));
  fs::remove_all(base);
}

// The out-of-line modules and includes of a file as rustc loads them: at
// module level and in inline modules (whose names or `#[path]`s are the
// directories on the way), configured by cfg and cfg_attr; not in function
// bodies, macro calls or macro_rules!, nor in a file whose own cfg fails.
TEST(Modules, DeclarationsAsRustcLoadsThem) {
  CfgSet cfg;
  // The cases use `unix` as the predicate that holds and `windows`, which is never set, as the one
  // that fails.
  cfg.set("unix");
  struct Case {
    const char* source;
    std::vector<std::string> refs;  // name or `include`, `=path`, `@inline/dirs`, `*` for a path from cfg_attr
  } cases[] = {
      {"mod a; pub mod b; pub(crate) mod c; mod d {}", {"a", "b", "c"}},
      {"#[path = \"x/y.rs\"] mod a; #[path = r\"raw.rs\"] mod b;", {"a=x/y.rs", "b=raw.rs"}},
      {"#[cfg(unix)] mod a; #[cfg(windows)] mod b; #[cfg_attr(unix, path = \"u.rs\")] mod c;", {"a", "c=u.rs"}},
      {"#[cfg_attr(windows, path = \"w.rs\")] mod a;", {"a*"}},
      {"mod i { mod a; #[path = \"p\"] mod j { mod b; } } #[cfg(windows)] mod k { mod c; }", {"a@i", "b@i/=p"}},
      {"include!(\"gen.rs\"); include!(concat!(\"a\", \"b\")); mod m { include!(\"in.rs\",); }",
       {"include=gen.rs", "include=in.rs@m"}},
      {"fn f() { mod a; } m! { mod b; } macro_rules! n { () => { mod c; } } impl S { }", {}},
      {"#![cfg(windows)] mod a;", {}},
      {"#![allow(dead_code)] #[doc = \"x\"] mod a; mod r#mod;", {"a", "mod"}},
      {"mod", {}},
      {"mod a", {}},
  };
  for (const Case& c : cases) {
    LexedSource lx = lex(c.source);
    std::vector<std::string> got;
    for (const ModuleRef& r : module_refs(lx, cfg)) {
      // An include has no module name, so the word stands in for it. `include!(concat!("a", "b"))`
      // gives no entry at all, because its argument is not a plain string literal.
      std::string s = r.include ? "include" : r.name;
      if (r.has_path) s += "=" + r.path;
      // Marks a path whose `cfg_attr` did not apply: with `windows` unset, `a` keeps its plain
      // name but gets the star. The `unix` one applies, so its path is certain and the result is
      // `c=u.rs`.
      if (r.path_uncertain) s += "*";
      if (!r.inline_dirs.empty()) {
        s += "@";
        for (std::size_t i = 0; i < r.inline_dirs.size(); ++i) {
          // The `=` tells a folder given by `#[path]` from one named after its module. For `mod i
          // { #[path = "p"] mod j { mod b; } }` the folders are `i` and `p`, which gives `b@i/=p`.
          s += (i ? "/" : "") + std::string(r.inline_dirs[i].from_path ? "=" : "") + r.inline_dirs[i].dir;
        }
      }
      got.push_back(s);
    }
    EXPECT_EQ(got, c.refs) << c.source;
  }
  // The span of a declaration: from its visibility to the `;`, without its attributes.
  LexedSource lx = lex("#[cfg(unix)]\npub(crate) mod a;");
  std::vector<ModuleRef> refs = module_refs(lx, cfg);
  ASSERT_EQ(refs.size(), 1u);
  // Two kinds of offset meet here: `lo` and `hi` of the reference are token indexes, both
  // inclusive, while those of a token are byte offsets with an exclusive end. The attribute and
  // its newline take 13 bytes, so the text runs from 13 to 30.
  EXPECT_EQ(lx.text.substr(lx.tokens[refs[0].lo].lo, lx.tokens[refs[0].hi].hi - lx.tokens[refs[0].lo].lo),
            "pub(crate) mod a;");
  // Deep inline modules cost no stack.
  std::string deep;
  for (int i = 0; i < 20000; ++i) deep += "mod m {";
  deep += "mod leaf;" + std::string(20000, '}');
  lx = lex(deep);
  refs = module_refs(lx, cfg);
  ASSERT_EQ(refs.size(), 1u);
  // Each enclosing module adds one folder, even though all of them have the same name.
  EXPECT_EQ(refs[0].inline_dirs.size(), 20000u);
}

// What each module declares in the value namespace and imports, its globs,
// and which module an item stands in.
TEST(Modules, ScopesAndGlobs) {
  LexedSource lx = lex(
      "const A: u8 = 1; static mut B: u8 = 2; pub fn c() {} struct D(u8); enum E { V }\n"
      "use x::{y as Z, w::*}; use super::*; use ::std::f64::consts::*;\n"
      "extern \"C\" { static F: u8; }\n"
      "fn body() { const HIDDEN: u8 = 0; }\n"
      "mod inner { const G: u8 = 0; use crate::a::b::*; #[doc = \"x\"] struct Item; }\n"
      "#[doc = \"y\"] struct Top;\n"
      "thread_local! { static LOCAL: u8 = 0; } lazy_static::lazy_static! { static ref LAZY: u8 = 0; }");
  std::vector<ModuleScope> scopes = module_scopes(lx);
  // One scope for the file itself, at index 0, and one for `inner`. The function body and the two
  // macro calls make none; what the macros declare goes to the scope around them.
  ASSERT_EQ(scopes.size(), 2u);
  // Sorted so that the comparison does not depend on the order in which the scope keeps its names.
  auto names = [](const ModuleScope& s) {
    std::vector<std::string> out(s.names.begin(), s.names.end());
    std::sort(out.begin(), out.end());
    return out;
  };
  // The set is wider than what the file binds: segments of `use` paths such as `x` and `f64` are
  // in it, and `y as Z` leaves both names. `E` is out, as an enum's name is only a type, while `D`
  // and `Top` are also values.
  EXPECT_EQ(names(scopes[0]), (std::vector<std::string>{"A", "B", "D", "F", "LAZY", "LOCAL", "Top", "Z", "body", "c", "consts", "f64", "std",
                                                        "super", "w", "x", "y"}));
  // A glob is kept as its path without the `*`. Groups are flattened, so `x::{w::*}` gives `x`,
  // `w`, and a leading `::` is dropped.
  EXPECT_EQ(scopes[0].globs, (std::vector<std::vector<std::string>>{{"x", "w"}, {"super"}, {"std", "f64", "consts"}}));
  EXPECT_EQ(scopes[1].path, std::vector<std::string>{"inner"});
  EXPECT_EQ(names(scopes[1]), (std::vector<std::string>{"G", "Item", "a", "b", "crate"}));
  EXPECT_EQ(scopes[1].globs, (std::vector<std::vector<std::string>>{{"crate", "a", "b"}}));
  // Finds the token that starts at the text's first byte and asks which scope holds it. The -2
  // means that no token starts there, which keeps a mistyped search text apart from the -1 for an
  // item in no recorded module.
  auto item = [&](std::string_view text) {
    std::uint32_t at = static_cast<std::uint32_t>(lx.text.find(text));
    for (std::uint32_t i = 0; i < lx.tokens.size(); ++i) {
      if (lx.tokens[i].lo == at) return module_of_item(lx, scopes, i);
    }
    return -2;
  };
  EXPECT_EQ(item("#[doc = \"y\"]"), 0);
  EXPECT_EQ(item("#[doc = \"x\"]"), 1);
  EXPECT_EQ(item("const HIDDEN"), -1);  // in a function body
  // Deep inline modules cost neither stack nor the square of their depth.
  std::string deep;
  for (int i = 0; i < 20000; ++i) deep += "mod m { const C: u8 = 0;";
  deep += "#[doc = \"z\"] struct Deepest;" + std::string(20000, '}');
  LexedSource dl = lex(deep);
  std::vector<ModuleScope> many = module_scopes(dl);
  // Only a lower bound: the exact number of scopes kept for such nesting is left open. The struct
  // at the bottom gets -1 below, the same answer as for an item in a function body.
  EXPECT_GT(many.size(), 100u);
  std::uint32_t last = static_cast<std::uint32_t>(dl.text.find("#[doc"));
  for (std::uint32_t i = 0; i < dl.tokens.size(); ++i) {
    if (dl.tokens[i].lo == last) {
      EXPECT_EQ(module_of_item(dl, many, i), -1);
    }
  }
}

// Where rustc says the derive is defined: the signature under
// `#[proc_macro_derive(Display…)]`, in the quillet the crate depends on by
// path (a renamed one too) or from a registry (the locked version, unpacked
// under $CARGO_HOME); nothing when two registries hold that version.
TEST(DefSite, PathAndRegistryDependencies) {
  namespace fs = std::filesystem;
  fs::path base = fs::temp_directory_path() / ("quillet-def-site-test-" + std::to_string(::getpid()));
  auto write = [&](const std::string& rel, const std::string& text) {
    fs::create_directories((base / rel).parent_path());
    std::ofstream(base / rel, std::ios::binary) << text;
  };
  const std::string lib =
      "//! The derive.\nuse proc_macro::TokenStream;\n\n#[proc_macro_derive(Display, attributes(quillet))]\n"
      "#[doc(hidden)]\npub fn derive_error(input: TokenStream) -> TokenStream {\n    input\n}\n";
  write("q/src/lib.rs", lib);
  write("home/registry/src/index-a/quillet-0.3.1/src/lib.rs", lib);
  write("by_path/Cargo.toml", "[package]\nname = \"a\"\n[dependencies]\ndoc = { package = \"quillet\", path = \"../q\" }\n");
  write("by_registry/Cargo.toml", "[package]\nname = \"b\"\n[dependencies]\nquillet = \"0.3\"\n");
  // The manifest asks only for `0.3`; the lock file settles it as 0.3.1, and that exact version
  // names the folder `quillet-0.3.1` in the registry.
  write("by_registry/Cargo.lock",
        "version = 4\n\n[[package]]\nname = \"b\"\nversion = \"0.1.0\"\ndependencies = [\n \"quillet\",\n]\n\n"
        "[[package]]\nname = \"quillet\"\nversion = \"0.3.1\"\n"
        "source = \"registry+https://github.com/rust-lang/crates.io-index\"\nchecksum = \"00\"\n");
  // Points the registry lookup at the test's own folder, so that crates unpacked in the user's
  // real cargo home cannot change the result.
  set_env("CARGO_HOME", (base / "home").string());
  auto site = [&](const std::string& dir) {
    auto m = read_manifest(base / dir / "Cargo.toml");
    EXPECT_TRUE(m) << (m ? "" : m.problem().message);
    return m ? derive_def_site(*m) : std::nullopt;
  };
  for (auto [dir, file] : {std::pair{"by_path", "q/src/lib.rs"},
                           std::pair{"by_registry", "home/registry/src/index-a/quillet-0.3.1/src/lib.rs"}}) {
    std::optional<DefSite> d = site(dir);
    ASSERT_TRUE(d) << dir;
    // The dependency is written as `../q`, relative to the manifest. The `..` must be folded away,
    // giving `q/src/lib.rs` under `base` and not a path through `by_path`.
    EXPECT_EQ(d->file, (base / file).lexically_normal().string());
    EXPECT_EQ(d->span.line, 6u);
    EXPECT_EQ(d->span.end_line, 6u);
    EXPECT_EQ(d->span.col, 1u);
    // Columns count from 1 and the end is exclusive: the signature is 54 characters long, so it
    // ends at 55.
    EXPECT_EQ(d->span.end_col, 55u);  // the signature, without the body's brace
  }
  // Added only after the loop, because with both copies in place the registry case above would
  // already find nothing.
  write("home/registry/src/index-b/quillet-0.3.1/src/lib.rs", lib);
  EXPECT_FALSE(site("by_registry"));
  // Cleared before the folder is deleted, so that later tests in this process do not look into a
  // missing cargo home.
  set_env("CARGO_HOME", "");
  fs::remove_all(base);
}

TEST(Cfg, Predicates) {
  CfgSet cfg;
  cfg.set("unix");
  cfg.set("feature", "std");
  ASSERT_TRUE(cfg.add_option("mode=\"fast\""));
  EXPECT_FALSE(cfg.add_option("feature=std"));  // rustc wants the quotes
  struct Case {
    const char* pred;
    // No value means that the text is not a predicate that can be judged, which is kept apart from
    // false. `not(unix, windows)` has one argument too many, and `other(unix)` uses an unknown
    // operator.
    std::optional<bool> holds;
  } cases[] = {
      {"unix", true},
      {"windows", false},
      {"feature = \"std\"", true},
      {"feature = \"alloc\"", false},
      {"mode = r\"fast\"", true},
      {"all()", true},
      {"any()", false},
      {"all(unix, feature = \"std\")", true},
      {"any(windows, not(unix), mode = \"fast\")", true},
      {"not(all(unix, any(windows, feature = \"std\")))", false},
      {"true", true},
      {"false", false},
      {"not(unix, windows)", std::nullopt},
      {"unix windows", std::nullopt},
      {"", std::nullopt},
      {"other(unix)", std::nullopt},
  };
  for (const Case& c : cases) {
    LexedSource lx = lex(c.pred);
    // The range covers every token, so leftovers count: `unix windows` starts with a complete
    // predicate but still gives no value.
    EXPECT_EQ(eval_cfg(lx, lexed_range(0, static_cast<std::uint32_t>(lx.tokens.size())), cfg), c.holds) << c.pred;
  }
  // Deep nesting costs no stack.
  std::string deep;
  // The count is even, so the negations cancel out and the result must equal that of `unix`. A
  // single level lost or added would turn it to false.
  for (int i = 0; i < 100000; ++i) deep += "not(";
  deep += "unix" + std::string(100000, ')');
  LexedSource lx = lex(deep);
  EXPECT_EQ(eval_cfg(lx, lexed_range(0, static_cast<std::uint32_t>(lx.tokens.size())), cfg), true);
}

// The derive paths of `source` that count as quillet's.
std::vector<std::string> ours(const std::string& source, std::vector<std::string> crates = {}) {
  LexedSource lx = lex(source);
  std::vector<SkippedMacro> skipped;
  std::vector<std::string> out;
  // `our_derive` combines the file's imports with `crates`, the extra names quillet goes by, into
  // the test that `find_derives` applies to each derive path.
  for (const DeriveSite& s : find_derives(lx, our_derive(lx, crates), host_cfg(), skipped)) out.push_back(s.path);
  return out;
}

TEST(Imports, WhichDisplayIsOurs) {
  // One struct for each way to write the derive: the bare name, an alias and a path through `q`.
  // Each case puts different imports in front and checks which of the three are accepted. With no
  // import, only the bare name is.
  const std::string items = "#[derive(Display)] struct A; #[derive(Shown)] struct B; #[derive(q::Display)] struct C;";
  using V = std::vector<std::string>;
  EXPECT_EQ(ours(items), V{"Display"});
  EXPECT_EQ(ours("use quillet::Display;" + items), V{"Display"});
  // The alias is added to the bare name and does not replace it, since nothing else claims
  // `Display` here. The extra parentheses keep the preprocessor from splitting the argument at the
  // comma inside the braces.
  EXPECT_EQ(ours("use quillet::{self, Display as Shown};" + items), (V{"Display", "Shown"}));
  EXPECT_EQ(ours("use ::quillet::*;" + items), V{"Display"});
  // `q` can come to mean quillet in three ways: a renaming `use`, a renaming `extern crate`, or a
  // name passed in from outside the file. All three must give the same answer.
  EXPECT_EQ(ours("use quillet as q;" + items), (V{"Display", "q::Display"}));
  EXPECT_EQ(ours("extern crate quillet as q;" + items), (V{"Display", "q::Display"}));
  EXPECT_EQ(ours(items, {"q"}), (V{"Display", "q::Display"}));
  // Another crate's `Display` takes the bare name; the trait does not.
  EXPECT_EQ(ours("use derive_more::Display;" + items), V{});
  EXPECT_EQ(ours("use strum::{EnumString, Display};" + items), V{});
  EXPECT_EQ(ours("use std::fmt::{self, Display};" + items), V{"Display"});
  // A glob does not show what it brings in. One from `derive_more` is taken to include `Display`,
  // while the one from `super` in the last case leaves the bare name ours.
  EXPECT_EQ(ours("use derive_more::*;" + items), V{});
  EXPECT_EQ(ours("#[macro_use] extern crate derive_more;" + items), V{});
  EXPECT_EQ(ours("#[macro_use] extern crate log; use quillet::Display;" + items), V{"Display"});
  EXPECT_EQ(ours("use super::*;" + items), V{"Display"});
}

}  // namespace
}  // namespace quillet::cli
