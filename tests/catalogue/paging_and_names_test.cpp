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
#include "text/case_folding.h"
#include "text/code_points.h"
#include "text/encoding.h"
#include "text/file_system.h"
#include "text/fragment_cleanup.h"
#include "text/gbk_literal.h"
#include "web/code_pages.h"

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

Text repeated(const Text& piece, std::size_t times) {
  Text out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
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
      {". .x", "x"},  // nor a leading space
      {"/tmp/x", "tmpx"},
      {"..", ""},  // dots only: the working directory itself
      {"...", ""},
      {"", ""},
      {"上级\\下级"_gbk, "上级下级"_gbk},
      {"专辑:测试?*"_gbk, "专辑测试"_gbk},
      {"a.b", "a.b"},
      // "/" after the euro sign (0x80, one byte) or after an invalid pair
      // (read as U+FFFD) goes too; trailing dots go.
      {"\x80/sub", "\x80sub"},
      {"\x80/..", "\x80"},
      {"\x80/\x80/..", "\x80\x80"},
      {"\x80/.", "\x80"},
      {"\xD0/..", utf8_to_gbk("\uFFFD")},
      {"/..", ""},
      {"\x80", "\x80"},  // the euro sign is a character, not a lone lead byte
  };
  for (const Row& r : rows) EXPECT_EQ(album_folder_name(r.title), r.want) << testing::hex(r.title);
}

TEST(TrackFiles, TrackFileNames) {
  EXPECT_EQ(track_file_name("第1集"_gbk), "第1集.mp3"_gbk);
  EXPECT_EQ(track_file_name("a/b:c"), "abc.mp3");
  EXPECT_EQ(track_file_name("\x80/x"), "\x80x.mp3");
  EXPECT_EQ(track_file_name("\xD0/"), utf8_to_gbk("\uFFFD.mp3"));  // an invalid pair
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

// Names made for every place a folder may be copied to: exFAT and FAT
// sticks, Windows shares, Macs.
TEST(TrackFiles, NamesThatSurviveAnyStick) {
  const auto gbk = [](std::u8string_view utf8) { return utf8_to_gbk(testing::utf8(utf8)); };
  const auto times = [&](std::u8string_view utf8, std::size_t n) { return repeated(gbk(utf8), n); };
  const struct {
    const char* what;
    Text title;
    Text file;    // the first name of a track of that title
    Text folder;  // the folder of an album of that title
  } rows[] = {
      {"control characters go",
       "a\tb\x01"
       "c\x1F\x7F.d\r\n",
       "abc.d.mp3", "abc.d"},
      {"control characters only: the id", "\x01\x1F", "1001003.mp3", ""},
      {"no leading space", "  Intro", "Intro.mp3", "Intro"},
      {"no trailing space or dot in a folder", "Intro. . ", "Intro. . .mp3", "Intro"},
      {"dots and spaces only: the id", " . .", "1001003.mp3", ""},
      {"a device name", "CON", "CON_.mp3", "CON_"},
      {"in any case", "nul", "nul_.mp3", "nul_"},
      {"with an extension", "Com1.live", "Com1_.live.mp3", "Com1_.live"},
      {"LPT9", "LPT9", "LPT9_.mp3", "LPT9_"},
      {"before any dots", "aux..", "aux_...mp3", "aux_"},
      {"no device: COM0", "COM0", "COM0.mp3", "COM0"},
      {"no device: a longer word", "CONSOLE", "CONSOLE.mp3", "CONSOLE"},
      {"no device: not before the first dot", "a.CON", "a.CON.mp3", "a.CON"},
      {"a cut folder name ends with no space or dot", Text(253, 'a') + " .bbbb",
       Text(251, 'a') + ".mp3", Text(253, 'a')},
      {"a device name left by a cut", "CON" + Text(300, ' ') + "x", "CON" + Text(248, ' ') + ".mp3",
       "CON_"},
      {"every character kept", gbk(u8"耳机🎧试听"), gbk(u8"耳机🎧试听.mp3"), gbk(u8"耳机🎧试听")},
      {"Hangul, no leading space", gbk(u8"한국어 제1화"), gbk(u8"한국어 제1화.mp3"),
       gbk(u8"한국어 제1화")},
      {"beyond the BMP: 63 of 4 bytes fit, 126 UTF-16 units", times(u8"🎧", 100),
       times(u8"🎧", 62) + ".mp3", times(u8"🎧", 63)},
      {"a euro sign before four-byte forms, cut at a code point", "\x80" + times(u8"한", 100),
       "\x80" + times(u8"한", 82) + ".mp3", "\x80" + times(u8"한", 84)},
      {"a four-byte form cut after the euro sign", "\x80" + times(u8"𠮷", 100),
       "\x80" + times(u8"𠮷", 62) + ".mp3", "\x80" + times(u8"𠮷", 63)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const Text file = track_file_name(r.title);
    EXPECT_EQ(testing::hex(file), testing::hex(r.file));
    EXPECT_EQ(testing::hex(album_folder_name(r.title)), testing::hex(r.folder));
    // Every name is within both limits and converts back to itself.
    const std::string on_disk = gbk_to_utf8(file);
    EXPECT_LE(on_disk.size(), 255u);
    EXPECT_LE(utf16_units(utf8_code_points(on_disk)), 255u);
    EXPECT_EQ(utf8_to_gbk(on_disk), file);
  }
  // Names that differ only in case are one name.
  EXPECT_EQ(name_case_key(album_folder_name(gbk(u8"Ünïcödé"))),
            name_case_key(album_folder_name(gbk(u8"üNÏCÖDÉ"))));
  EXPECT_EQ(album_folder_name(gbk(u8"Ünïcödé")), gbk(u8"Ünïcödé"));
}

// The folder names of before, kept to find the folders they named.
TEST(TrackFiles, EarlierAlbumFolderNames) {
  const auto gbk = [](std::u8string_view utf8) { return utf8_to_gbk(testing::utf8(utf8)); };
  const struct {
    Text title, earlier, now;
  } rows[] = {
      {gbk(u8"🎧声音·合集"), gbk(u8"声音·合集"), gbk(u8"🎧声音·合集")},
      {gbk(u8"Ünïcödé"), gbk(u8"ncdé"), gbk(u8"Ünïcödé")},
      {"CON", "CON", "CON_"},
      {"a. ", "a. ", "a"},
      {"a\tb", "a\tb", "ab"},
      {"../x", "x", "x"},
      {gbk(u8"三国演义"), gbk(u8"三国演义"), gbk(u8"三国演义")},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::hex(r.title));
    EXPECT_EQ(earlier_album_folder_name(r.title), r.earlier);
    EXPECT_EQ(album_folder_name(r.title), r.now);
  }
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
      {"A (2).mp3", "a", true},  // case does not tell names apart
      {"INTRO.MP3", "intro", true},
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
      // Trailing dots go (Windows would drop them): "€/.." is "€", never "..".
      {"never the working directory by \"..\"",
       {{"\x80/", "t"}, {"\x80/..", "u"}},
       {u8"€", u8"€/t.mp3", u8"€/u.mp3"}},
      {"never a folder above another album's",
       {{"\x80/", "t"}, {"\x80/\x80/", "m2"}, {"\x80/\x80/..", "t"}},
       {u8"€", u8"€/t.mp3", u8"€€", u8"€€/m2.mp3", u8"€€/t.mp3"}},
      {"never the working directory by \".\"",
       {{"\x80/", "t"}, {"\x80/.", "u"}},
       {u8"€", u8"€/t.mp3", u8"€/u.mp3"}},
      {"no folder in a track title", {{"\x80/", "\x80/x"}}, {u8"€", u8"€/€x.mp3"}},
      {"invalid pairs",
       {{"\xD0/..", "\xD0/"}, {"\xFF/", "\xFF/.."}},
       {u8"\uFFFD", u8"\uFFFD/\uFFFD.mp3", u8"\uFFFD/\uFFFD...mp3"}},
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

// What shortening means: of the stem and every prefix of it that ends after
// a code point, the longest whose name fits in 255 bytes of UTF-8 and 255
// UTF-16 units.
Text longest_name_that_fits(const Text& stem, const Text& suffix) {
  const auto fits = [](const Text& name) {
    const std::string on_disk = convert_encoding(name, Encoding::kGbk, Encoding::kUtf8);
    return on_disk.size() <= 255 &&
           convert_encoding(on_disk, Encoding::kUtf8, Encoding::kUtf16Le).size() <= 2 * 255;
  };
  const std::u32string code_points =
      utf8_code_points(convert_encoding(stem, Encoding::kGbk, Encoding::kUtf8));
  Text best = suffix;
  for (std::size_t n = 1; n <= code_points.size(); ++n) {
    const Text name = convert_encoding(code_points_utf8(code_points.substr(0, n)), Encoding::kUtf8,
                                       Encoding::kGbk) +
                      suffix;
    if (!fits(name)) break;
    best = name;
  }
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
      {"beyond the BMP: four bytes, two UTF-16 units", repeated(utf8_to_gbk("🎧"), 100)},
      {"a euro sign before four-byte forms", "\x80" + repeated(utf8_to_gbk("한"), 100)},
      {"invalid pairs", repeated("\xFF\x30", 300)},
      {"a lone final lead byte", Text(300, 'a') + "\x81"},
      {"mixed", repeated("第1集:赤壁€之战/"_gbk, 40)},
      {"short", "第1集"_gbk},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Text stem = name_part(r.title);
    EXPECT_EQ(track_file_name(r.title), longest_name_that_fits(stem, ".mp3"));
    EXPECT_EQ(track_file_name(r.title, 12), longest_name_that_fits(stem, " (12).mp3"));
    EXPECT_EQ(album_folder_name(r.title), longest_name_that_fits(stem, ""));
  }
}

TEST(TrackFiles, TheTailOfAHugeTitleChangesNothing) {
  const Text huge = repeated("赤壁之战"_gbk, 1 << 17);  // 1 MiB
  const Text head = huge.substr(0, 2000);               // whole characters: 2000 is a multiple of 8
  EXPECT_EQ(track_file_name(huge), track_file_name(head));
  EXPECT_EQ(track_file_name(huge), longest_name_that_fits(head, ".mp3"));
  EXPECT_EQ(album_folder_name(huge), longest_name_that_fits(head, ""));
}

}  // namespace
}  // namespace orvendel
