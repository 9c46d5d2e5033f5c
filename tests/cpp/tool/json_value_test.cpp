// The JSON reader that reads `cargo metadata`: what it accepts, what it
// refuses, and that no nesting can make it recurse.
#include "find/json_value.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet::cli {
namespace {

// Parses short documents with parse_json and checks the resulting tree, in which strings and
// numbers both sit in text and booleans in flag. A refused document is an empty optional, so
// results are asserted before they are dereferenced. The last test sends a parsed tree back
// through write_json.
TEST(Json, ReadsCargoShapedDocuments) {
  std::optional<Json> doc = parse_json(R"( {"packages": [{"name": "a\"b", "edition": "2018", "targets": []},
      {"name": "caf\u00e9 \ud83d\ude00", "n": -1.5e3, "ok": true, "no": false, "none": null}],
      "workspace_root": "/w"} )");
  ASSERT_TRUE(doc);
  const Json* packages = doc->get("packages");
  ASSERT_TRUE(packages && packages->kind == Json::Kind::array);
  ASSERT_EQ(packages->items.size(), 2u);
  EXPECT_EQ(packages->items[0].get("name")->text, "a\"b");
  EXPECT_TRUE(packages->items[0].get("targets")->items.empty());
  const Json& second = packages->items[1];
  // The two surrogate escapes join into one character: 0x10000 + (0x3d << 10) + 0x200 = U+1F600,
  // four bytes in UTF-8.
  EXPECT_EQ(second.get("name")->text, "caf\xc3\xa9 \xf0\x9f\x98\x80");
  EXPECT_EQ(second.get("n")->text, "-1.5e3");
  EXPECT_TRUE(second.get("ok")->flag);
  EXPECT_FALSE(second.get("no")->flag);
  EXPECT_EQ(second.get("none")->kind, Json::Kind::null);
  // An absent member is a null pointer, unlike a present null, which is a value of kind null.
  EXPECT_EQ(second.get("missing"), nullptr);
  EXPECT_EQ(doc->get("workspace_root")->text, "/w");
  EXPECT_EQ(doc->members.front().first, "packages");  // document order
}

TEST(Json, RefusesWhatIsNotJson) {
  for (const char* bad : {"", "{", "[1,]", "{\"a\" 1}", "{\"a\":1,}", "[1] 2", "\"\\x\"", "\"\\ud800\"",
                          "\"\\udc00x\"", "\"a\nb\"", "01a", "-", "1.", "1e", "tru", "{1:2}", "[\"\\u12\"]",
                          "\"unterminated"}) {
    EXPECT_FALSE(parse_json(bad)) << bad;
  }
  for (const char* good : {"0", "[]", "{}", "[[],{}]", " \"\\/\\b\\f\\n\\r\\t\" "}) {
    EXPECT_TRUE(parse_json(good)) << good;
  }
}

TEST(Json, BoundsNesting) {
  std::string ok(max_json_depth, '[');
  ok += std::string(max_json_depth, ']');
  EXPECT_TRUE(parse_json(ok));
  std::string deep(1000000, '[');
  EXPECT_FALSE(parse_json(deep));
  // Balanced, so depth is the only ground for refusal; the unclosed run above would be refused at
  // any depth.
  EXPECT_FALSE(parse_json(std::string(max_json_depth + 1, '[') + std::string(max_json_depth + 1, ']')));
}

TEST(Json, WritesWhatItReads) {
  // What it writes reads back the same, escapes written as JSON writes them.
  const char* text = R"({"a":[1,-2.5e3,true,false,null,"q\"\\\n\t\u0001é"],"b":{},"c":[]})";
  std::optional<Json> doc = parse_json(text);
  ASSERT_TRUE(doc);
  // Byte equality also pins member order, number spelling and the lack of spaces.
  EXPECT_EQ(write_json(*doc), text);
  EXPECT_EQ(json_string("\x01\r"), R"("\u0001\r")");
}

}  // namespace
}  // namespace quillet::cli
