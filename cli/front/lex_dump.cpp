// quillet-lex-dump FILE: prints the token trees our lexer makes of FILE in
// the format of the test-only `token-dump` proc macro, so that the two can
// be compared line for line. Only the trees inside each macro call
// `token_dump::dump! { … }` are printed (what the compiler hands that macro),
// or with `--all`, every tree of the file. With `--derive=NAME`, it also
// prints what quillet-expand would hand `#[derive(token_dump::NAME)]`.
// With `--mark-cfg-items=NAME`, it prints FILE itself with
// `#[derive(token_dump::NAME)]` written before every struct, enum and union
// whose body says `cfg` (outside macro calls and `macro_rules!`), so that
// rustc and this tool can be asked about every configured item of a file.
// With `--mark-all-items=PATH`, `#[derive(PATH)]` goes before every struct
// and enum instead.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "read/cfg.h"
#include "read/configure.h"
#include "read/derives.h"
#include "front/options.h"
#include "lexer/lex.h"

namespace {

using quillet::Kind;
using quillet::LexedSource;
using quillet::Token;

std::string escape(std::string_view text) {
  std::string out;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  return out;
}

std::string position(std::uint32_t line, std::uint32_t col, std::uint32_t end_line, std::uint32_t end_col) {
  return std::to_string(line) + ":" + std::to_string(col) + "-" + std::to_string(end_line) + ":" +
         std::to_string(end_col);
}

std::string range(const quillet::SourceSpan& s) { return position(s.line, s.col, s.end_line, s.end_col); }

// The delimiter spans of a group: its first and last character, or the
// whole span for the group of a doc comment.
std::string delimiter_spans(const LexedSource& lx, const quillet::LineIndex& lines, quillet::Span id) {
  const quillet::LexToken& g = lx.tokens[id.index];
  if (g.form == quillet::LexForm::doc_group) return range(lines.span_of(lx, id)) + " " + range(lines.span_of(lx, id));
  return range(lines.locate(g.lo, g.lo + 1)) + " " + range(lines.locate(g.hi - 1, g.hi));
}

void dump(const LexedSource& lx, const quillet::TokenStream& ts, std::uint32_t begin, std::uint32_t end) {
  quillet::LineIndex lines(lx.text);
  // Depth of each entry: a stack of the ends of the groups we are inside.
  std::vector<std::uint32_t> ends;
  std::string out = "TOKEN-DUMP-BEGIN\n";
  for (std::uint32_t i = begin; i < end; ++i) {
    while (!ends.empty() && i >= ends.back()) ends.pop_back();
    const Token& t = ts[quillet::TokenIndex(i)];
    quillet::SourceSpan s = lines.span_of(lx, t.span);
    out += std::to_string(ends.size()) + " ";
    switch (t.kind) {
      case Kind::ident: out += "I " + std::string(t.raw ? "r#" : "") + escape(t.text); break;
      case Kind::punct: out += std::string("P ") + t.ch + (t.spacing == quillet::Spacing::joint ? " J" : " A"); break;
      case Kind::literal: out += "L " + escape(t.text); break;
      case Kind::group: {
        const char* d = t.delim == quillet::Delim::paren ? "(" : t.delim == quillet::Delim::bracket ? "[" : "{";
        out += std::string("G ") + d + " " + delimiter_spans(lx, lines, t.span);
        ends.push_back(i + 1 + t.len);
        break;
      }
    }
    out += " " + range(s) + "\n";
  }
  out += "TOKEN-DUMP-END\n";
  std::fputs(out.c_str(), stdout);
}

// Byte offsets where an item that says `cfg` in its body starts (its
// visibility or keyword), at any depth outside of macro calls.
std::vector<std::uint32_t> cfg_items(const LexedSource& lx, bool every = false) {
  const std::vector<quillet::LexToken>& ts = lx.tokens;
  auto n = static_cast<std::uint32_t>(ts.size());
  std::vector<std::pair<std::uint32_t, std::uint32_t>> levels{{0, n}};
  std::vector<std::uint32_t> out;
  while (!levels.empty()) {
    auto [begin, end] = levels.back();
    levels.pop_back();
    std::uint32_t i = begin;
    while (i < end) {
      if (ts[i].is_ident() && i + 2 < end && ts[i + 1].is_punct('!')) {
        // `name!(…)` or `macro_rules! name {…}`: the macro decides.
        std::uint32_t g = ts[i + 2].is_group() ? i + 2 : i + 3;
        i = g < end && ts[g].is_group() ? lx.next_tree(g) : i + 2;
        continue;
      }
      if (ts[i].is_group()) levels.emplace_back(i + 1, i + 1 + ts[i].len);
      std::uint32_t k = i;
      if (lx.is_ident(k, "pub")) {
        k = lx.next_tree(k);
        if (k < end && ts[k].is_group('(')) k = lx.next_tree(k);
      }
      bool keyword = k + 1 < end && ts[k].form != quillet::LexForm::raw_ident && ts[k + 1].is_ident() &&
                     (lx.is_ident(k, "struct") || lx.is_ident(k, "enum") || (!every && lx.is_ident(k, "union")));
      if (!keyword) {
        i = lx.next_tree(i);
        continue;
      }
      std::uint32_t stop = k;
      while (stop < end && !ts[stop].is_punct(';') && !ts[stop].is_group('{')) stop = lx.next_tree(stop);
      if (stop < end) stop = lx.next_tree(stop);
      if (every || quillet::cli::mentions_cfg(lx, quillet::lexed_range(k, stop))) out.push_back(ts[i].lo);
      // Its groups are levels too: items in array lengths and discriminants.
      for (std::uint32_t j = k; j < stop; j = lx.next_tree(j)) {
        if (ts[j].is_group()) levels.emplace_back(j + 1, j + 1 + ts[j].len);
      }
      i = stop;
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  quillet::ToolArena arena;
  bool all = false;
  std::string derive;
  std::string mark;
  std::string mark_all;
  int edition = 2021;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--all") {
      all = true;
    } else if (arg.rfind("--derive=", 0) == 0) {
      derive = arg.substr(9);
    } else if (arg.rfind("--mark-cfg-items=", 0) == 0) {
      mark = "token_dump::" + arg.substr(17);
    } else if (arg.rfind("--mark-all-items=", 0) == 0) {
      mark_all = arg.substr(17);
    } else if (arg.rfind("--edition=", 0) == 0) {
      edition = std::stoi(arg.substr(10));
    } else {
      path = argv[i];
    }
  }
  if (!path) {
    std::fputs("usage: quillet-lex-dump [--all] [--derive=NAME] [--mark-cfg-items=NAME] [--mark-all-items=PATH] [--edition=N] FILE\n", stderr);
    return 2;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path);
    return 2;
  }
  std::stringstream buf;
  buf << in.rdbuf();
  LexedSource lx = quillet::lex(buf.str(), {edition});
  for (const quillet::LexError& e : lx.errors) {
    std::fprintf(stderr, "error%s%s%s: %s at %u:%u\n", e.code.empty() ? "" : "[", e.code.c_str(),
                 e.code.empty() ? "" : "]", e.message.c_str(), e.span.line, e.span.col);
  }
  auto n = static_cast<std::uint32_t>(lx.tokens.size());
  if (!mark.empty() || !mark_all.empty()) {
    std::string out;
    std::size_t from = 0;
    for (std::uint32_t at : cfg_items(lx, !mark_all.empty())) {
      out.append(lx.text, from, at - from);
      out += "#[derive(" + (mark_all.empty() ? mark : mark_all) + ")] ";
      from = at;
    }
    out.append(lx.text, from);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
  }
  if (all) {
    quillet::TokenStream ts = quillet::to_token_stream(lx);
    dump(lx, ts, 0, n);
  } else {
    // Each `dump! { … }` call: the trees inside its group.
    for (std::uint32_t i = 0; i + 2 < n; i = lx.next_tree(i)) {
      const quillet::LexToken& bang = lx.tokens[i + 1];
      if (lx.is_ident(i, "dump") && bang.kind == Kind::punct && bang.ch == '!' && lx.tokens[i + 2].kind == Kind::group) {
        quillet::TokenStream ts = quillet::to_token_stream(lx, quillet::lexed_range(i + 3, i + 3 + lx.tokens[i + 2].len));
        dump(lx, ts, 0, static_cast<std::uint32_t>(ts.size()));
      }
    }
  }
  if (!derive.empty()) {
    quillet::cli::DeriveName name;
    name.crate = "token_dump";
    name.name = derive;
    // Configured as quillet-expand does by default, and as rustc does here.
    std::vector<quillet::cli::SkippedMacro> skipped;
    quillet::cli::Options options;  // the sites refer to its cfg
    (void)quillet::cli::target_cfg_for(options);
    const quillet::cli::CfgSet& cfg = options.target_cfg;
    for (const quillet::cli::DeriveSite& site : quillet::cli::find_derives(lx, name, cfg, skipped)) {
      quillet::TokenStream input = quillet::cli::derive_input(lx, site);
      dump(lx, input, 0, static_cast<std::uint32_t>(input.size()));
    }
  }
  return lx.errors.empty() ? 0 : 1;
}
