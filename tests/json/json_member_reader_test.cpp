#include "json/json_member_reader.h"

#include <gtest/gtest.h>

#include "json/json_object.h"
#include "support/test_text.h"
#include "text/gbk_literal.h"

namespace orvendel {
namespace {

using testing::hex;

const std::vector<Text> kNames = {"title", "album_title", "play_path_64", "n", "nil",
                                  "flag",  "list",        "obj",          "e", "absent"};

// Each document is read by one reader, one after another, and by a fresh
// JsonObject: the answers must be the same, member for member.
TEST(JsonMemberReader, AnswersAsJsonObjectDoesOnEveryDocument) {
  const Text documents[] = {
      // Strings: GBK text, escapes, characters GBK lacks, a NUL, a lone surrogate.
      "{\"title\":\"第一集 "_gbk
      "开始\",\"album_title\":\"\\u4e09\\u56fd\",\"play_path_64\":\"a\\\\b\\n\"}"_gbk,
      "{\"title\":\"\\ud83d\\ude00!\",\"album_title\":\"a\\u0000b\",\"play_path_64\":\"\\ud800x\"}",
      "{\"title\":\"\",\"album_title\":\" \",\"play_path_64\":\"\\u00e9\\u20ac\\u3000\"}",
      // Numbers through number_to_text.
      "{\"title\":12345,\"album_title\":0.5,\"play_path_64\":1e21,\"n\":-3}",
      "{\"title\":-0,\"album_title\":1e400,\"play_path_64\":-1e400,\"n\":0.1}",
      "{\"title\":123456789012345678,\"album_title\":1e-7,\"play_path_64\":3.141592653589793,"
      "\"n\":1.7976931348623157e308}",
      "{\"title\":5e-324,\"album_title\":100,\"play_path_64\":-0.0,\"n\":2.5e-5}",
      // null, absent, booleans, arrays and objects.
      "{\"title\":null,\"nil\":null,\"flag\":true,\"n\":false}",
      "{\"list\":[1,\"二\",[3,4],null,{}],\"obj\":{\"k\":\"v\"},\"e\":[],\"title\":[null]}"_gbk,
      "{\"title\":{\"toString\":1},\"obj\":{\"toString\":\"x\",\"valueOf\":2},\"list\":[{\"a\":1}]"
      "}",
      "{\"title\":\"first\",\"title\":\"last\",\"__proto__\":\"p\",\"album_title\":{\"title\":"
      "\"in\"}}",
      // Documents that are no object.
      "[1,2]",
      "\"title\"",
      "5",
      "true",
      "{}",
      // No document at all.
      "",
      "null",
      "{title: 1}",
      "<html><body>404</body></html>",
      "{\"title\": \"t\", \"play_pa",
      "(function(){for(;;);})()",
  };
  JsonMemberReader reader(kNames);
  for (const Text& document : documents) {
    SCOPED_TRACE(document);
    JsonObject json;
    const bool parsed = json.parse(document);
    const std::optional<std::vector<Text>> read = reader.read(document);
    ASSERT_EQ(read.has_value(), parsed);
    if (!read) continue;
    ASSERT_EQ(read->size(), kNames.size());
    for (std::size_t i = 0; i < kNames.size(); ++i) {
      EXPECT_EQ(hex((*read)[i]), hex(json.get_member_text(kNames[i]))) << kNames[i];
    }
  }
}

TEST(JsonMemberReader, ReadsTheSameValuesAsWritten) {
  JsonMemberReader reader({"a", "b", "c", "d", "not a name"});
  const struct {
    Text document;
    std::vector<Text> want;
  } rows[] = {
      {"{\"a\":-0,\"b\":1e400,\"c\":1e21,\"d\":\"x\\u0000y\",\"not a name\":1}",
       {"-0", "inf", "1e+21", "x", ""}},
      // Nothing of the document before stays.
      {"{\"c\":\"\\ud83d\\ude00\"}", {"", "", "\x94\x39\xFC\x36", "", ""}},
  };
  for (const auto& r : rows) EXPECT_EQ(reader.read(r.document), r.want) << r.document;
}

}  // namespace
}  // namespace orvendel
