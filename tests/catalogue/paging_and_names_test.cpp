#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <set>

#include "catalogue/name_template.h"
#include "catalogue/paging.h"
#include "catalogue/site_addresses.h"
#include "catalogue/track_files.h"
#include "support/temporary_folder.h"
#include "support/test_files.h"
#include "support/test_text.h"
#include "text/encoding.h"
#include "text/file_system.h"
#include "text/fragment_cleanup.h"
#include "text/gbk_literal.h"

namespace orvendel {
namespace {
using testing::paths_under;

TEST(PageCount, Table) {
  struct Row {
    int total, per_page, want;
  } rows[] = {
      {0, 20, 0},  {1, 20, 1},  {20, 20, 1},   {21, 20, 2},   {40, 20, 2},
      {45, 20, 3}, {-5, 20, 0}, {100, 100, 1}, {101, 100, 2}, {250, 100, 3},
  };
  for (const Row& r : rows) EXPECT_EQ(page_count(r.total, r.per_page), r.want) << r.total;
}

TEST(PageCount, SearchAndAlbumPagesAreCappedAtTheListingLimit) {
  struct Row {
    int total, search_pages, album_pages;
  } rows[] = {
      {0, 0, 0},
      {45, 3, 1},
      {250, 13, 3},
      {200000, 10000, 2000},
      {200001, 10000, 2001},
      {1000000, 10000, 10000},
      {1000001, 10000, 10000},
      {2000000000, 10000, 10000},
      {-1, 0, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(search_page_count(r.total), r.search_pages) << r.total;
    EXPECT_EQ(album_page_count(r.total), r.album_pages) << r.total;
  }
}

TEST(PageCount, AlbumPlacesCountAcrossPages) {
  const struct {
    int page, on_page, place;
  } rows[] = {{1, 1, 1},   {1, 100, 100}, {2, 1, 101},
              {2, 3, 103}, {3, 50, 250},  {10000, 100, 1000000}};
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.page << ", " << r.on_page);
    EXPECT_EQ(album_place(r.page, r.on_page), r.place);
  }
}

TEST(SiteAddresses, Table) {
  const Text site = "http://h.t";
  struct Row {
    Text url, want;
  } rows[] = {
      {search_page_url(site, "ab", 2), "http://h.t/search/album/kw/%61%62/page/2/sc/true"},
      {search_page_url(site, "", 1), "http://h.t/search/album/kw//page/1/sc/true"},
      // GBK 中 goes out as its UTF-8 bytes, a space and a slash encoded.
      {search_page_url(site, "中 /"_gbk, 1),
       "http://h.t/search/album/kw/%E4%B8%AD%20%2F/page/1/sc/true"},
      {album_page_url(site, "/album/9", 3), "http://h.t/album/9?page=3"},
      {album_page_url(site, "", 1), "http://h.t?page=1"},
      {track_document_url(site, "1001003"), "http://h.t/tracks/1001003.json"},
      {track_document_url(site, ""), "http://h.t/tracks/.json"},
  };
  for (const Row& r : rows) EXPECT_EQ(r.url, r.want);
}

// The default name of a track of that title, whose id is kId.
constexpr const char* kId = "1001003";
Text track_file_name(const Text& title, int number = 1) {
  return NameTemplate().file_name({.title = title, .id = kId}, number);
}

std::size_t on_disk(const Text& name) {
  return convert_encoding(name, Encoding::kGbk, Encoding::kUtf8).size();
}

TEST(TrackFiles, AlbumFolderNames) {
  struct Row {
    Text title, want;
  } rows[] = {
      {"三国演义"_gbk, "三国演义"_gbk},
      {"../../x", "x"},  // no separator is left to climb with, nor a leading dot
      {".hidden", "hidden"},
      {". .x", " .x"},
      {"/tmp/x", "tmpx"},
      {"..", ""},  // dots only: the working directory itself
      {"...", ""},
      {"", ""},
      {"上级\\下级"_gbk, "上级下级"_gbk},
      {"专辑:测试?*"_gbk, "专辑测试"_gbk},
      {"a.b", "a.b"},
      // "/" after the euro sign (0x80, one byte) or in an invalid pair goes too.
      {"\x80/sub", "\x80sub"},
      {"\x80/..", "\x80.."},
      {"\x80/\x80/..", "\x80\x80.."},
      {"\x80/.", "\x80."},
      {"\xD0/..", "\xD0.."},
      {"/..", ""},
      {"\x80", ""},  // a lone final lead byte to the character walk
  };
  for (const Row& r : rows) EXPECT_EQ(album_folder_name(r.title), r.want) << testing::hex(r.title);
}

TEST(TrackFiles, TrackFileNames) {
  EXPECT_EQ(track_file_name("第1集"_gbk), "第1集.mp3"_gbk);
  EXPECT_EQ(track_file_name("a/b:c"), "abc.mp3");
  EXPECT_EQ(track_file_name("\x80/x"), "\x80x.mp3");
  EXPECT_EQ(track_file_name("\xD0/"), "\xD0.mp3");
  EXPECT_EQ(track_file_name("第1集"_gbk, 2), "第1集 (2).mp3"_gbk);
  // Never a hidden file: leading dots go, and a title that leaves nothing
  // names its file after the track id.
  EXPECT_EQ(track_file_name("../../x"), "x.mp3");
  EXPECT_EQ(track_file_name(".mp3"), "mp3.mp3");
  EXPECT_EQ(track_file_name("a..b"), "a..b.mp3");
  EXPECT_EQ(track_file_name("\\/:*?|<>\""), "1001003.mp3");
  EXPECT_EQ(track_file_name("..."), "1001003.mp3");
  EXPECT_EQ(track_file_name("", 3), "1001003 (3).mp3");
}

TEST(TrackFiles, TheNamesATitleMayTake) {
  Text long_title;  // 600 bytes: every name of it is shortened
  for (int i = 0; i < 100; ++i) long_title += "赤壁之"_gbk;
  const Text twin = long_title + "战"_gbk;  // shortened to the same names
  const struct {
    Text name, title;
    bool want;
  } rows[] = {
      {"a.mp3", "a", true},
      {"a (2).mp3", "a", true},
      {"a (17).mp3", "a", true},
      {"a (2).mp3", "a (2)", true},  // its first name
      {"a (2) (3).mp3", "a (2)", true},
      {"a (2) (3).mp3", "a", false},
      {"a (1).mp3", "a", false},  // the first name has no number
      {"a (02).mp3", "a", false},
      {"a (-2).mp3", "a", false},
      {"a (+2).mp3", "a", false},
      {"a (99999999999).mp3", "a", false},
      {"a ().mp3", "a", false},
      {"a.mp3", "b", false},
      {"abc.mp3", "a/b:c", true},            // sanitized alike
      {"1001003.mp3", "\\/:*?|<>\"", true},  // named after the id
      {"1001003 (3).mp3", "", true},
      {".mp3", "", false},
      {"a (2).mp3.mp3", "a (2).mp3", true},
      {track_file_name(long_title), long_title, true},
      {track_file_name(long_title, 12), long_title, true},
      {track_file_name(long_title, 12), twin, true},
      {track_file_name(long_title, 12), "赤壁"_gbk, false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(NameTemplate().is_file_name(r.name, {.title = r.title, .id = kId}), r.want)
        << r.name << " / " << r.title;
  }
}

TEST(TrackFiles, EveryAlbumIsOneFolderAndEveryTrackOneFileInIt) {
  struct Row {
    const char* name;
    std::vector<std::pair<Text, Text>> tracks;  // album title, track title
    std::set<std::u8string> want;               // the paths made, UTF-8
  } rows[] = {
      {"no folder below another album's",
       {{"\x80/", "t"}, {"\x80/sub", "z"}},
       {u8"€", u8"€/t.mp3", u8"€sub", u8"€sub/z.mp3"}},
      {"never the working directory by \"..\"",
       {{"\x80/", "t"}, {"\x80/..", "t"}},
       {u8"€", u8"€/t.mp3", u8"€..", u8"€../t.mp3"}},
      {"never an earlier album's folder",
       {{"\x80/", "t"}, {"\x80/\x80/", "m2"}, {"\x80/\x80/..", "t"}},
       {u8"€", u8"€/t.mp3", u8"€€", u8"€€/m2.mp3", u8"€€..", u8"€€../t.mp3"}},
      {"never the same folder by \".\"",
       {{"\x80/", "t"}, {"\x80/.", "t"}},
       {u8"€", u8"€/t.mp3", u8"€.", u8"€./t.mp3"}},
      {"no folder in a track title", {{"\x80/", "\x80/x"}}, {u8"€", u8"€/€x.mp3"}},
      {"invalid pairs",
       {{"\xD0/..", "\xD0/"}, {"\xFF/", "\xFF/.."}},
       {u8"\uFFFD..", u8"\uFFFD../\uFFFD.mp3", u8"\uFFFD", u8"\uFFFD/\uFFFD...mp3"}},
      {"dots only: the working directory", {{"/..", "t"}, {"..", "u"}}, {u8"t.mp3", u8"u.mp3"}},
      {"no hidden folder or file",
       {{"../../x", "../t"}, {".a", "..."}},
       {u8"x", u8"x/t.mp3", u8"a", u8"a/1001003.mp3"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const testing::TemporaryFolder temporary("orvendel-names");
    const std::filesystem::path& root = temporary.path();
    const Text pattern = root.string();
    // As a download run makes them: the album's folder, then the track's file in it.
    for (const auto& [album_title, title] : r.tracks) {
      const std::optional<Text> folder = album_folder(pattern, album_title);
      ASSERT_TRUE(folder.has_value()) << testing::hex(album_title);
      if (!file_exists(*folder)) create_directory(*folder);
      const std::optional<Text> file = join_name(*folder, track_file_name(title));
      ASSERT_TRUE(file.has_value()) << testing::hex(title);
      EXPECT_TRUE(write_file(*file, ByteBuffer("audio")));
    }
    std::set<std::string> want;
    for (const std::u8string& path : r.want) want.insert(testing::utf8(path));
    EXPECT_EQ(paths_under(root), want);
  }
}

TEST(TrackFiles, AlbumFolderIsNoneWithoutAWorkingDirectory) {
  EXPECT_EQ(album_folder("", "a"), std::nullopt);
  EXPECT_EQ(album_folder("", ".."), std::nullopt);
  EXPECT_EQ(album_folder("/w", ".."), "/w");
  EXPECT_EQ(album_folder("/w", "a/b"), "/w/ab");
}

TEST(TrackFiles, LongNamesAreShortenedOnACharacterBoundary) {
  Text chinese;
  for (int i = 0; i < 100; ++i) chinese += "长"_gbk;  // 300 bytes on disk
  for (int number : {1, 12}) {
    const Text name = track_file_name(chinese, number);
    EXPECT_LE(on_disk(name), 255u);
    EXPECT_GT(on_disk(name), 250u);  // no more is cut than needed
    const Text suffix = number == 1 ? ".mp3" : " (12).mp3";
    ASSERT_EQ(name.substr(name.size() - suffix.size()), suffix);
    const Text stem = name.substr(0, name.size() - suffix.size());
    EXPECT_EQ(stem.size() % 2, 0u);  // whole two-byte characters only
    EXPECT_EQ(stem, chinese.substr(0, stem.size()));
  }
  EXPECT_LE(on_disk(album_folder_name(Text(300, 'a'))), 255u);
}

Text repeated(const Text& piece, std::size_t times) {
  Text out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// What shortening means: of the stem and every prefix of it that ends where
// a character (by the walk) begins, the longest whose name fits.
Text longest_name_that_fits(const Text& stem, const Text& suffix) {
  Text best = suffix;
  for (std::size_t p = 0; p < stem.size(); p += static_cast<unsigned char>(stem[p]) >= 0x80 ? 2 : 1)
    if (on_disk(stem.substr(0, p) + suffix) <= 255) best = stem.substr(0, p) + suffix;
  if (on_disk(stem + suffix) <= 255) best = stem + suffix;
  return best;
}

TEST(TrackFiles, ShorteningKeepsTheLongestNameThatFits) {
  struct Row {
    const char* name;
    Text title;
  } rows[] = {
      {"ASCII that just fits", Text(251, 'a')},
      {"ASCII one byte over", Text(252, 'a')},
      {"ASCII of twice the limit", Text(510, 'a')},
      {"three bytes on disk for two", repeated("长"_gbk, 300)},
      {"two bytes on disk for two", repeated("\xA1\xA4", 300)},  // U+00B7
      {"euro signs out of step with the walk", repeated("€长"_gbk, 200)},
      {"invalid pairs", repeated("\xFF\x30", 300)},
      {"a lone final lead byte", Text(300, 'a') + "\x81"},
      {"mixed", repeated("第1集:赤壁€之战/"_gbk, 40)},
      {"short", "第1集"_gbk},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Text stem = sanitize_file_name(r.title);
    EXPECT_EQ(track_file_name(r.title), longest_name_that_fits(stem, ".mp3"));
    EXPECT_EQ(track_file_name(r.title, 12), longest_name_that_fits(stem, " (12).mp3"));
    EXPECT_EQ(album_folder_name(r.title), longest_name_that_fits(stem, ""));
  }
}

TEST(TrackFiles, TheTailOfAHugeTitleChangesNothing) {
  const Text huge = repeated("赤壁之战"_gbk, 1 << 17);  // 1 MiB
  const Text head = huge.substr(0, 2000);
  EXPECT_EQ(track_file_name(huge), track_file_name(head));
  EXPECT_EQ(track_file_name(huge), longest_name_that_fits(head, ".mp3"));
  EXPECT_EQ(album_folder_name(huge), longest_name_that_fits(head, ""));
}

}  // namespace
}  // namespace orvendel
