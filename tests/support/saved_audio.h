#pragma once
// A saved file checked against the audio the sample platform served: our
// tag at its start, read back through the program's own reader
// (read_saved_tag), recording what it should and the audio's length, then
// the served audio byte for byte without the tag it arrived with; or, for a
// body that is not MPEG audio, the served bytes exactly as they came.
//
// Both sides are told as one line, so that a test compares them as values
// (a map of files to lines, say) and a failure shows what differs.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "sample_platform/catalogue.h"
#include "support/test_files.h"
#include "tags/id3_tag.h"

namespace orvendel::testing {

// What the tag of a sample track saved at quality records: its title and
// album title as served, every character kept, the site base and id, the
// quality and, when known, its place in the album and the album's count.
inline TrackTag sample_tag(const sample::Track& track, sample::Quality quality,
                           const std::string& site_base, int place = 0, int track_count = 0) {
  const sample::Album* album = sample::catalogue().album_of(track);
  return {.title = track.title,
          .album = album && album->title ? *album->title : std::string(),
          .track_number = place,
          .track_count = place > 0 ? track_count : 0,
          .owner = site_base,
          .track_id = track.id,
          .quality = quality == sample::Quality::kHigh ? "high" : "normal"};
}

// FNV-1a of bytes, as hex.
inline std::string bytes_hash(std::string_view bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (const unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  std::ostringstream out;
  out << std::hex << h;
  return out.str();
}

// A tag's fields and the audio after it, as one line.
inline std::string tagged_line(const TrackTag& f, std::uint64_t recorded, std::string_view audio) {
  std::ostringstream line;
  line << "tagged {" << f.title << ", " << f.album << ", " << f.track_number << "/" << f.track_count
       << ", " << f.owner << ", " << f.track_id << ", " << f.quality << "}, audio of " << recorded
       << " bytes recorded, " << audio.size() << " after the tag, " << bytes_hash(audio);
  return line.str();
}

inline std::string untagged_line(std::string_view bytes) {
  return "as it came: " + std::to_string(bytes.size()) + " bytes, " + bytes_hash(bytes);
}

// What the file at path holds: our tag (with its UFID of owner) and the
// audio after it, or the bytes of a file without a tag of ours.
inline std::string saved_line(const std::filesystem::path& path, const std::string& owner) {
  const std::string saved = read_file(path);
  const std::optional<SavedTag> tag = read_saved_tag(saved, owner);
  if (!tag) return untagged_line(saved);
  return tagged_line(tag->fields, tag->audio_bytes,
                     std::string_view(saved).substr(static_cast<std::size_t>(tag->tag_bytes)));
}

// What a file of track saved at quality from site_base should hold.
inline std::string served_line(const sample::Track& track, sample::Quality quality,
                               const std::string& site_base, int place = 0, int track_count = 0) {
  const std::string served = sample::audio_bytes(track, quality);
  if (track.audio == sample::Audio::kNotMpeg) return untagged_line(served);
  const std::string_view audio =
      std::string_view(served).substr(sample::served_tag_bytes(track, quality));
  return tagged_line(sample_tag(track, quality, site_base, place, track_count), audio.size(),
                     audio);
}

// Whether the file at path is track as served at quality from site_base.
inline ::testing::AssertionResult saved_as_served(const std::filesystem::path& path,
                                                  const sample::Track& track,
                                                  sample::Quality quality,
                                                  const std::string& site_base, int place = 0,
                                                  int track_count = 0) {
  const std::string saved = saved_line(path, site_base);
  const std::string served = served_line(track, quality, site_base, place, track_count);
  if (saved == served) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << path << " holds\n  " << saved << "\nnot\n  " << served;
}

// A track's place in its sample album (from 1) and the album's track count,
// as a listing of the album gives them; {0, 0} for a track of no album.
struct ListedPlace {
  int place = 0;
  int count = 0;
};
inline ListedPlace listed_place(const sample::Track& track) {
  const sample::Album* album = sample::catalogue().album_of(track);
  if (album == nullptr) return {};
  for (std::size_t i = 0; i < album->tracks.size(); ++i)
    if (&album->tracks[i] == &track)
      return {static_cast<int>(i) + 1, static_cast<int>(album->tracks.size())};
  return {};
}

// served_line and saved_as_served for a track downloaded from its album's
// listing: its tag records its place in the album and the album's count.
inline std::string listed_line(const sample::Track& track, sample::Quality quality,
                               const std::string& site_base) {
  const ListedPlace listed = listed_place(track);
  return served_line(track, quality, site_base, listed.place, listed.count);
}
inline ::testing::AssertionResult saved_as_listed(const std::filesystem::path& path,
                                                  const sample::Track& track,
                                                  sample::Quality quality,
                                                  const std::string& site_base) {
  const ListedPlace listed = listed_place(track);
  return saved_as_served(path, track, quality, site_base, listed.place, listed.count);
}

}  // namespace orvendel::testing
