// The adapter of TagLib: no other file of the program includes its headers.

#include "tags/id3_tag.h"

#include <taglib/id3v2frame.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/taglib.h>
#include <taglib/tbytevector.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tstring.h>
#include <taglib/uniquefileidentifierframe.h>
#include <taglib/urllinkframe.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "tags/mpeg_audio.h"
#include "tags/own_tag.h"
#include "text/file_system.h"

namespace orvendel {
namespace {

using TagLib::ByteVector;
using TagLib::String;
namespace ID3v2 = TagLib::ID3v2;

constexpr std::size_t kTagHeaderBytes = 10;
constexpr std::size_t kFrameHeaderBytes = 10;  // v2.3: id, 32-bit size, flags

String from_utf8(std::string_view text) { return String(std::string(text), String::UTF8); }

std::string to_utf8(const String& text) { return text.to8Bit(true); }

ByteVector byte_vector(std::string_view bytes) {
  return ByteVector(bytes.data(), static_cast<unsigned int>(bytes.size()));
}

std::string zero_padded(std::uint64_t n) {
  std::string digits(kAudioBytesDigits, '0');
  for (std::size_t i = digits.size(); i-- > 0 && n > 0; n /= 10)
    digits[i] = static_cast<char>('0' + n % 10);
  return digits;
}

// text as TagLib writes a UTF-16 field: a little-endian byte order mark,
// then two bytes a character (ASCII only here).
std::string utf16_field(std::string_view ascii) {
  std::string bytes("\xFF\xFE", 2);
  for (const char c : ascii) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

// The tag at the start of bytes, parsed by TagLib as the head of an MPEG
// file that has nothing after its tag. Frames of the tag are owned by the
// file; the stream must outlive it.
struct ParsedTag {
  explicit ParsedTag(std::string_view bytes)
      : stream(byte_vector(bytes)), file(&stream, ID3v2::FrameFactory::instance(), false) {}
  ID3v2::Tag* tag() { return file.isValid() && file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr; }

  TagLib::ByteVectorStream stream;
  TagLib::MPEG::File file;
};

ID3v2::UniqueFileIdentifierFrame* ufid_of(const ID3v2::Tag& tag, const String& owner) {
  for (ID3v2::Frame* frame : tag.frameList("UFID")) {
    auto* ufid = dynamic_cast<ID3v2::UniqueFileIdentifierFrame*>(frame);
    if (ufid != nullptr && ufid->owner() == owner) return ufid;
  }
  return nullptr;
}

ID3v2::UserTextIdentificationFrame* txxx_of(const ID3v2::Tag& tag, std::string_view description) {
  const String wanted = from_utf8(description);
  for (ID3v2::Frame* frame : tag.frameList("TXXX")) {
    auto* txxx = dynamic_cast<ID3v2::UserTextIdentificationFrame*>(frame);
    if (txxx != nullptr && txxx->description() == wanted) return txxx;
  }
  return nullptr;
}

void add_text(ID3v2::Tag& tag, const char* id, std::string_view text) {
  if (text.empty()) return;
  auto frame = std::make_unique<ID3v2::TextIdentificationFrame>(ByteVector(id), String::UTF16);
  frame->setText(from_utf8(text));
  tag.removeFrames(id);
  tag.addFrame(frame.release());
}

void add_txxx(ID3v2::Tag& tag, std::string_view description, std::string_view value) {
  while (ID3v2::Frame* earlier = txxx_of(tag, description)) tag.removeFrame(earlier);
  tag.addFrame(new ID3v2::UserTextIdentificationFrame(
      from_utf8(description), TagLib::StringList(from_utf8(value)), String::UTF16));
}

// Whether TagLib could not read frame although it is a UFID or TXXX (an
// encrypted one): whose it is cannot be told, so that it might stand
// beside ours as a second UFID of our owner or audio length.
bool unreadable_of_our_kind(ID3v2::Frame* frame) {
  const ByteVector id = frame->frameID();
  return (id == "UFID" && dynamic_cast<ID3v2::UniqueFileIdentifierFrame*>(frame) == nullptr) ||
         (id == "TXXX" && dynamic_cast<ID3v2::UserTextIdentificationFrame*>(frame) == nullptr);
}

// Moves the frames of the first tag in incoming into tag.
void take_frames(std::string_view incoming, ID3v2::Tag& tag) {
  const std::size_t length = id3v2_tag_length(incoming);
  if (length == 0 || length > incoming.size()) return;
  ParsedTag parsed(incoming.substr(0, length));
  ID3v2::Tag* from = parsed.tag();
  if (from == nullptr) return;
  // The pointers copied out: frames leave the list as it is walked, and a
  // copy of TagLib's list would share its storage, which deletes the frames
  // it holds when it goes.
  const ID3v2::FrameList& listed = from->frameList();
  const std::vector<ID3v2::Frame*> frames(listed.begin(), listed.end());
  for (ID3v2::Frame* frame : frames) {
    if (unreadable_of_our_kind(frame)) continue;  // goes with the parsed tag
    from->removeFrame(frame, false);
    tag.addFrame(frame);
  }
}

// Where the digits of the audio-length TXXX stand in a rendered v2.3 tag:
// its frames are walked from the header on, and the frame is known by its
// whole body, which TagLib writes as the encoding byte (1, UTF-16), the
// description and a two-byte terminator, then the value. 0 when not found.
std::size_t audio_bytes_offset(std::string_view tag) {
  const std::string body = std::string(1, '\x01') + utf16_field(kAudioBytesDescription) +
                           std::string(2, '\0') + utf16_field(zero_padded(0));
  const std::size_t digits_in_body = body.size() - 2 * kAudioBytesDigits;
  std::size_t at = kTagHeaderBytes;
  while (at + kFrameHeaderBytes <= tag.size() && tag[at] != '\0') {
    std::size_t size = 0;
    for (std::size_t i = 4; i < 8; ++i) size = size << 8 | static_cast<unsigned char>(tag[at + i]);
    const std::size_t body_at = at + kFrameHeaderBytes;
    if (size > tag.size() - body_at) return 0;
    const std::string_view frame_body = tag.substr(body_at, size);
    if (tag.substr(at, 4) == "TXXX" &&
        (frame_body == body || frame_body == body + std::string(2, '\0')))
      return body_at + digits_in_body;
    at = body_at + size;
  }
  return 0;
}

std::string first_text(const ID3v2::Tag& tag, const char* id) {
  const ID3v2::FrameList& frames = tag.frameList(id);
  return frames.isEmpty() ? std::string() : to_utf8(frames.front()->toString());
}

}  // namespace

std::string track_position(int number, int count) {
  if (number < 1) return "";
  std::string text = std::to_string(number);
  if (count >= number) text += "/" + std::to_string(count);
  return text;
}

TrackPosition read_track_position(std::string_view text) {
  const auto parse = [](std::string_view digits) {
    int n = 0;
    if (digits.empty() || digits.size() > 9) return 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return 0;
      n = n * 10 + (c - '0');
    }
    return n;
  };
  const std::size_t slash = text.find('/');
  return {.number = parse(text.substr(0, slash)),
          .count = slash == std::string_view::npos ? 0 : parse(text.substr(slash + 1))};
}

std::string url_frame_text(std::string_view address) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(address.size());
  for (const char c : address) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x21 && byte <= 0x7E) {
      text += c;
    } else {
      text += '%';
      text += kHex[byte >> 4];
      text += kHex[byte & 0xF];
    }
  }
  return text;
}

std::string RenderedTag::audio_bytes_field(std::uint64_t audio_bytes) const {
  return utf16_field(zero_padded(audio_bytes)).substr(2);
}

std::optional<std::uint64_t> read_audio_bytes_field(std::string_view digits) {
  if (digits.size() != kAudioBytesDigits) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : digits) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (c < '0' || c > '9' || n > (UINT64_MAX - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

std::optional<RenderedTag> render_track_tag(const TrackTag& fields, std::string_view incoming) {
  try {
    ID3v2::Tag tag;
    take_frames(incoming, tag);
    add_text(tag, "TIT2", fields.title);
    add_text(tag, "TALB", fields.album);
    add_text(tag, "TRCK", track_position(fields.track_number, fields.track_count));
    if (!fields.owner.empty() && !fields.track_id.empty() &&
        fields.track_id.size() <= kLongestRecordedTrackId) {
      const String owner = from_utf8(fields.owner);
      while (ID3v2::Frame* earlier = ufid_of(tag, owner)) tag.removeFrame(earlier);
      tag.addFrame(new ID3v2::UniqueFileIdentifierFrame(owner, byte_vector(fields.track_id)));
    }
    if (!fields.album_address.empty()) {
      auto frame = std::make_unique<ID3v2::UrlLinkFrame>(ByteVector("WOAS"));
      frame->setUrl(String(url_frame_text(fields.album_address), String::Latin1));
      tag.removeFrames("WOAS");
      tag.addFrame(frame.release());
    }
    if (!fields.quality.empty()) add_txxx(tag, kQualityDescription, fields.quality);
    if (!fields.name_template.empty())
      add_txxx(tag, kNameTemplateDescription, fields.name_template);
    add_txxx(tag, kAudioBytesDescription, zero_padded(0));
    const ByteVector data = tag.render(ID3v2::v3);
    RenderedTag rendered{.bytes = std::string(data.data(), data.size())};
    rendered.audio_bytes_at = audio_bytes_offset(rendered.bytes);
    // One whole v2.3 tag that shows its audio length, or none at all.
    if (rendered.audio_bytes_at == 0 || rendered.bytes.size() < kTagHeaderBytes ||
        rendered.bytes[3] != '\x03' || id3v2_tag_length(rendered.bytes) != rendered.bytes.size())
      return std::nullopt;
    return rendered;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

std::optional<SavedTag> read_saved_tag(std::string_view head, std::string_view owner) {
  if (std::optional<SavedTag> plain = read_own_tag(head, owner)) return plain;
  return read_saved_tag_with_taglib(head, owner);
}

std::optional<SavedTag> read_saved_tag_with_taglib(std::string_view head, std::string_view owner) {
  const std::size_t length = id3v2_tag_length(head);
  if (length == 0 || length > head.size() || length > kLargestSavedTag) return std::nullopt;
  try {
    ParsedTag parsed(head.substr(0, length));
    const ID3v2::Tag* tag = parsed.tag();
    if (tag == nullptr) return std::nullopt;
    const ID3v2::UserTextIdentificationFrame* recorded = txxx_of(*tag, kAudioBytesDescription);
    if (recorded == nullptr || recorded->fieldList().size() < 2) return std::nullopt;
    const std::optional<std::uint64_t> audio_bytes =
        read_audio_bytes_field(to_utf8(recorded->fieldList()[1]));
    if (!audio_bytes) return std::nullopt;
    SavedTag saved;
    saved.tag_bytes = length;
    saved.audio_bytes = *audio_bytes;
    TrackTag& fields = saved.fields;
    fields.title = first_text(*tag, "TIT2");
    fields.album = first_text(*tag, "TALB");
    const TrackPosition place = read_track_position(first_text(*tag, "TRCK"));
    fields.track_number = place.number;
    fields.track_count = place.count;
    if (const auto* ufid = ufid_of(*tag, from_utf8(owner))) {
      fields.owner = std::string(owner);
      const ByteVector id = ufid->identifier();
      fields.track_id.assign(id.data(), id.size());
    }
    if (const auto* quality = txxx_of(*tag, kQualityDescription);
        quality != nullptr && quality->fieldList().size() >= 2)
      fields.quality = to_utf8(quality->fieldList()[1]);
    if (const auto* names = txxx_of(*tag, kNameTemplateDescription);
        names != nullptr && names->fieldList().size() >= 2)
      fields.name_template = to_utf8(names->fieldList()[1]);
    fields.album_address = first_text(*tag, "WOAS");
    return saved;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

std::optional<SavedFile> read_saved_file(const Text& path, std::string_view owner) {
  return read_saved_file(FileReader(path), owner);
}

std::optional<SavedFile> read_saved_file(const FileReader& file, std::string_view owner) {
  std::optional<std::string> head = file.read_at(0, kSavedFileHead);
  if (!head) return std::nullopt;
  const std::size_t length = id3v2_tag_length(*head);
  if (length == 0 || length > kLargestSavedTag) return std::nullopt;
  if (length > head->size()) {
    const std::optional<std::string> rest =
        file.read_at(static_cast<std::int64_t>(head->size()), length - head->size());
    if (!rest) return std::nullopt;
    head->append(*rest);
  }
  std::optional<SavedTag> tag = read_saved_tag(*head, owner);
  if (!tag) return std::nullopt;
  return SavedFile{.tag = std::move(*tag), .file_bytes = static_cast<std::uint64_t>(file.size())};
}

std::string tag_library_version() {
  return "TagLib " + std::to_string(TAGLIB_MAJOR_VERSION) + "." +
         std::to_string(TAGLIB_MINOR_VERSION) + "." + std::to_string(TAGLIB_PATCH_VERSION);
}

}  // namespace orvendel
