#include "text/gbk_literal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_text.h"
#include "text/encoding.h"

namespace orvendel {
namespace {

using testing::hex;
using testing::utf8;

// A constant expression, as the program's constexpr const char* are.
constexpr const char* kDone = "已完成"_gbk;
static_assert(kDone[0] == '\xD2' && kDone[6] == '\0');

TEST(GbkLiteral, Bytes) {
  struct Row {
    const char* got;
    const char* want;
  } rows[] = {
      {"下载中"_gbk, "\xCF\xC2\xD4\xD8\xD6\xD0"},
      {kDone, "\xD2\xD1\xCD\xEA\xB3\xC9"},
      {"第"
       "页"_gbk,
       "\xB5\xDA\xD2\xB3"},    // pieces join before encoding
      {"a€"_gbk, "a\x80"},     // the euro sign is the one-byte 0x80
      {"　"_gbk, "\xA1\xA1"},  // the full-width space
      {"·"_gbk, "\xA1\xA4"},   // U+00B7, two UTF-8 bytes
      {"未下载，该专辑属于收费专辑"_gbk,
       "\xCE\xB4\xCF\xC2\xD4\xD8\xA3\xAC\xB8\xC3\xD7\xA8\xBC\xAD\xCA\xF4\xD3\xDA\xCA\xD5\xB7\xD1"
       "\xD7\xA8\xBC\xAD"},
      {"<a href=\"x\">\n"_gbk, "<a href=\"x\">\n"},  // ASCII as it is
      {""_gbk, ""},
  };
  for (const Row& r : rows) EXPECT_EQ(hex(r.got), hex(r.want));
}

// The encoding a literal gets while compiling, run here on any text.
std::string compile_time_gbk(const std::string& utf8, internal::GbkLiteralError* error) {
  std::string out(utf8.size(), '\0');
  const internal::GbkEncoded e = internal::encode_gbk(utf8.data(), utf8.size(), out.data());
  *error = e.error;
  out.resize(e.length);
  return out;
}

// Every character of the Basic Multilingual Plane: a literal gets the bytes
// the program's converter gives at run time, and those bytes read back as the
// same character. Characters GBK lacks are refused, never replaced (the
// run-time converter gives them their GB18030 form, which no literal holds).
TEST(GbkLiteral, EveryCharacterAsTheRunTimeConverterHasIt) {
  int encodable = 0;
  for (char32_t c = 1; c <= 0xFFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string utf8;
    append_utf8(utf8, c);
    const std::string runtime = convert_encoding(utf8, Encoding::kUtf8, Encoding::kGbk);
    internal::GbkLiteralError error;
    const std::string literal = compile_time_gbk(utf8, &error);
    SCOPED_TRACE(hex(utf8));
    if (error == internal::GbkLiteralError::kNoGbkForm) {
      ASSERT_EQ(convert_encoding(utf8, Encoding::kUtf8, Encoding::kCp936), "?");
      ASSERT_EQ(hex(convert_encoding(runtime, Encoding::kGbk, Encoding::kUtf8)), hex(utf8));
      continue;
    }
    ASSERT_EQ(error, internal::GbkLiteralError::kNone);
    ASSERT_EQ(hex(literal), hex(runtime));
    ASSERT_EQ(hex(convert_encoding(literal, Encoding::kGbk, Encoding::kUtf8)), hex(utf8));
    ++encodable;
  }
  EXPECT_GT(encodable, 21000);  // GBK's repertoire, not an empty table
}

TEST(GbkLiteral, RefusesWhatIsNotUtf8OrHasNoGbkForm) {
  struct Row {
    std::string utf8;
    internal::GbkLiteralError want;
  } rows[] = {
      {"\x80", internal::GbkLiteralError::kNotUtf8},              // a stray continuation byte
      {"\xE4\xB8", internal::GbkLiteralError::kNotUtf8},          // cut short
      {"\xC0\xAF", internal::GbkLiteralError::kNotUtf8},          // overlong "/"
      {"\xED\xA0\x80", internal::GbkLiteralError::kNotUtf8},      // a surrogate
      {"\xF4\x90\x80\x80", internal::GbkLiteralError::kNotUtf8},  // above U+10FFFF
      {"\xC2\xB5", internal::GbkLiteralError::kNoGbkForm},        // µ, as in <chrono>
      {utf8(u8"😀"), internal::GbkLiteralError::kNoGbkForm},
      {utf8(u8"中µ"), internal::GbkLiteralError::kNoGbkForm},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(hex(r.utf8));
    internal::GbkLiteralError error;
    compile_time_gbk(r.utf8, &error);
    EXPECT_EQ(error, r.want);
  }
}

// The texts of the "..."_gbk literals in source, escapes turned back into
// their bytes: a small lexer that steps over comments, character literals
// and raw strings.
std::vector<std::string> gbk_literals(const std::string& source) {
  std::vector<std::string> found;
  auto past = [&](const std::string& end, std::size_t from) {
    const std::size_t at = source.find(end, from);
    return at == std::string::npos ? source.size() : at + end.size();
  };
  for (std::size_t i = 0; i < source.size();) {
    if (source.compare(i, 2, "//") == 0) {
      i = past("\n", i);
    } else if (source.compare(i, 2, "/*") == 0) {
      i = past("*/", i + 2);
    } else if (source.compare(i, 2, "R\"") == 0) {
      const std::size_t open = source.find('(', i);
      i = past(")" + source.substr(i + 2, open - i - 2) + "\"", open);
    } else if (source[i] == '\'' || source[i] == '"') {
      const char quote = source[i++];
      std::string text;
      bool plain_escapes = true;  // only the escapes a _gbk literal may use
      for (; i < source.size() && source[i] != quote; ++i) {
        if (source[i] != '\\') {
          text += source[i];
          continue;
        }
        const char e = source[++i];
        plain_escapes = plain_escapes && std::string("nrt\"'\\").find(e) != std::string::npos;
        text += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
      }
      ++i;
      if (quote == '"' && source.compare(i, 4, "_gbk") == 0) {
        EXPECT_TRUE(plain_escapes) << text;
        found.push_back(text);
      }
    } else {
      ++i;
    }
  }
  return found;
}

// Each GBK literal in the program's sources, as the program shows or sends it
// and read back: the same text, no character lost.
TEST(GbkLiteral, EveryProgramLiteralRoundTrips) {
  int literals = 0;
  for (const char* folder : {"text", "web", "json", "catalogue", "cli", "app"}) {
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(ORVENDEL_SOURCE_DIR) / folder)) {
      const std::string name = entry.path().filename().string();
      if (name == "gbk_literal.h") continue;  // its comments show literals that fail
      // C++ sources only: scripts and subfolders have quotes of their own.
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
      std::ifstream file(entry.path());
      std::stringstream source;
      source << file.rdbuf();
      for (const std::string& utf8 : gbk_literals(source.str())) {
        SCOPED_TRACE(name + ": " + utf8);
        internal::GbkLiteralError error;
        const std::string gbk = compile_time_gbk(utf8, &error);
        EXPECT_EQ(error, internal::GbkLiteralError::kNone);
        EXPECT_EQ(convert_encoding(gbk, Encoding::kGbk, Encoding::kUtf8), utf8);
        ++literals;
      }
    }
  }
  EXPECT_GT(literals, 20);  // the lexer found the program's literals
}

}  // namespace
}  // namespace orvendel
