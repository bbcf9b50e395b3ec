#pragma once
// Bytes for the tag tests and the tag fuzzer, made by hand so that what the
// program reads is checked against an independent writer: ID3v2 tags of
// every version, and a file in memory for the streaming writer.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/test_text.h"
#include "tags/tagged_audio_writer.h"

namespace orvendel {

// gtest's printer for the fields of a tag.
inline void PrintTo(const TrackTag& t, std::ostream* out) {
  *out << "{" << t.title << ", " << t.album << ", " << t.track_number << "/" << t.track_count
       << ", " << t.owner << ", " << t.track_id << ", " << t.quality << ", " << t.album_address
       << ", " << t.name_template << "}";
}

inline void PrintTo(const SavedTag& t, std::ostream* out) {
  PrintTo(t.fields, out);
  *out << " in " << t.tag_bytes << " bytes before " << t.audio_bytes << " of audio";
}

}  // namespace orvendel

namespace orvendel::testing {

// size as four syncsafe bytes (7 bits each): ID3v2 header sizes, v2.4 frame sizes.
inline std::string syncsafe(std::uint32_t size) {
  std::string bytes;
  for (int shift = 21; shift >= 0; shift -= 7) bytes += static_cast<char>((size >> shift) & 0x7F);
  return bytes;
}

// size as big-endian bytes, count of them: v2.3 (4) and v2.2 (3) frame sizes.
inline std::string big_endian(std::uint32_t size, int count) {
  std::string bytes;
  for (int i = count - 1; i >= 0; --i) bytes += static_cast<char>((size >> (8 * i)) & 0xFF);
  return bytes;
}

// One frame of an ID3v2 tag of major version 2, 3 or 4: id, size, flags
// (none before v2.3), body.
inline std::string id3_frame(int major, std::string_view id, std::string_view body) {
  std::string frame(id);
  const auto size = static_cast<std::uint32_t>(body.size());
  if (major == 2) frame += big_endian(size, 3);
  if (major == 3) frame += big_endian(size, 4) + std::string(2, '\0');
  if (major == 4) frame += syncsafe(size) + std::string(2, '\0');
  return frame.append(body);
}

// A text frame's body in Latin-1 (encoding 0) or, for v2.4, UTF-8 (3).
inline std::string text_body(std::string_view text, char encoding = '\0') {
  return std::string(1, encoding).append(text);
}

// A TXXX body: encoding, description, NUL, value.
inline std::string txxx_body(std::string_view description, std::string_view value,
                             char encoding = '\0') {
  return text_body(description, encoding).append(1, '\0').append(value);
}

// A whole tag of frames and padding NULs; a v2.4 footer when asked ("3DI").
inline std::string id3_tag(int major, const std::string& frames, std::size_t padding = 0,
                           bool footer = false) {
  const std::string body = frames + std::string(padding, '\0');
  const char flags = footer ? '\x10' : '\0';
  std::string tag = std::string("ID3") + static_cast<char>(major) + '\0' + flags +
                    syncsafe(static_cast<std::uint32_t>(body.size())) + body;
  if (footer)
    tag += std::string("3DI") + static_cast<char>(major) + '\0' + flags +
           syncsafe(static_cast<std::uint32_t>(body.size()));
  return tag;
}

// The frames of a v2.3 tag as (id, body), walked by their 32-bit sizes up
// to the padding; empty when tag is not a v2.3 tag.
inline std::vector<std::pair<std::string, std::string>> v23_frames(std::string_view tag) {
  std::vector<std::pair<std::string, std::string>> frames;
  if (tag.size() < 10 || tag.substr(0, 4) != std::string_view("ID3\x03", 4)) return frames;
  std::size_t end = 10;
  for (int i = 6; i < 10; ++i) end += static_cast<std::size_t>(tag[i]) << (7 * (9 - i));
  std::size_t at = 10;
  while (at + 10 <= end && end <= tag.size() && tag[at] != '\0') {
    std::size_t size = 0;
    for (int i = 4; i < 8; ++i) size = size << 8 | static_cast<unsigned char>(tag[at + i]);
    if (size > end - at - 10) break;
    frames.emplace_back(std::string(tag.substr(at, 4)), std::string(tag.substr(at + 10, size)));
    at += 10 + size;
  }
  return frames;
}

// The site the tests' tags name as their owner.
inline const std::string kOwner = "http://www.orvendel.com";

// A tag with every field: the sample platform's first track.
inline TrackTag song() {
  return {.title = "ABC Song",
          .album = "ABC Song Album",
          .track_number = 1,
          .track_count = 2,
          .owner = kOwner,
          .track_id = "5001001",
          .quality = "high"};
}

// The tag with its audio length written in, as the writer leaves it.
inline std::string with_length(const RenderedTag& tag, std::uint64_t audio_bytes) {
  std::string bytes = tag.bytes;
  const std::string field = tag.audio_bytes_field(audio_bytes);
  return bytes.replace(tag.audio_bytes_at, field.size(), field);
}

// A tag's fields, what reading the rendered tag gives back, and the audio
// length it records: the cases every renderer and reader is held to.
struct TagCase {
  const char* name;
  TrackTag fields;
  TrackTag read;
  std::uint64_t audio_bytes;
};
inline std::vector<TagCase> tag_cases() {
  const std::string id64(64, '7'), id65(65, '7');
  const std::string beyond = utf8(u8"第001集 宴桃园豪杰三结义 \U0001F600\U00020BB7");
  const std::string album = utf8(u8"三国演义（评书全集）");
  return {
      {"every field", song(), song(), 31416},
      {"CJK and characters beyond U+FFFF",
       {beyond, album, 1, 250, kOwner, "1001001", "normal"},
       {beyond, album, 1, 250, kOwner, "1001001", "normal"},
       0},
      {"an empty album",
       {"t", "", 3, 12, kOwner, "1", "high"},
       {"t", "", 3, 12, kOwner, "1", "high"},
       1},
      {"no place",
       {"t", "a", 0, 12, kOwner, "1", "high"},
       {"t", "a", 0, 0, kOwner, "1", "high"},
       1},
      {"count unknown",
       {"t", "a", 3, 0, kOwner, "1", "high"},
       {"t", "a", 3, 0, kOwner, "1", "high"},
       1},
      {"count below the number",
       {"t", "a", 13, 12, kOwner, "1", "high"},
       {"t", "a", 13, 0, kOwner, "1", "high"},
       1},
      {"an id of 64 bytes",
       {"t", "a", 1, 1, kOwner, id64, "high"},
       {"t", "a", 1, 1, kOwner, id64, "high"},
       417},
      {"an id of 65 bytes: no UFID",
       {"t", "a", 1, 1, kOwner, id65, "high"},
       {"t", "a", 1, 1, "", "", "high"},
       417},
      {"no owner: no UFID", {"t", "a", 1, 1, "", "1", "high"}, {"t", "a", 1, 1, "", "", "high"}, 2},
      {"no quality", {"t", "a", 1, 1, kOwner, "1", ""}, {"t", "a", 1, 1, kOwner, "1", ""}, 2},
      {"nothing but the length", {}, {}, UINT64_MAX},
      {"the album's address and the name template",
       {"t", "a", 1, 1, kOwner, "1", "high", kOwner + "/album/1001", "{n} {title}"},
       {"t", "a", 1, 1, kOwner, "1", "high", kOwner + "/album/1001", "{n} {title}"},
       5},
      {"an address beyond ASCII, read back percent-encoded, and a template in CJK",
       {"t", "a", 1, 1, kOwner, "1", "", utf8(u8"http://h.t/专辑 1?%41"),
        utf8(u8"第{n}集 {title}")},
       {"t", "a", 1, 1, kOwner, "1", "", "http://h.t/%E4%B8%93%E8%BE%91%201?%41",
        utf8(u8"第{n}集 {title}")},
       6},
      {"an address alone",
       {"", "", 0, 0, "", "", "", "/album/7"},
       {"", "", 0, 0, "", "", "", "/album/7"},
       7},
  };
}

// An ASCII text as TagLib writes UTF-16: the little-endian byte order mark,
// then two bytes a character.
inline std::string utf16(std::string_view ascii) {
  std::string bytes("\xFF\xFE", 2);
  for (const char c : ascii) bytes.append(1, c).append(1, '\0');
  return bytes;
}

// A file in memory for the streaming writer; it can be made to fail from a
// given write on, or at its overwrite.
class MemoryFile final : public AudioSink {
 public:
  bool write(std::string_view bytes) override {
    if (writes_left_ == 0) return false;
    if (writes_left_ > 0) --writes_left_;
    bytes_.append(bytes);
    return true;
  }
  bool overwrite(std::int64_t offset, std::string_view bytes) override {
    if (!overwrite_works_ || offset < 0 || static_cast<std::size_t>(offset) > bytes_.size() ||
        bytes.size() > bytes_.size() - static_cast<std::size_t>(offset))
      return false;
    bytes_.replace(static_cast<std::size_t>(offset), bytes.size(), bytes);
    return true;
  }
  bool restart() override {
    bytes_.clear();
    return true;
  }

  const std::string& bytes() const { return bytes_; }
  // Writes after the next count fail; -1 (the start): none does.
  void fail_writes_after(int count) { writes_left_ = count; }
  void fail_overwrite() { overwrite_works_ = false; }

 private:
  std::string bytes_;
  int writes_left_ = -1;
  bool overwrite_works_ = true;
};

}  // namespace orvendel::testing
