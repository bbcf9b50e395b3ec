// The name template: what a pattern reads as, or why it cannot be read, and
// the names it gives, within every rule of a file name on disk.
#include "catalogue/name_template.h"

#include <gtest/gtest.h>

#include "catalogue/track_files.h"
#include "support/test_text.h"
#include "text/encoding.h"
#include "text/gbk_literal.h"

namespace orvendel {
namespace {

NameTemplate read(const Text& pattern) {
  const NameTemplateReading reading = read_name_template(pattern);
  if (!reading.name_template) throw std::logic_error("cannot read " + pattern);
  return *reading.name_template;
}

TEST(NameTemplate, PatternsAndWhatIsWrongWithThem) {
  const struct {
    Text pattern;
    Text error;  // "" when read
  } rows[] = {
      {"{title}", ""},
      {"{n} {title}", ""},
      {"第{n}集 {title} [{id}]"_gbk, ""},
      {"}{title}", ""},                 // a "}" alone is text
      {"\x81\x7B{title}\x81\x7D", ""},  // 0x7B and 0x7D as second bytes are no braces
      {"plain", ""},
      {"{x}", "unknown field {x}: the fields are {n}, {title} and {id}"},
      {"{}", "unknown field {}: the fields are {n}, {title} and {id}"},
      {"{Title}", "unknown field {Title}: the fields are {n}, {title} and {id}"},
      {"{n} {title", "\"{\" not closed: {title"},
      {"{{title}}", "\"{\" not closed: {{title}}"},
      {"{标题}"_gbk, "\"{\" not closed: {标题}"_gbk},
      {"a{", "\"{\" not closed: {"},
      {"", "the name template is empty"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.pattern);
    const NameTemplateReading reading = read_name_template(r.pattern);
    EXPECT_EQ(reading.error, r.error);
    EXPECT_EQ(reading.name_template.has_value(), r.error.empty());
    if (reading.name_template) {
      EXPECT_EQ(reading.name_template->pattern(), r.pattern);
    }
  }
  EXPECT_TRUE(NameTemplate().is_default());
  EXPECT_TRUE(read("{title}").is_default());
  EXPECT_FALSE(read("{n} {title}").is_default());
}

TEST(NameTemplate, Names) {
  const TrackNaming first{
      .title = "第1集"_gbk, .id = "1001001", .place = 7, .album_track_count = 250};
  const auto with = [&](auto change) {
    TrackNaming changed = first;
    change(changed);
    return changed;
  };
  const struct {
    Text pattern;
    TrackNaming track;
    int number;
    Text want;
  } rows[] = {
      {"{title}", first, 1, "第1集.mp3"_gbk},
      {"{title}", first, 2, "第1集 (2).mp3"_gbk},
      {"{n} {title}", first, 1, "007 第1集.mp3"_gbk},
      {"{n} {title}", first, 3, "007 第1集 (3).mp3"_gbk},
      {"{n} {title}", with([](auto& t) { t.place = 101; }), 1, "101 第1集.mp3"_gbk},
      {"{n} {title}", with([](auto& t) { t.album_track_count = 1500; }), 1, "0007 第1集.mp3"_gbk},
      {"{n} {title}", with([](auto& t) { t.album_track_count = 0; }), 1, "007 第1集.mp3"_gbk},
      {"{n}", with([](auto& t) { t.place = 1234, t.album_track_count = 0; }), 1, "1234.mp3"},
      // No name begins with a space: the unknown place leaves none.
      {"{n} {title}", with([](auto& t) { t.place = 0; }), 1, "第1集.mp3"_gbk},
      {"{n}", with([](auto& t) { t.place = 0; }), 1, "1001001.mp3"},  // nothing left: the id
      {"{id}", first, 1, "1001001.mp3"},
      {"{title} [{id}]", first, 1, "第1集 [1001001].mp3"_gbk},
      {"{n}-{title}", with([](auto& t) { t.title = "a/b:c"; }), 1, "007-abc.mp3"},
      {"{title}", with([](auto& t) { t.title = "../../x"; }), 1, "x.mp3"},
      {"{title}", with([](auto& t) { t.title = "?*"; }), 1, "1001001.mp3"},
      {"{n} {title}", with([](auto& t) { t.title = ".."; }), 1, "007 1001001.mp3"},
      {"{title}", with([](auto& t) { t.title = "", t.id = ""; }), 1, "未命名.mp3"_gbk},
      {"{title}", with([](auto& t) { t.title = "", t.id = "../7"; }), 1, "7.mp3"},
      {"..{title}", first, 1, "第1集.mp3"_gbk},  // leading dots of the whole name go
      {"a/b {title}", first, 1, "ab 第1集.mp3"_gbk},
      {"{title}.{id}", first, 1, "第1集.1001001.mp3"_gbk},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.pattern + " " + r.track.title);
    const NameTemplate names = read(r.pattern);
    EXPECT_EQ(names.file_name(r.track, r.number), r.want);
    EXPECT_TRUE(names.is_file_name(r.want, r.track));
  }
}

std::size_t on_disk(const Text& name) {
  return convert_encoding(name, Encoding::kGbk, Encoding::kUtf8).size();
}

// Only the title is shortened, as long as the rest fits; otherwise the name
// is cut from its end. Every name fits and keeps its suffix.
TEST(NameTemplate, OnlyTheTitleIsShortenedWhileTheRestFits) {
  Text long_title;
  for (int i = 0; i < 200; ++i) long_title += "长"_gbk;  // 600 bytes on disk
  const TrackNaming track{
      .title = long_title, .id = "1001001", .place = 7, .album_track_count = 250};
  for (const int number : {1, 12}) {
    SCOPED_TRACE(number);
    const Text suffix = number == 1 ? ".mp3" : " (12).mp3";
    const Text name = read("{n} {title} [{id}]").file_name(track, number);
    EXPECT_LE(on_disk(name), 255u);
    EXPECT_GT(on_disk(name), 252u);  // no more is cut than needed
    EXPECT_TRUE(name.starts_with("007 "));
    EXPECT_TRUE(name.ends_with(" [1001001]" + suffix));
    const Text title = name.substr(4, name.size() - 4 - 10 - suffix.size());
    EXPECT_EQ(title, long_title.substr(0, title.size()));

    // Text too long without any title: cut from its end, the suffix kept.
    const Text cut = read(Text(300, 'a') + "{title}").file_name(track, number);
    EXPECT_EQ(cut, Text(255 - suffix.size(), 'a') + suffix);
  }
}

TEST(NameTemplate, TheNamesATrackMayTakeByATemplate) {
  const NameTemplate numbered = read("{n} {title}");
  const TrackNaming t{.title = "t", .id = "1", .place = 7, .album_track_count = 250};
  const struct {
    Text name;
    bool want;
  } rows[] = {
      {"007 t.mp3", true}, {"007 t (2).mp3", true},  {"t.mp3", false},
      {"7 t.mp3", false},  {"007 t (1).mp3", false},
  };
  for (const auto& r : rows) EXPECT_EQ(numbered.is_file_name(r.name, t), r.want) << r.name;
}

}  // namespace
}  // namespace orvendel
