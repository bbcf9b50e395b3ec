// The album folder's index: its file format as a table of files and what
// they read as, the round trip, reading and writing it in a folder, and
// the rules that merge into it and rebuild it from the files' tags.
#include "catalogue/album_index.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temporary_folder.h"
#include "support/test_files.h"
#include "text/encoding.h"
#include "text/file_system.h"
#include "text/gbk_literal.h"

namespace orvendel {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TemporaryFolder;

// kAlbum and kOther share one site base and differ only in path, so the rows below check that
// blocks are told apart by the whole address.
const AlbumAddress kAlbum{"http://h.t", "/album/1001"};
const AlbumAddress kOther{"http://h.t", "/album/1002"};

// Builds an IndexedAlbum in the order of its members: address, quality, names pattern, held track
// ids and the block's unknown lines, which default to none.
IndexedAlbum album(AlbumAddress address, AudioQuality quality, Text names, std::set<Text> held,
                   TextList other = {}) {
  return {std::move(address), quality, std::move(names), std::move(held), std::move(other)};
}

// The rows show album_on_site accepting a URL only when the site base is followed directly by a
// path longer than a lone slash; a longer host, a port, another host, a bare base, an empty base
// or an empty URL give nullopt.
TEST(AlbumIndex, AnAlbumsAddressAndTheWayBack) {
  EXPECT_EQ(album_url(kAlbum), "http://h.t/album/1001");
  const struct {
    Text url;
    Text site_base;
    std::optional<AlbumAddress> want;
  } rows[] = {
      {"http://h.t/album/1001", "http://h.t", kAlbum},
      {"http://h.t/a", "http://h.t", AlbumAddress{"http://h.t", "/a"}},
      {"http://h.t.evil/album/1", "http://h.t", std::nullopt},
      {"http://h.t:8080/album/1", "http://h.t", std::nullopt},
      {"http://g.t/album/1", "http://h.t", std::nullopt},
      {"http://h.t/", "http://h.t", std::nullopt},
      {"http://h.t", "http://h.t", std::nullopt},
      {"/album/1", "", std::nullopt},
      {"", "http://h.t", std::nullopt},
  };
  for (const auto& r : rows) {
    // One loop checks every row, so the trace labels a failure with the row's URL and base.
    SCOPED_TRACE(r.url + " on " + r.site_base);
    EXPECT_EQ(album_on_site(r.url, r.site_base), r.want);
  }
}

TEST(AlbumIndex, ReadsWhatItsFileSays) {
  // The version line: the rows show any positive decimal without a leading zero reads, with or
  // without a final line feed, while 0, 01, 1x, a missing number or a leading space make the file
  // damaged.
  const std::string head = "orvendel-album 1\n";
  // The least a block needs: its album path, then site and quality once each in either order; a
  // missing or repeated field, a quality other than high or normal, an empty path, an empty track
  // id, an unknown escape or a trailing backslash is damage.
  const std::string block = "album /album/1001\nsite http://h.t\nquality high\n";
  // Each row pairs a file's bytes with the index it must give; nullopt means parse_album_index
  // reports damage instead of returning part of an index.
  const struct {
    std::string file;
    std::optional<AlbumIndex> want;
  } rows[] = {
      {head, AlbumIndex{}},
      {"orvendel-album 7\n", AlbumIndex{}},  // a later version reads
      {"orvendel-album 1", AlbumIndex{}},    // no line feed at the end
      {head + block + "track 1001001\ntrack 1001002\n",
       AlbumIndex{{album(kAlbum, AudioQuality::kHigh, "", {"1001001", "1001002"})}}},
      // The order of site and quality within a block does not matter; a
      // CR before the line feed is part of the line end; empty lines pass.
      {"orvendel-album 1\r\nalbum /album/1001\r\n\r\nquality normal\r\nsite http://h.t\r\n"
       "names {n} {title}\r\ntrack 9\r\n",
       AlbumIndex{{album(kAlbum, AudioQuality::kNormal, "{n} {title}", {"9"})}}},
      // Escapes, and UTF-8 read into GBK.
      {head + block + "names \\\\a\\nb\\r\xE7\xAC\xAC{n}\xE9\x9B\x86\n",
       AlbumIndex{{album(kAlbum, AudioQuality::kHigh,
                         "\\a\nb\r"
                         "第{n}集"_gbk,
                         {})}}},
      // Two albums that gave one folder name.
      {head + block + "album /album/1002\nsite http://h.t\nquality normal\ntrack 5\n",
       AlbumIndex{{album(kAlbum, AudioQuality::kHigh, "", {}),
                   album(kOther, AudioQuality::kNormal, "", {"5"})}}},
      // Every CR before a line feed is part of the line end.
      {head + block + "played 7\r\r\n",
       AlbumIndex{{album(kAlbum, AudioQuality::kHigh, "", {}, {"played 7"})}}},
      // Lines of a newer version are kept where they stood.
      {head + "library-note kept\n" + block + "played 1001001\n",
       AlbumIndex{{album(kAlbum, AudioQuality::kHigh, "", {}, {"played 1001001"})},
                  {"library-note kept"}}},
      // Damaged.
      {"", std::nullopt},
      {"\n", std::nullopt},
      {"<html>\n", std::nullopt},
      {"orvendel-album\n", std::nullopt},
      {"orvendel-album 0\n", std::nullopt},
      {"orvendel-album 01\n", std::nullopt},
      {"orvendel-album 1x\n", std::nullopt},
      {" orvendel-album 1\n", std::nullopt},
      {head + "track 1\n", std::nullopt},                             // outside a block
      {head + "album /album/1001\nquality high\n", std::nullopt},     // no site
      {head + "album /album/1001\nsite http://h.t\n", std::nullopt},  // no quality
      {head + block + "quality normal\n", std::nullopt},              // twice
      {head + block + "site http://g.t\n", std::nullopt},
      {head + block + "names a\nnames b\n", std::nullopt},
      {head + "album /album/1001\nsite http://h.t\nquality low\n", std::nullopt},
      {head + "album \nsite http://h.t\nquality high\n", std::nullopt},
      {head + "album\nsite http://h.t\nquality high\n", std::nullopt},
      {head + block + "track \n", std::nullopt},
      {head + block + "track\n", std::nullopt},
      {head + block + "names a\\tb\n", std::nullopt},
      {head + block + "names a\\\n", std::nullopt},
      {head + block + block, std::nullopt},                   // one address twice
      {head + block + "names \xFF\n", std::nullopt},          // not UTF-8
      {head + block + "names \xED\xA0\x80\n", std::nullopt},  // a lone surrogate
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.file);
    EXPECT_EQ(parse_album_index(r.file), r.want);
  }
}

// The string_view literals keep the NUL byte, where a plain C string would end early; a NUL inside
// a known field and inside an unknown line are both damage.
TEST(AlbumIndex, ANulInsideTheFileIsDamage) {
  using namespace std::string_view_literals;
  EXPECT_EQ(parse_album_index("orvendel-album 1\nalbum /a\0b\nsite http://h.t\nquality high\n"sv),
            std::nullopt);
  EXPECT_EQ(parse_album_index("orvendel-album 1\nx\0\n"sv), std::nullopt);
}

TEST(AlbumIndex, IsWrittenAsTheExampleAndReadsBackAsItWas) {
  const AlbumIndex index{{album(kAlbum, AudioQuality::kHigh, "{n} {title}", {"1001002", "1001001"}),
                          album({"http://h.t", "/album/\xB5\xDA"}, AudioQuality::kNormal,
                                "\\\n\r 第{n}集"_gbk, {"b", "a"}, {"played b"})},
                         {"library-note kept"}};
  // The second block has a GBK path and names holding a backslash, a line feed and a CR, so
  // escaping and the conversion to UTF-8 both show in the text.
  const std::string file = render_album_index(index);
  // The expected text fixes the layout: version line, lines kept outside blocks, then per block
  // album, site, quality, names, tracks in ascending order (1001001 before 1001002, whatever order
  // they were given in) and its kept lines last.
  EXPECT_EQ(file,
            "orvendel-album 1\n"
            "library-note kept\n"
            "album /album/1001\nsite http://h.t\nquality high\nnames {n} {title}\n"
            "track 1001001\ntrack 1001002\n"
            "album /album/\xE7\xAC\xAC\nsite http://h.t\nquality normal\n"
            "names \\\\\\n\\r \xE7\xAC\xAC{n}\xE9\x9B\x86\ntrack a\ntrack b\nplayed b\n");
  // Parsing the rendered text gives back an equal index, so render and parse undo each other on
  // this example.
  EXPECT_EQ(parse_album_index(file), index);
  // An empty index renders as the version line alone, which ReadsWhatItsFileSays reads back as an
  // empty index.
  EXPECT_EQ(render_album_index({}), "orvendel-album 1\n");
}

// Every character GBK and GB18030 hold makes the round trip, in every value.
TEST(AlbumIndex, AnyTextMakesTheRoundTrip) {
  // Spaces at the ends, a literal backslash-n, converted Chinese and emoji text, a CR LF pair, a
  // lone backslash and a lone 0x80 byte.
  const Text texts[] = {"a b",    " lead and trail ",
                        "\\n",    convert_encoding("耳机🎧", Encoding::kUtf8, Encoding::kGbk),
                        "x\r\ny", "\\",
                        "\x80"};
  for (const Text& text : texts) {
    SCOPED_TRACE(text);
    // Each text goes into the site, the path, the names and a held id at once, so every field must
    // survive rendering and parsing.
    const AlbumIndex index{
        {album({"http://h.t" + text, "/album/" + text}, AudioQuality::kNormal, text, {text, "1"})}};
    EXPECT_EQ(parse_album_index(render_album_index(index)), index);
  }
}

TEST(AlbumIndex, ReadFromAFolder) {
  TemporaryFolder folder;
  const Text path = folder.path().string();
  // A folder without the file and a folder that does not exist both read as kMissing, not
  // kDamaged.
  EXPECT_EQ(read_album_index(path).state, AlbumIndexState::kMissing);
  EXPECT_EQ(read_album_index(path + "/no such folder").state, AlbumIndexState::kMissing);

  std::ofstream(folder / kAlbumIndexName) << "orvendel-album 1\n"
                                             "album /album/1001\nsite http://h.t\nquality high\n";
  const AlbumIndexReading read = read_album_index(path);
  EXPECT_EQ(read.state, AlbumIndexState::kRead);
  EXPECT_EQ(read.index, AlbumIndex{{album(kAlbum, AudioQuality::kHigh, "", {})}});

  // Replaces the file with a track line outside any block, which parsing rejects.
  std::ofstream(folder / kAlbumIndexName) << "orvendel-album 1\ntrack 1\n";
  EXPECT_EQ(read_album_index(path).state, AlbumIndexState::kDamaged);
  // A damaged reading carries an empty index, not whatever part of the file was read before the
  // damage.
  EXPECT_EQ(read_album_index(path).index, AlbumIndex{});

  // Too large to be an index: refused without being read whole.
  fs::resize_file(folder / kAlbumIndexName, kLargestAlbumIndex + 1);
  EXPECT_EQ(read_album_index(path).state, AlbumIndexState::kDamaged);

  fs::remove(folder / kAlbumIndexName);
  // A folder under the index's name is damage rather than a missing index.
  fs::create_directory(folder / kAlbumIndexName);
  EXPECT_EQ(read_album_index(path).state, AlbumIndexState::kDamaged);
}

TEST(AlbumIndex, IsWrittenWholeInPlaceOfTheEarlierOne) {
  TemporaryFolder folder;
  const Text path = folder.path().string();
  AlbumIndex index;
  record_album(index, kAlbum, AudioQuality::kHigh, "{title}");
  // write_album_index returns 0 on success and an errno value otherwise; the second write replaces
  // the first.
  ASSERT_EQ(write_album_index(path, index), 0);
  add_held_tracks(index, kAlbum, {"1001001"});
  ASSERT_EQ(write_album_index(path, index), 0);

  // The file on disk is exactly the rendering of the latest index.
  EXPECT_EQ(read_file(folder / kAlbumIndexName), render_album_index(index));
  EXPECT_EQ(read_album_index(path).index, index);
  // Only the index: its temporary file went into it.
  EXPECT_EQ(testing::files_under(folder.path()), std::set<std::string>{kAlbumIndexName});

  // A folder that does not exist gives ENOENT.
  EXPECT_EQ(write_album_index(path + "/no such folder", index), ENOENT);
}

// A write that cannot be put in place (the index's name taken by a folder,
// which rename cannot replace) fails with the reason and leaves no
// temporary file behind.
TEST(AlbumIndex, AFailedWriteLeavesNothingBehind) {
  TemporaryFolder folder;
  fs::create_directory(folder / kAlbumIndexName);
  std::ofstream(folder / kAlbumIndexName / "inside") << "x";
  AlbumIndex index;
  record_album(index, kAlbum, AudioQuality::kHigh, "");
  // The rename onto a non-empty folder fails with EISDIR, which is passed back as the result.
  EXPECT_EQ(write_album_index(folder.path().string(), index), EISDIR);
  EXPECT_EQ(testing::paths_under(folder.path()),
            (std::set<std::string>{kAlbumIndexName, std::string(kAlbumIndexName) + "/inside"}));
}

TEST(AlbumIndex, RecordsAlbumsAndTheTracksTheyHeld) {
  AlbumIndex index;
  // add_held_tracks returns false and changes nothing when no block has the address; record_album
  // must make the block first.
  EXPECT_FALSE(add_held_tracks(index, kAlbum, {"1"}));  // no block yet
  EXPECT_EQ(index, AlbumIndex{});

  record_album(index, kAlbum, AudioQuality::kHigh, "{title}");
  // The empty id is dropped and a repeated id merges, so three calls leave the held set as 1, 2
  // and 3.
  EXPECT_TRUE(add_held_tracks(index, kAlbum, {"2", "1", ""}));
  record_album(index, kOther, AudioQuality::kNormal, "");
  EXPECT_TRUE(add_held_tracks(index, kAlbum, {"3", "1"}));
  // Recorded again: quality replaced, names kept when "", held ids stay.
  record_album(index, kAlbum, AudioQuality::kNormal, "");
  EXPECT_EQ(index, (AlbumIndex{{album(kAlbum, AudioQuality::kNormal, "{title}", {"1", "2", "3"}),
                                album(kOther, AudioQuality::kNormal, "", {})}}));
  // A non-empty pattern replaces the names, and the held ids are still the three recorded earlier.
  record_album(index, kAlbum, AudioQuality::kHigh, "{n} {title}");
  EXPECT_EQ(index.find(kAlbum)->names, "{n} {title}");
  EXPECT_EQ(index.find(kAlbum)->held.size(), 3u);
  // An address with the same path on another site finds nothing.
  EXPECT_EQ(index.find({"http://other.t", "/album/1001"}), nullptr);
}

// The rows show the rebuilt quality as the one most counted files carry, high on a tie or when
// none count; a file whose last flag is false or whose id is empty is neither counted nor held,
// while one of an unknown quality is held but not counted.
TEST(AlbumIndex, IsRebuiltFromTheFilesTags) {
  const struct {
    const char* what;
    std::vector<TaggedFile> files;
    AudioQuality quality;
    std::set<Text> held;
  } rows[] = {
      {"no files", {}, AudioQuality::kHigh, {}},
      {"most at normal",
       {{"a.mp3", "1", "a", "normal", true},
        {"b.mp3", "2", "b", "normal", true},
        {"c.mp3", "3", "c", "high", true}},
       AudioQuality::kNormal,
       {"1", "2", "3"}},
      {"a tie",
       {{"a.mp3", "1", "a", "normal", true}, {"c.mp3", "3", "c", "high", true}},
       AudioQuality::kHigh,
       {"1", "3"}},
      {"cut short, of another site, of an unknown quality",
       {{"d.mp3", "4", "d", "normal", false},
        {"e.mp3", "", "e", "normal", true},
        {"f.mp3", "6", "f", "low", true},
        {"g.mp3", "6", "g", "low", true}},
       AudioQuality::kHigh,
       {"6"}},
      {"one track in two files",
       {{"a.mp3", "1", "a", "normal", true},
        {"a (2).mp3", "1", "a", "normal", true},
        {"c.mp3", "3", "c", "high", true}},
       AudioQuality::kNormal,
       {"1", "3"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // Every row expects a single block for kAlbum carrying the names pattern unchanged, only the
    // quality and held ids coming from the files.
    EXPECT_EQ(rebuild_album_index(r.files, kAlbum, "{n} {title}"),
              AlbumIndex{{album(kAlbum, r.quality, "{n} {title}", r.held)}});
  }
}

}  // namespace
}  // namespace orvendel
