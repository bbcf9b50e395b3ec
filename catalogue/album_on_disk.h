#pragma once
// What an album folder holds already, as the tags of its files say: which
// tracks are there whole (and need not be fetched again), and which names
// no track of a run may take over. A plain value: the download run reads a
// folder into one once, before it names anything, and its tests make one
// by hand.

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "catalogue/download_run.h"
#include "catalogue/file_names_ledger.h"
#include "text/text_types.h"

namespace orvendel {

// Whether a file saved at saved ("high", "normal", as its tag records it)
// serves a request for wanted: high serves either, normal only normal,
// anything else none. ("high", kNormal) -> true, ("normal", kHigh) -> false.
bool quality_serves(const Text& saved, AudioQuality wanted);

// A file of the folder with a tag of ours.
struct TaggedFile {
  Text name;  // in the folder: "第1集.mp3"
  // The track its tag names for the run's site (its UFID of that owner);
  // "" when the tag names no track of that site (saved from another).
  Text id = {};
  Text title = {};     // the tag's title, GBK
  Text quality = {};   // "high", "normal"
  bool whole = false;  // as long as its tag records (SavedFile::whole)
  // The album's whole address (WOAS) and the name template (its TXXX) the
  // file was saved with, GBK; "" when the tag records none.
  Text album_url = {};
  Text names = {};

  friend bool operator==(const TaggedFile&, const TaggedFile&) = default;
};

class AlbumOnDisk {
 public:
  // The files of folder read for site_base (GBK): the tag at each one's
  // start (read_saved_file: its first bytes and the tag, never the audio),
  // the files of a large folder on two threads at once.
  // A file without a tag of ours (untagged, another program's tag, cut
  // inside its tag) is not kept: it is no track's, and a new file may
  // replace it as before; nor is an unfinished file (is_unfinished_file_name),
  // whose tag is ours. A folder that cannot be read holds nothing.
  static AlbumOnDisk read(const Text& folder, const Text& site_base);

  AlbumOnDisk(Text folder, std::vector<TaggedFile> files);

  const Text& folder() const { return folder_; }
  const std::vector<TaggedFile>& files() const { return files_; }
  // The names of every regular file the folder held when read
  // (file_names_in's, tagged or not, unfinished ones included), so that
  // what else the run looks for there needs no second listing; empty for
  // one made of files alone.
  const std::vector<Text>& names() const { return names_; }

  // The file that holds track id whole at a quality serving wanted: the
  // first in files() order; nullptr when none does (none of it, only a
  // lower quality, only cut or grown ones). kNormal finds a whole file of
  // either quality.
  const TaggedFile* whole_file(const Text& id, AudioQuality wanted) const;

  // Enters every name into ledger before any track is named: a file of a
  // track of ids is owned by that track (only it may take the name), any
  // other tagged file is taken (no track of the run replaces it). The
  // ledger folds case: "intro.mp3" of another track takes "Intro.mp3" too.
  void enter_into(FileNamesLedger& ledger, const std::set<Text>& ids) const;

  // Whether another file of files() has a name that differs from file's
  // only in case ("Intro.mp3" and "intro.mp3", as an earlier version saved
  // them on a file system that tells them apart): the two cannot both keep
  // their names on one that does not.
  bool shares_name_folded(const TaggedFile& file) const;

 private:
  Text folder_;
  std::vector<TaggedFile> files_;
  std::vector<Text> names_;
  std::map<Text, std::vector<std::size_t>> by_id_;  // id -> its files' places in files_
  std::map<std::string, int> folded_names_;         // name_case_key -> files of that key
};

// What a run may do with the file that path finds on disk (on a file system
// that ignores case, the file under any name that folds to path's), as the
// tag at its start says for site_base: kReplace when there is none, it has
// no tag of ours, or its tag names track id; kKeep when its tag names
// another track, or a track of another site. The same rule as AlbumOnDisk's.
enum class FileAtName { kNone, kReplace, kKeep };
FileAtName file_at_name(const Text& path, const Text& site_base, const Text& id);

}  // namespace orvendel
