#include "catalogue/file_names_ledger.h"

#include <utility>

#include "text/file_system.h"

namespace orvendel {

FileNamesLedger::FileNamesLedger(const std::vector<Text>& ids, NameTemplate names)
    : names_(std::move(names)) {
  tracks_.reserve(ids.size());
  for (const Text& id : ids) tracks_.push_back({.id = id});
}

void FileNamesLedger::enter_taken(const Text& folder, const Text& name) {
  taken_.insert_or_assign(join_path(folder, name), std::nullopt);
}

void FileNamesLedger::enter_owned(const Text& folder, const Text& name, const Text& id) {
  taken_.insert_or_assign(join_path(folder, name), id);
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
  Text name, path;
  for (int number = 1;; ++number) {
    name = names_.file_name(track.naming, number);
    path = join_path(*track.folder, name);
    const auto taken = taken_.find(path);
    if (taken == taken_.end() || taken->second == track.id) break;
  }
  for (std::size_t j = first_unended_; j < i; ++j) {
    const Track& earlier = tracks_[j];
    if (earlier.ended || earlier.id == track.id) continue;
    if (!earlier.placed) return std::nullopt;  // it may yet go anywhere
    if (!earlier.folder) continue;
    const bool could_take = earlier.claimed ? join_path(*earlier.folder, *earlier.claimed) == path
                                            : *earlier.folder == *track.folder &&
                                                  names_.is_file_name(name, earlier.naming);
    if (could_take) return std::nullopt;
  }
  return name;
}

void FileNamesLedger::claim(std::size_t i, const Text& name) { tracks_[i].claimed = name; }

void FileNamesLedger::end(std::size_t i, bool saved) {
  Track& track = tracks_[i];
  track.ended = true;
  while (first_unended_ < tracks_.size() && tracks_[first_unended_].ended) ++first_unended_;
  if (saved && track.folder && track.claimed)
    taken_.try_emplace(join_path(*track.folder, *track.claimed), track.id);
}

}  // namespace orvendel
