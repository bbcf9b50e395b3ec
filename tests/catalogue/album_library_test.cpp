// A library of album folders as an update finds and reads it: which
// folders are album folders, which albums of which site each holds, and
// which listed tracks a folder never held.
#include "catalogue/album_library.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temporary_folder.h"
#include "text/encoding.h"
#include "text/gbk_literal.h"

namespace orvendel {
namespace {

namespace fs = std::filesystem;

Text gbk_path(const fs::path& path) {
  return convert_encoding(path.string(), Encoding::kUtf8, Encoding::kGbk);
}

void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

const std::string kIndex = "orvendel-album 1\n";

TEST(AlbumLibrary, TheAlbumFoldersOfAFolderAndOneLevelDown) {
  const testing::TemporaryFolder temporary;
  const fs::path root = temporary.path() / "音乐";
  write_text(root / kAlbumIndexName, kIndex);  // the folder itself is one
  write_text(root / "三国" / kAlbumIndexName, kIndex);
  write_text(root / "b" / kAlbumIndexName, kIndex);
  write_text(root / ".hidden" / kAlbumIndexName, kIndex);       // passed over
  write_text(root / "b" / "deeper" / kAlbumIndexName, kIndex);  // too deep
  write_text(root / "notes" / "a.txt", "not an album");         // no index
  write_text(root / "a file", "");
  fs::create_directories(root / "damaged" / kAlbumIndexName);  // an index of any kind counts
  fs::create_symlink(root / "三国", root / "linked");          // a link to a folder counts

  const AlbumFolders found = find_album_folders(gbk_path(root));
  EXPECT_EQ(found.error, 0);
  const Text r = gbk_path(root);
  EXPECT_EQ(found.folders,
            (std::vector<Text>{r, r + "/b", r + "/damaged", r + "/linked", r + "/" + "三国"_gbk}));

  const struct {
    fs::path root;
    int error;
  } rows[] = {
      {temporary.path() / "not mounted", ENOENT},
      {root / "a file", ENOTDIR},
  };
  for (const auto& row : rows) {
    const AlbumFolders none = find_album_folders(gbk_path(row.root));
    EXPECT_EQ(none.error, row.error) << row.root;
    EXPECT_TRUE(none.folders.empty());
  }
  EXPECT_FALSE(fs::exists(temporary.path() / "not mounted"));
}

TEST(AlbumLibrary, OnlyTheAlbumsOfTheSiteTalkedTo) {
  const testing::TemporaryFolder temporary;
  write_text(temporary.path() / kAlbumIndexName,
             kIndex +
                 "album /album/1\nsite http://h.t\nquality normal\nnames {n}\ntrack 7\n"
                 "album /album/2\nsite http://h.t.evil\nquality high\n"
                 "album /album/3\nsite http://h.t\nquality high\n");
  const FolderAlbums albums = albums_of_folder(gbk_path(temporary.path()), "http://h.t");
  ASSERT_EQ(albums.albums.size(), 2u);
  EXPECT_EQ(albums.albums[0].address.path, "/album/1");
  EXPECT_EQ(albums.albums[0].quality, AudioQuality::kNormal);
  EXPECT_EQ(albums.albums[0].names, "{n}");
  EXPECT_EQ(albums.albums[0].held, std::set<Text>{"7"});
  EXPECT_EQ(albums.albums[1].address.path, "/album/3");
  EXPECT_EQ(albums.other_sites, (std::vector<AlbumAddress>{{"http://h.t.evil", "/album/2"}}));
  EXPECT_FALSE(albums.rebuilt);

  // A damaged index with no file to tell its album: nothing, said.
  write_text(temporary.path() / kAlbumIndexName, "<html>");
  const FolderAlbums damaged = albums_of_folder(gbk_path(temporary.path()), "http://h.t");
  EXPECT_TRUE(damaged.rebuilt);
  EXPECT_TRUE(damaged.albums.empty());
}

TEST(AlbumLibrary, TheTracksAFolderNeverHeld) {
  const IndexedAlbum album{.address = {"http://h.t", "/album/1"}, .held = {"1", "4"}};
  const struct {
    std::vector<Text> listed;
    std::vector<std::size_t> want;
  } rows[] = {
      {{"1", "2", "3", "2", ""}, {1, 2}},  // a repeated id once, an id-less item never
      {{"1", "4"}, {}},                    // up to date
      {{}, {}},
      {{"9", "8"}, {0, 1}},  // the album's order kept
  };
  for (const auto& row : rows) EXPECT_EQ(tracks_never_held(row.listed, album), row.want);
}

}  // namespace
}  // namespace orvendel
