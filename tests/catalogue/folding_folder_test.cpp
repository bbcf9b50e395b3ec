// The naming rules against a folder of a file system that ignores case
// (exFAT, FAT, Windows, macOS), kept in memory: a file put under a name
// replaces whatever file is there under any name that folds to it, as such
// a file system does. What the folder holds is read as a run reads it
// (AlbumOnDisk), names are given by the run's ledger, and each file is put
// in place as the run puts it; the fake folder fails the test whenever a
// file of one track would replace a file of another.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "catalogue/album_on_disk.h"
#include "catalogue/download_run.h"
#include "catalogue/file_names_ledger.h"
#include "text/case_folding.h"

namespace orvendel {
namespace {

constexpr const char* kFolder = "/stick/album";

class FoldingFolder {
 public:
  // A whole tagged file of track id under name, as a rename puts it: the
  // file under a name that folds to it is replaced, and the entry takes
  // the new name.
  void put(const Text& name, const Text& id) {
    File& file = files_[name_case_key(name)];
    if (!file.id.empty() && file.id != id)
      ADD_FAILURE() << name << " of " << id << " replaces " << file.name << " of " << file.id;
    file = {name, id};
  }
  // The folder as AlbumOnDisk reads it.
  AlbumOnDisk read() const {
    std::vector<TaggedFile> tagged;
    for (const auto& [key, file] : files_)
      tagged.push_back({.name = file.name, .id = file.id, .quality = "high", .whole = true});
    return AlbumOnDisk(kFolder, tagged);
  }
  std::map<Text, Text> names() const {  // name -> id
    std::map<Text, Text> out;
    for (const auto& [key, file] : files_) out[file.name] = file.id;
    return out;
  }

 private:
  struct File {
    Text name, id;
  };
  std::map<std::string, File> files_;  // by folded name
};

struct Listed {
  Text id, title;
};

// One run over folder: the tracks with a whole file there are found and
// keep it; every other track is fetched and put in place under the name
// the ledger gives it, in list order. The ids fetched.
std::vector<Text> run(FoldingFolder& folder, const std::vector<Listed>& list) {
  const AlbumOnDisk on_disk = folder.read();
  std::vector<Text> ids;
  for (const Listed& t : list) ids.push_back(t.id);
  FileNamesLedger ledger(ids);
  on_disk.enter_into(ledger, std::set<Text>(ids.begin(), ids.end()));
  std::vector<Text> fetched;
  for (std::size_t i = 0; i < list.size(); ++i) {
    ledger.place(i, Text(kFolder), {.title = list[i].title, .id = list[i].id});
    if (const TaggedFile* file = on_disk.whole_file(list[i].id, AudioQuality::kHigh)) {
      ledger.claim(i, file->name);
    } else {
      const std::optional<Text> name = ledger.certain_name(i);
      if (!name) {
        ADD_FAILURE() << "no certain name for " << list[i].id;
        continue;
      }
      ledger.claim(i, *name);
      folder.put(*name, list[i].id);
      fetched.push_back(list[i].id);
    }
    ledger.end(i, true);
  }
  return fetched;
}

TEST(FoldingFolder, TitlesThatDifferOnlyInCaseKeepAFileEach) {
  FoldingFolder folder;
  const std::vector<Listed> album = {{"1", "Intro"}, {"2", "intro"}, {"3", "INTRO"}};
  EXPECT_EQ(run(folder, album), (std::vector<Text>{"1", "2", "3"}));
  EXPECT_EQ(
      folder.names(),
      (std::map<Text, Text>{{"Intro.mp3", "1"}, {"intro (2).mp3", "2"}, {"INTRO (3).mp3", "3"}}));
  // A second run finds every file and fetches nothing.
  EXPECT_EQ(run(folder, album), std::vector<Text>{});
  EXPECT_EQ(folder.names().size(), 3u);
}

TEST(FoldingFolder, AFileOfAnotherTrackUnderAFoldedNameIsKept) {
  FoldingFolder folder;
  folder.put("INTRO.MP3", "other");
  folder.put("intro (2).MP3", "2");  // of a track this run does not list
  EXPECT_EQ(run(folder, {{"1", "Intro"}}), std::vector<Text>{"1"});
  EXPECT_EQ(folder.names(),
            (std::map<Text, Text>{
                {"INTRO.MP3", "other"}, {"intro (2).MP3", "2"}, {"Intro (3).mp3", "1"}}));
}

}  // namespace
}  // namespace orvendel
