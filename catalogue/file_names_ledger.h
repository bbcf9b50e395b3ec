#pragma once
// The names a list of tracks is saved under: which names are taken, which
// each track's file may still take, and when a whole file's name is certain.
// A plain value, with no lock of its own: the download run keeps one under
// its lock, and its tests run it by hand.
//
// The rule: a track's file takes the first of its names (the run's name
// template's file_name(track, 1), (track, 2), ...) in its folder that is not
// taken: no earlier track of the list of another id was saved under it, and
// it was not entered beforehand as taken, or as owned by a track of another
// id (a file found on disk). Names that differ only in case are one name
// (name_case_key): "Intro.mp3" taken, "intro" is saved as "intro (2).mp3",
// so that the folder keeps every file on a file system that ignores case. A track that is not saved
// takes none. So names depend only on the titles and on which earlier tracks were saved, never on
// which track finished first. Tracks are known by their place in the list, from 0.
//
// With a, b and d titled "t" and c titled "t (2)", all in one folder and all
// saved: a "t.mp3", b "t (2).mp3", c "t (2) (2).mp3", d "t (3).mp3", in
// whatever order their files became whole. d's name is certain only once
// a, b and c have ended or claimed names other than "t (3).mp3". Had b
// failed, c would take "t (2).mp3".

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "catalogue/name_template.h"
#include "text/text_types.h"

namespace orvendel {

class FileNamesLedger {
 public:
  // The tracks of the list, by id, in list order: none of them placed yet.
  // Their names are made by names.
  explicit FileNamesLedger(const std::vector<Text>& ids, NameTemplate names = {});

  // A file already in folder under name before any track was named (one
  // found on disk): no track of the list takes that name.
  void enter_taken(const Text& folder, const Text& name);
  // The same for a file that holds the track of id (its tag says so): only
  // the tracks of that id may take that name.
  void enter_owned(const Text& folder, const Text& name, const Text& id);

  // Track i goes into folder under a name made from track. nullopt: it
  // takes no name (no document, paid, no folder), as if it had ended
  // unsaved. Until then track i may take any name, so every later track's
  // name waits for it.
  void place(std::size_t i, const std::optional<Text>& folder, const TrackNaming& track);

  // Track i's file name (without the folder), once it is certain: the first
  // of its names that is not taken, when no earlier track still under way
  // could take it (one not yet placed, one in the same folder that may
  // still be named so, or one that claimed
  // that very name). Tracks of track i's own id never stand in its way: a
  // track listed twice is saved under one name. nullopt while it is not
  // certain, and for a track that is not placed, placed nowhere or ended.
  std::optional<Text> certain_name(std::size_t i) const;

  // Track i's file is being put in place under name (certain_name(i)): no
  // other track takes it while that lasts.
  void claim(std::size_t i, const Text& name);

  // Whether a track of track i's own id, other than i, claimed name in
  // track i's folder (names that fold alike count as one), whether or not
  // it has ended: a file found under that name may then be its file, going
  // into place or in place already, and is no other track's. A track
  // listed twice: the second copy's file replaces the first's. false for a
  // track not placed in a folder.
  bool claimed_by_its_id(std::size_t i, const Text& name) const;

  // Track i has ended: saved under the name it claimed, or not saved at all
  // (then its claim, if any, is let go). When noting the name runs out of
  // memory the track still ends, unsaved as far as names go: a later track
  // may then take its name.
  void end(std::size_t i, bool saved);

  // The first track that has not ended, or the number of tracks.
  std::size_t first_unended() const { return first_unended_; }

 private:
  struct Track {
    Text id = {};
    bool placed = false;
    std::optional<Text> folder = {};  // nullopt once placed: takes no name
    TrackNaming naming = {};
    std::optional<Text> claimed = {};  // the name its file is being put under
    bool ended = false;
  };

  NameTemplate names_;
  std::vector<Track> tracks_;
  std::size_t first_unended_ = 0;
  // Who may take the names that fold to one key (key_of: the folder and the
  // name folded). A file entered as taken makes the key foreign: no track
  // takes it. Files an earlier version saved under names that now fold
  // together give the key several owners: the first of them in the list
  // takes the name, and once it has ended saved the key is its alone, so
  // the others move on to their next names.
  struct Taken {
    bool foreign = false;
    std::set<Text> owners = {};
  };
  bool may_take(const Text& key, const Text& id) const;
  std::map<Text, Taken> taken_;
};

}  // namespace orvendel
