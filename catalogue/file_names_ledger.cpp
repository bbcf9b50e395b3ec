/*
 * Keeps tracks_ in list order, one entry per id, and taken_, which maps folded folder/name keys to
 * who may use them. first_unended_ marks where certain_name's scan of earlier tracks begins. A
 * track goes through place, then claim of the name certain_name returns, then end. A saved end
 * turns the claim into a key owned by that id alone, and later tracks' may_take calls see that.
 */
#include "catalogue/file_names_ledger.h"

#include <utility>

#include "text/case_folding.h"
#include "text/file_system.h"

namespace orvendel {

FileNamesLedger::FileNamesLedger(const std::vector<Text>& ids, NameTemplate names)
    : names_(std::move(names)) {
  tracks_.reserve(ids.size());
  for (const Text& id : ids) tracks_.push_back({.id = id});
}

namespace {

// Where a name stands in the ledger: its folder and its name folded, so
// that names that differ only in case are one.
Text key_of(const Text& folder, const Text& name) { return join_path(folder, name_case_key(name)); }

}  // namespace

void FileNamesLedger::enter_taken(const Text& folder, const Text& name) {
  taken_[key_of(folder, name)].foreign = true;
}

void FileNamesLedger::enter_owned(const Text& folder, const Text& name, const Text& id) {
  taken_[key_of(folder, name)].owners.insert(id);
}

// A key nobody entered is free to all; a foreign key is free to none; an owned key is free only to
// its owners.
bool FileNamesLedger::may_take(const Text& key, const Text& id) const {
  const auto taken = taken_.find(key);
  return taken == taken_.end() || (!taken->second.foreign && taken->second.owners.contains(id));
}

void FileNamesLedger::place(std::size_t i, const std::optional<Text>& folder,
                            const TrackNaming& naming) {
  Track& track = tracks_[i];
  track.folder = folder;
  track.naming = naming;
  track.placed = true;
}

std::optional<Text> FileNamesLedger::certain_name(std::size_t i) const {
  const Track& track = tracks_[i];
  if (!track.placed || !track.folder || track.ended) return std::nullopt;
  Text name, key;
  // Tries numbers 1, 2, ... and keeps the first name whose folded key this id may take.
  for (int number = 1;; ++number) {
    name = names_.file_name(track.naming, number);
    key = key_of(*track.folder, name);
    if (may_take(key, track.id)) break;
  }
  // Tracks before first_unended_ have all ended and cannot stand in the way, so the scan starts
  // there.
  for (std::size_t j = first_unended_; j < i; ++j) {
    const Track& earlier = tracks_[j];
    if (earlier.ended || earlier.id == track.id) continue;
    if (!earlier.placed) return std::nullopt;  // it may yet go anywhere
    if (!earlier.folder) continue;
    // An earlier track with a claim blocks only its claimed key. One without a claim blocks if it
    // shares the folder and name may be one of its names: an earlier track titled "t" blocks "t
    // (3).mp3".
    const bool could_take = earlier.claimed ? key_of(*earlier.folder, *earlier.claimed) == key
                                            : *earlier.folder == *track.folder &&
                                                  names_.is_file_name(name, earlier.naming);
    if (could_take) return std::nullopt;
  }
  return name;
}

void FileNamesLedger::claim(std::size_t i, const Text& name) { tracks_[i].claimed = name; }

bool FileNamesLedger::claimed_by_its_id(std::size_t i, const Text& name) const {
  const Track& track = tracks_[i];
  if (!track.folder) return false;
  const Text key = key_of(*track.folder, name);
  for (std::size_t j = 0; j < tracks_.size(); ++j) {
    const Track& other = tracks_[j];
    if (j != i && other.id == track.id && other.folder && other.claimed &&
        key_of(*other.folder, *other.claimed) == key) {
      return true;
    }
  }
  return false;
}

void FileNamesLedger::end(std::size_t i, bool saved) {
  Track& track = tracks_[i];
  track.ended = true;
  while (first_unended_ < tracks_.size() && tracks_[first_unended_].ended) ++first_unended_;
  // The name is this track's from now on, whichever files of the run's
  // tracks an earlier version left under names that fold to it.
  if (saved && track.folder && track.claimed)
    taken_.insert_or_assign(key_of(*track.folder, *track.claimed), Taken{.owners = {track.id}});
}

}  // namespace orvendel
