// orvendel-cli update end to end: a library of album folders made by
// downloads, then changed as a listener changes it (an episode deleted, a
// folder renamed, an index damaged), brought up to date against the sample
// platform; the requests it makes, what it prints and the files after.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/album_index.h"
#include "cli_process.h"
#include "sample_platform/catalogue.h"
#include "sample_platform/sample_platform.h"
#include "support/eventually.h"
#include "support/saved_audio.h"
#include "support/temporary_folder.h"
#include "support/test_files.h"
#include "support/track_files.h"

namespace orvendel::cli {
namespace {

namespace fs = std::filesystem;
using sample::Quality;
using testing::Ran;
using testing::run_cli;

const sample::Album& album(const std::string& path) {
  const sample::Album* found = sample::catalogue().find_album(path);
  if (found == nullptr) throw std::logic_error("no album " + path);
  return *found;
}

std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class UpdateTest : public ::testing::Test {
 protected:
  Ran cli(std::vector<std::string> arguments, const fs::path& directory) const {
    arguments.insert(arguments.begin(), {"--site-base", platform_.base()});
    return run_cli(arguments, {.directory = directory});
  }

  // The requests since the last clear, by kind: "page /album/1002",
  // "document 1002001", "audio 1002001-32".
  std::multiset<std::string> requests() const {
    std::multiset<std::string> kinds;
    for (const std::string& r : platform_.requests()) {
      if (r.starts_with("/album/")) {
        kinds.insert("page " + r);
      } else if (r.starts_with("/tracks/")) {
        kinds.insert("document " + r.substr(8, r.size() - 8 - 5));
      } else if (r.starts_with("/audio/")) {
        kinds.insert("audio " + r.substr(7, r.size() - 7 - 4));
      } else {
        kinds.insert(r);
      }
    }
    return kinds;
  }

  fs::path library() const {
    const fs::path dir = work_ / "library";
    fs::create_directories(dir);
    return dir;
  }

  sample::SamplePlatform platform_;
  const orvendel::testing::TemporaryFolder temporary_{"orvendel-update"};
  const fs::path& work_ = temporary_.path();
};

TEST_F(UpdateTest, BringsEveryAlbumFolderUpToDate) {
  const sample::Album& persons = album("/album/1002");   // up to date
  const sample::Album& faithful = album("/album/9001");  // seven tracks, named "{n} {title}"
  const sample::Album& paid = album("/album/1003");      // one free track, four paid
  const sample::Album& songs = album("/album/5001");     // two tracks, its folder renamed
  const fs::path lib = library();
  ASSERT_EQ(cli({"download", "/album/1002", "--all"}, lib).exit_code, 0);
  ASSERT_EQ(cli({"download", "/album/9001", "--items", "1-3", "--quality", "normal", "--name",
                 "{n} {title}"},
                lib)
                .exit_code,
            0);
  ASSERT_EQ(cli({"download", "/album/1003"}, lib).exit_code, 0);
  ASSERT_EQ(cli({"download", "/album/5001", "--items", "1"}, lib).exit_code, 0);

  const fs::path named = lib / *faithful.title;
  const auto file_of = [&](int place) {
    const sample::Track& t = faithful.tracks[static_cast<std::size_t>(place - 1)];
    return named / ("00" + std::to_string(place) + " " + t.title + ".mp3");
  };
  // Episode 2 heard and deleted; episode 3 as if it had failed: never held.
  ASSERT_TRUE(fs::remove(file_of(2)));
  ASSERT_TRUE(fs::remove(file_of(3)));
  const fs::path index = named / kAlbumIndexName;
  std::string text = orvendel::testing::read_file(index);
  const std::string third = "track " + faithful.tracks[2].id + "\n";
  ASSERT_NE(text.find(third), std::string::npos) << text;
  text.erase(text.find(third), third.size());
  write_text(index, text);
  // The site renamed the album since: the folder keeps the name it had.
  fs::rename(lib / *songs.title, lib / "字母歌 (old name)");
  // Folders an update passes over: one without an index, a hidden one, one
  // of another site.
  fs::create_directories(lib / "notes");
  write_text(lib / "notes" / "a.txt", "not an album");
  fs::create_directories(lib / ".hidden");
  fs::copy_file(lib / *persons.title / kAlbumIndexName, lib / ".hidden" / kAlbumIndexName);
  fs::create_directories(lib / "elsewhere");
  write_text(lib / "elsewhere" / kAlbumIndexName,
             "orvendel-album 1\nalbum /album/1\nsite http://127.0.0.1:9\nquality high\n");

  const auto before = orvendel::testing::track_files_under(lib);
  platform_.clear_requests();
  const Ran ran = cli({"update", lib.string()}, work_);
  EXPECT_EQ(ran.exit_code, 0) << ran.err;
  // The tracks saved, as download prints them (the files by the folder's
  // template: "003 𠮷野家的故事.mp3"), then one line an album.
  std::map<std::string, fs::path> saved;  // id -> file
  std::vector<std::string> printed;
  for (const std::string& line : sorted_lines(ran.out)) {
    const std::size_t last_tab = line.rfind('\t');
    if (last_tab != std::string::npos && line.starts_with("已完成\t"))
      saved[line.substr(10, line.find('\t', 10) - 10)] = line.substr(last_tab + 1);
    printed.push_back(last_tab == std::string::npos ? line : line.substr(0, last_tab));
  }
  std::vector<std::string> want_printed = {
      *persons.title + ": 0 new, " + persons.track_count() + " already there, 0 failed",
      *faithful.title + ": 5 new, 2 already there, 0 failed",
      *paid.title + ": 0 new, 1 already there, 0 failed, 4 paid",
      "字母歌 (old name): 1 new, 1 already there, 0 failed",
      "已完成\t" + songs.tracks[1].id + "\t" + songs.tracks[1].listed_title};
  for (int place : {3, 4, 5, 6, 7}) {
    const sample::Track& t = faithful.tracks[static_cast<std::size_t>(place - 1)];
    want_printed.push_back("已完成\t" + t.id + "\t" + t.listed_title);
  }
  for (std::size_t i = 1; i < paid.tracks.size(); ++i) {
    want_printed.push_back("未下载，该专辑属于收费专辑\t" + paid.tracks[i].id + "\t" +
                           paid.tracks[i].listed_title);
  }
  std::sort(want_printed.begin(), want_printed.end());
  EXPECT_EQ(printed, want_printed);
  EXPECT_NE(ran.err.find("4 albums: 6 new, " + std::to_string(persons.tracks.size() + 4) +
                         " already there, 0 failed, 4 paid"),
            std::string::npos)
      << ran.err;
  EXPECT_NE(ran.err.find("elsewhere: http://127.0.0.1:9/album/1 is an album of another site"),
            std::string::npos)
      << ran.err;

  // One page an album; documents and audio only for what the folders never held.
  const std::multiset<std::string> pages = {"page /album/1002?page=1", "page /album/9001?page=1",
                                            "page /album/1003?page=1", "page /album/5001?page=1"};
  std::multiset<std::string> want = {"document " + songs.tracks[1].id,
                                     "audio " + songs.tracks[1].id + "-64"};
  for (int place : {3, 4, 5, 6, 7}) {
    want.insert("document " + faithful.tracks[static_cast<std::size_t>(place - 1)].id);
    want.insert("audio " + faithful.tracks[static_cast<std::size_t>(place - 1)].id + "-32");
  }
  want.insert(pages.begin(), pages.end());
  // A paid track is never held: its document is read at each update, in
  // case it has become free.
  std::multiset<std::string> paid_documents;
  for (std::size_t i = 1; i < paid.tracks.size(); ++i)
    paid_documents.insert("document " + paid.tracks[i].id);
  want.insert(paid_documents.begin(), paid_documents.end());
  EXPECT_EQ(requests(), want);

  // The files: the deleted episode stays deleted, the new ones named by the
  // folder's template at its quality, the renamed folder's track in it.
  EXPECT_TRUE(orvendel::testing::saved_as_listed(file_of(1), faithful.tracks[0], Quality::kNormal,
                                                 platform_.base()));
  for (int place : {3, 4, 5, 6, 7}) {
    const sample::Track& t = faithful.tracks[static_cast<std::size_t>(place - 1)];
    const fs::path file = saved[t.id];
    EXPECT_EQ(file.parent_path(), named);
    EXPECT_TRUE(file.filename().string().starts_with("00" + std::to_string(place) + " ")) << file;
    EXPECT_TRUE(orvendel::testing::saved_as_listed(file, t, Quality::kNormal, platform_.base()));
  }
  EXPECT_FALSE(fs::exists(file_of(2)));
  EXPECT_EQ(saved[songs.tracks[1].id],
            lib / "字母歌 (old name)" / (songs.tracks[1].title + ".mp3"));
  EXPECT_TRUE(orvendel::testing::saved_as_listed(saved[songs.tracks[1].id], songs.tracks[1],
                                                 Quality::kHigh, platform_.base()));
  EXPECT_FALSE(fs::exists(lib / *songs.title));
  auto after = orvendel::testing::track_files_under(lib);
  for (const std::string& f : before) after.erase(f);
  EXPECT_EQ(after.size(), 6u);
  const std::optional<AlbumIndex> now = parse_album_index(orvendel::testing::read_file(index));
  ASSERT_TRUE(now);
  EXPECT_EQ(now->albums.front().held.size(), faithful.tracks.size());  // 2 held, though deleted

  // Again, with a damaged index: it is made anew from the tags, nothing is
  // fetched but the pages, and --json gives one object an album.
  write_text(lib / *persons.title / kAlbumIndexName, "<html>");
  platform_.clear_requests();
  const Ran again = cli({"update", lib.string(), "--json"}, work_);
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_NE(again.err.find(*persons.title + ": the index was damaged"), std::string::npos)
      << again.err;
  want = pages;
  want.insert(paid_documents.begin(), paid_documents.end());
  EXPECT_EQ(requests(), want);
  std::map<std::string, nlohmann::json> objects;
  nlohmann::json closing;
  std::istringstream lines(again.out);
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json object = nlohmann::json::parse(line);
    if (object.contains("album")) {
      objects[object.at("path")] = object;
    } else {
      closing = object;
    }
  }
  ASSERT_EQ(objects.size(), 4u) << again.out;
  EXPECT_EQ(objects["/album/1002"].at("already_there"), persons.tracks.size());
  EXPECT_EQ(objects["/album/1002"].at("folder"), (lib / *persons.title).string());
  EXPECT_EQ(objects["/album/9001"].at("new"), 0);
  EXPECT_EQ(objects["/album/9001"].at("already_there"), 7);
  EXPECT_EQ(objects["/album/9001"].at("outcome"), "updated");
  EXPECT_EQ(closing.at("albums"), 4);
  EXPECT_EQ(closing.at("new"), 0);
  EXPECT_TRUE(
      parse_album_index(orvendel::testing::read_file(lib / *persons.title / kAlbumIndexName)));
}

// What an update comes to when something is wrong: exit code, what it
// says, and that nothing is made where nothing should be.
TEST_F(UpdateTest, ExitCodesForTimers) {
  const fs::path lib = library();
  const auto folder_of = [&](const std::string& name, const std::string& album_path,
                             const std::string& site) {
    fs::create_directories(lib / name);
    write_text(lib / name / kAlbumIndexName,
               "orvendel-album 1\nalbum " + album_path + "\nsite " + site + "\nquality high\n");
    return (lib / name).string();
  };
  const std::string ok = folder_of("ok", "/album/5001", platform_.base());
  const std::string gone = folder_of("gone", "/album/99999", platform_.base());
  // Of its nine tracks three fail (audio 404, document 404, not JSON); one
  // has no id and names no track an update could fetch.
  const std::string failing = folder_of("failing", "/album/7001", platform_.base());
  const std::string missing = (lib / "not mounted").string();

  const struct {
    std::string name;
    std::vector<std::string> arguments;
    int exit_code;
    std::string said;  // on stderr or stdout
  } rows[] = {
      {"a FOLDER that is not there",
       {"update", ok, missing},
       2,
       "update: " + missing + ": No such file or directory"},
      {"a file for a FOLDER", {"update", ok + "/" + kAlbumIndexName}, 2, "Not a directory"},
      {"an album gone from the site",
       {"update", gone},
       1,
       "gone: gone from the site (/album/99999)"},
      // Two documents cannot be read: the dry run says so as download's does.
      {"a dry run", {"update", failing, "--dry-run"}, 1, "failing: 6 to fetch, 0 already there\n"},
      {"tracks that cannot be saved",
       {"update", failing},
       1,
       "failing: 5 new, 0 already there, 3 failed"},
      {"an album gone and one up to date",
       {"update", gone, ok},
       1,
       "ok: 2 new, 0 already there, 0 failed"},
      {"a folder without album folders", {"update", work_.string()}, 0, "no album folder in"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    platform_.clear_requests();
    const Ran ran = cli(r.arguments, work_);
    EXPECT_EQ(ran.exit_code, r.exit_code) << ran.err;
    EXPECT_NE((ran.err + ran.out).find(r.said), std::string::npos) << ran.err << ran.out;
    if (r.exit_code == 2) {
      EXPECT_TRUE(platform_.requests().empty());
    }
  }
  EXPECT_FALSE(fs::exists(missing));

  // A site that cannot be reached at all.
  fs::create_directories(lib / "away");
  write_text(lib / "away" / kAlbumIndexName,
             "orvendel-album 1\nalbum /album/1\nsite http://127.0.0.1:9\nquality high\n");
  const Ran away = run_cli({"--site-base", "http://127.0.0.1:9", "update", (lib / "away").string()},
                           {.directory = work_});
  EXPECT_EQ(away.exit_code, 3) << away.err;
  EXPECT_NE(away.out.find("away: not read"), std::string::npos) << away.out;
}

// Two albums whose titles gave one folder: its index names both, and the
// update brings up each into that folder.
TEST_F(UpdateTest, AFolderOfTwoAlbumsBringsUpEach) {
  const sample::Album& songs = album("/album/5001");
  const sample::Album& paid = album("/album/1003");
  const fs::path folder = library() / "together";
  fs::create_directories(folder);
  write_text(folder / kAlbumIndexName, "orvendel-album 1\nalbum /album/5001\nsite " +
                                           platform_.base() + "\nquality high\ntrack " +
                                           songs.tracks[0].id + "\nalbum /album/1003\nsite " +
                                           platform_.base() + "\nquality normal\n");
  const Ran ran = cli({"update", folder.string()}, work_);
  EXPECT_EQ(ran.exit_code, 0) << ran.err;
  EXPECT_NE(ran.out.find("together /album/5001: 1 new, 1 already there, 0 failed\n"),
            std::string::npos)
      << ran.out;
  EXPECT_NE(ran.out.find("together /album/1003: 1 new, 0 already there, 0 failed, 4 paid\n"),
            std::string::npos)
      << ran.out;
  EXPECT_TRUE(orvendel::testing::saved_as_listed(folder / (songs.tracks[1].title + ".mp3"),
                                                 songs.tracks[1], Quality::kHigh,
                                                 platform_.base()));
  EXPECT_TRUE(orvendel::testing::saved_as_listed(folder / (paid.tracks[0].title + ".mp3"),
                                                 paid.tracks[0], Quality::kNormal,
                                                 platform_.base()));
  const std::optional<AlbumIndex> index =
      parse_album_index(orvendel::testing::read_file(folder / kAlbumIndexName));
  ASSERT_TRUE(index);
  ASSERT_EQ(index->albums.size(), 2u);
  EXPECT_EQ(index->albums[0].held.size(), 2u);
  EXPECT_EQ(index->albums[1].held, std::set<Text>{paid.tracks[0].id});
}

// Many albums with something new share the run's transfers: no more audio
// transfers at once than --jobs over all of them.
TEST_F(UpdateTest, AlbumsShareTheTransfersAtOnce) {
  const fs::path lib = library();
  std::vector<std::string> arguments = {"update", lib.string(), "--jobs", "2"};
  for (int number = 2003; number <= 2008; ++number) {
    const std::string name = "album " + std::to_string(number);
    fs::create_directories(lib / name);
    write_text(lib / name / kAlbumIndexName, "orvendel-album 1\nalbum /album/" +
                                                 std::to_string(number) + "\nsite " +
                                                 platform_.base() + "\nquality high\n");
  }
  platform_.hold(sample::Route::kAudio);
  Ran ran;
  std::thread run([&] { ran = cli(arguments, work_); });
  const auto audio = [&] {
    int n = 0;
    for (const std::string& r : platform_.requests()) n += r.starts_with("/audio/");
    return n;
  };
  EXPECT_TRUE(orvendel::testing::eventually([&] { return audio() >= 2; }));
  platform_.release(sample::Route::kAudio);
  run.join();
  EXPECT_EQ(ran.exit_code, 0) << ran.err;
  EXPECT_EQ(platform_.most_audio_at_once(), 2);
}

}  // namespace
}  // namespace orvendel::cli
