#include "tags/own_tag.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "tags/mpeg_audio.h"
#include "text/encoding.h"

namespace orvendel {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

constexpr std::size_t kHeaderBytes = 10;             // the tag's header, and each v2.3 frame's
constexpr std::size_t kLargestTagSize = 0x0FFFFFFF;  // what four syncsafe bytes hold
constexpr char kLatin1 = '\0';
constexpr char kUtf16 = '\x01';
constexpr std::string_view kMark = "\xFF\xFE"sv;  // little-endian units follow
constexpr std::string_view kNulUnit = "\0\0"sv;

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::uint32_t big_endian(std::string_view four) {
  std::uint32_t n = 0;
  for (const char c : four.substr(0, 4)) n = n << 8 | static_cast<unsigned char>(c);
  return n;
}

// ---- Rendering.

// text as UTF-16 units, little-endian, without a mark; nullopt when text
// is not valid UTF-8 (it would have come back with U+FFFD) or holds a NUL.
std::optional<std::string> utf16_units(std::string_view utf8) {
  if (utf8.find('\0') != std::string_view::npos) return std::nullopt;
  if (is_ascii(utf8)) {  // most of our texts: each byte its unit
    std::string units(2 * utf8.size(), '\0');
    for (std::size_t i = 0; i < utf8.size(); ++i) units[2 * i] = utf8[i];
    return units;
  }
  std::string units = convert_encoding(utf8, Encoding::kUtf8, Encoding::kUtf16Le);
  if (convert_encoding(units, Encoding::kUtf16Le, Encoding::kUtf8) != utf8) return std::nullopt;
  return units;
}

void append_frame(std::string& tag, std::string_view id, std::string_view body) {
  const auto size = static_cast<std::uint32_t>(body.size());
  tag.append(id);
  for (int shift = 24; shift >= 0; shift -= 8) tag += static_cast<char>(size >> shift & 0xFF);
  tag.append(2, '\0');
  tag.append(body);
}

// A frame of one UTF-16 text; false when text cannot be rendered so.
bool append_text(std::string& tag, std::string_view id, std::string_view text) {
  if (text.empty()) return true;
  const std::optional<std::string> units = utf16_units(text);
  if (!units) return false;
  append_frame(tag, id, std::string(1, kUtf16).append(kMark).append(*units));
  return true;
}

// A TXXX of description and value in UTF-16; the offset of the value's
// first unit in tag, or nullopt when a text cannot be rendered so.
std::optional<std::size_t> append_txxx(std::string& tag, std::string_view description,
                                       std::string_view value) {
  const std::optional<std::string> described = utf16_units(description);
  const std::optional<std::string> valued = utf16_units(value);
  if (!described || !valued) return std::nullopt;
  const std::string body =
      std::string(1, kUtf16).append(kMark).append(*described).append(kNulUnit).append(kMark);
  append_frame(tag, "TXXX", body + *valued);
  return tag.size() - valued->size();
}

// ---- Reading.

// The UTF-8 of UTF-16 units, little-endian and without a mark; nullopt for
// an odd byte, a NUL unit (a second string) or a surrogate not in a pair.
std::optional<std::string> utf8_of_units(std::string_view units) {
  if (units.size() % 2 != 0) return std::nullopt;
  std::string text;
  text.reserve(units.size() + units.size() / 2);
  const auto unit_at = [&](std::size_t at) {
    return static_cast<char32_t>(static_cast<unsigned char>(units[at]) |
                                 static_cast<unsigned char>(units[at + 1]) << 8);
  };
  for (std::size_t at = 0; at < units.size(); at += 2) {
    const char32_t unit = unit_at(at);
    if (unit == 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return std::nullopt;
    if (unit < 0xD800 || unit > 0xDBFF) {
      append_utf8(text, unit);
      continue;
    }
    if (at + 2 >= units.size()) return std::nullopt;
    const char32_t low = unit_at(at + 2);
    if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
    append_utf8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    at += 2;
  }
  return text;
}

// The units of one marked UTF-16 string that runs to the end of text, with
// at most a NUL unit after it; nullopt for anything else.
std::optional<std::string> marked_string(std::string_view text) {
  if (!text.starts_with(kMark)) return std::nullopt;
  text.remove_prefix(kMark.size());
  if (text.size() % 2 == 0 && text.ends_with(kNulUnit)) text.remove_suffix(kNulUnit.size());
  return utf8_of_units(text);
}

// A text frame's text, when it is our one UTF-16 string.
std::optional<std::string> own_text(std::string_view body) {
  if (body.empty() || body[0] != kUtf16) return std::nullopt;
  return marked_string(body.substr(1));
}

// A URL frame's text, as TagLib reads it: each byte one Latin-1 character,
// up to the first NUL (the caller cuts there).
std::string latin1_to_utf8(std::string_view latin1) {
  std::string text;
  text.reserve(latin1.size());
  for (const char c : latin1) append_utf8(text, static_cast<unsigned char>(c));
  return text;
}

// A TXXX body's description as it is stored, and what follows it.
struct Described {
  char encoding;
  std::string_view description;  // Latin-1 bytes, or UTF-16 units after the mark
  std::string_view rest;         // after the description's terminator; "" when none
};

// Where a TXXX's description ends: at the first NUL (Latin-1), or the
// first NUL unit (UTF-16 with a little-endian mark); nullopt for another
// encoding or mark, and for UTF-16 of an odd byte, which TagLib would
// drop to find a description that the bytes do not show.
std::optional<Described> described(std::string_view body) {
  if (body.empty()) return std::nullopt;
  const char encoding = body[0];
  std::string_view text = body.substr(1);
  std::size_t end = std::string_view::npos;
  if (encoding == kLatin1) {
    end = text.find('\0');
  } else if (encoding == kUtf16 && text.starts_with(kMark) && text.size() % 2 == 0) {
    text.remove_prefix(kMark.size());
    for (std::size_t at = 0; at + 1 < text.size() && end == std::string_view::npos; at += 2)
      if (text.substr(at, 2) == kNulUnit) end = at;
  } else {
    return std::nullopt;
  }
  if (end == std::string_view::npos) return Described{encoding, text, ""};
  const std::size_t terminator = encoding == kLatin1 ? 1 : kNulUnit.size();
  return Described{encoding, text.substr(0, end), text.substr(end + terminator)};
}

// Whether a stored description reads as wanted (ASCII).
bool describes(const Described& d, std::string_view wanted) {
  if (d.encoding == kLatin1) return d.description == wanted;
  if (d.description.size() != 2 * wanted.size()) return false;
  for (std::size_t i = 0; i < wanted.size(); ++i)
    if (d.description[2 * i] != wanted[i] || d.description[2 * i + 1] != '\0') return false;
  return true;
}

}  // namespace

std::optional<RenderedTag> render_own_tag(const TrackTag& fields) {
  if (!is_ascii(fields.owner) || fields.owner.find('\0') != std::string::npos) return std::nullopt;
  std::string tag = "ID3\x03\0\0\0\0\0\0"s;
  if (!append_text(tag, "TIT2", fields.title) || !append_text(tag, "TALB", fields.album) ||
      !append_text(tag, "TRCK", track_position(fields.track_number, fields.track_count)))
    return std::nullopt;
  if (!fields.owner.empty() && !fields.track_id.empty() &&
      fields.track_id.size() <= kLongestRecordedTrackId)
    append_frame(tag, "UFID", fields.owner + '\0' + fields.track_id);
  if (!fields.album_address.empty())
    append_frame(tag, "WOAS", url_frame_text(fields.album_address));
  if (!fields.quality.empty() && !append_txxx(tag, kQualityDescription, fields.quality))
    return std::nullopt;
  if (!fields.name_template.empty() &&
      !append_txxx(tag, kNameTemplateDescription, fields.name_template))
    return std::nullopt;
  const std::optional<std::size_t> digits =
      append_txxx(tag, kAudioBytesDescription, std::string(kAudioBytesDigits, '0'));
  if (!digits) return std::nullopt;
  tag.append(kOwnTagPadding, '\0');
  const std::size_t size = tag.size() - kHeaderBytes;
  if (size > kLargestTagSize) return std::nullopt;
  for (std::size_t i = 0; i < 4; ++i) tag[6 + i] = static_cast<char>(size >> (7 * (3 - i)) & 0x7F);
  return RenderedTag{.bytes = std::move(tag), .audio_bytes_at = *digits};
}

std::optional<SavedTag> read_own_tag(std::string_view head, std::string_view owner) {
  const std::size_t length = id3v2_tag_length(head);
  if (length == 0 || length > head.size() || length > kLargestSavedTag ||
      head.substr(3, 3) != "\x03\0\0"sv || owner.empty() || !is_ascii(owner))
    return std::nullopt;
  const std::string_view frames = head.substr(kHeaderBytes, length - kHeaderBytes);
  std::optional<std::string> title, album, position, quality, names, audio_bytes, address;
  std::optional<std::string_view> track_id;
  // As TagLib walks them: a frame header needs 11 bytes to be read.
  for (std::size_t at = 0; frames.size() - at > kHeaderBytes && frames[at] != '\0';) {
    const std::string_view id = frames.substr(at, 4);
    const std::size_t size = big_endian(frames.substr(at + 4, 4));
    if (!std::all_of(id.begin(), id.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }) ||
        size == 0 || size > frames.size() - at - kHeaderBytes || frames[at + 9] != '\0')
      return std::nullopt;
    const std::string_view body = frames.substr(at + kHeaderBytes, size);
    at += kHeaderBytes + size;
    std::optional<std::string>* first_text = id == "TIT2"   ? &title
                                             : id == "TALB" ? &album
                                             : id == "TRCK" ? &position
                                                            : nullptr;
    if (first_text != nullptr) {
      if (*first_text) continue;
      *first_text = own_text(body);
      if (!*first_text) return std::nullopt;
    } else if (id == "UFID") {
      const std::size_t nul = body.find('\0');
      if (!track_id && nul != std::string_view::npos && body.substr(0, nul) == owner)
        track_id = body.substr(nul + 1);
    } else if (id == "WOAS") {
      if (!address) address = latin1_to_utf8(body.substr(0, body.find('\0')));
    } else if (id == "TXXX") {
      const std::optional<Described> d = described(body);
      if (!d) return std::nullopt;
      std::optional<std::string>* value = describes(*d, kQualityDescription)        ? &quality
                                          : describes(*d, kNameTemplateDescription) ? &names
                                          : describes(*d, kAudioBytesDescription)   ? &audio_bytes
                                                                                    : nullptr;
      if (value == nullptr || *value) continue;
      if (d->encoding != kUtf16) return std::nullopt;
      *value = marked_string(d->rest);
      if (!*value) return std::nullopt;
    }
  }
  if (!audio_bytes) return std::nullopt;
  const std::optional<std::uint64_t> recorded = read_audio_bytes_field(*audio_bytes);
  if (!recorded) return std::nullopt;
  SavedTag saved{.fields = {}, .tag_bytes = length, .audio_bytes = *recorded};
  TrackTag& fields = saved.fields;
  fields.title = title.value_or("");
  fields.album = album.value_or("");
  const TrackPosition place = read_track_position(position.value_or(""));
  fields.track_number = place.number;
  fields.track_count = place.count;
  if (track_id) {
    fields.owner = std::string(owner);
    fields.track_id = std::string(*track_id);
  }
  fields.quality = quality.value_or("");
  fields.album_address = address.value_or("");
  fields.name_template = names.value_or("");
  return saved;
}

}  // namespace orvendel
