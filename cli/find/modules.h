// A crate's module tree as rustc loads it, read off the lexed files: the
// out-of-line modules (`mod name;`, with `#[path]`) and the literal
// `include!`s a file declares at module level, configured by cfg; and what
// each module declares in the value namespace, for name resolution.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "read/cfg.h"
#include "lexer/lex.h"

namespace quillet::cli {

// One step into an inline module (`mod m { … }`) on the way to a
// declaration: the module's name, or its `#[path]`, which for an inline
// module names a directory.
struct InlineStep {
  std::string dir;
  bool from_path = false;
};

struct ModuleRef {
  bool include = false;              // `include!("…")`; otherwise `mod name;`
  std::string name;                  // the module's name
  std::string path;                  // `#[path]`'s value or include!'s literal, unescaped
  bool has_path = false;
  // A `cfg_attr` would have given it a `#[path]` under other cfgs: ones a
  // build script sets, say, which the tool cannot know.
  bool path_uncertain = false;
  std::vector<InlineStep> inline_dirs;  // the inline modules around the declaration, outermost first
  std::vector<std::string> module_path;  // the same, as module names: the declaration's place in the file
  std::uint32_t lo = 0;               // the item, without its attributes: from `pub` or `mod` to `;`
  std::uint32_t hi = 0;               // (lexed token indices, `hi` included: an include!'s group)
};

// The out-of-line modules and includes of `lx`, in source order; none when
// the file's own `#![cfg(…)]` fails. Modules that cfg leaves out are not
// listed, nor are declarations inside function bodies or macro calls.
[[nodiscard]] std::vector<ModuleRef> module_refs(const LexedSource& lx, const CfgSet& cfg);

// The crate's `#![recursion_limit = "N"]` among the inner attributes at the
// top of its root `lx`, or rustc's default, 128: how deep `include!`s nest.
[[nodiscard]] std::uint32_t recursion_limit(const LexedSource& lx);

// What a module makes visible by name in the value namespace: the values it
// declares (`const`, `static`, `fn`, tuple and unit structs), every name of
// its `use` trees (over-counting only makes the tool quieter), and the
// paths of its glob imports.
struct ModuleScope {
  std::vector<std::string> path;          // from the file's top, through inline modules
  std::uint32_t body_begin = 0;           // its items (lexed token indices)
  std::uint32_t body_end = 0;
  std::vector<std::string_view> names;
  std::vector<std::vector<std::string>> globs;  // each as written: `super`, `crate`, `self` or names
};

// The file's module and its inline modules, the file's first.
[[nodiscard]] std::vector<ModuleScope> module_scopes(const LexedSource& lx);

// Which of `scopes` holds the item that starts at token `item` among its
// own items; -1 when the item stands in a function body or a block (or
// elsewhere), whose names the scopes do not list.
[[nodiscard]] int module_of_item(const LexedSource& lx, const std::vector<ModuleScope>& scopes, std::uint32_t item);

}  // namespace quillet::cli
