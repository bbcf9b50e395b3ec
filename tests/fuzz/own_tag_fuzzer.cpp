// Our tag without TagLib, held against TagLib on any bytes: whenever the
// quick reader reads a tag, TagLib reads the same from it, and
// read_saved_tag gives what TagLib gives; whenever render_own_tag renders
// fields, its bytes are TagLib's, and they read back as the fields.
//
// Input: switches, then
//   switch 0 off: frame bytes, put behind an ID3v2.3.0 header of their
//     length (switch 1: with the header's flags set to the next byte), so
//     that the frames are what varies;
//   switch 0 on: a head as it stands, header and all.
// Switch 2 (with switch 0 on): the head's NUL-separated texts are instead
// the fields of a tag to render: title, album, quality, track id, owner,
// the album's address, the name template.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tags/id3_tag.h"
#include "tags/own_tag.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/tags/tag_bytes.h"

namespace {

using namespace orvendel;

const std::string kOwner = "http://www.orvendel.com";

void render_both(fuzz::FuzzInput& in) {
  TrackTag fields;
  fields.title = in.text();
  fields.album = in.text();
  fields.quality = in.text();
  fields.track_id = in.text();
  fields.owner = in.text();
  fields.album_address = in.text();
  fields.name_template = in.text();
  fields.track_number = static_cast<int>(in.switches() >> 3);
  fields.track_count = static_cast<int>(in.switches() >> 4) * 3;
  const std::optional<RenderedTag> own = render_own_tag(fields);
  if (!own) return;
  const std::optional<RenderedTag> taglib = render_track_tag(fields, "");
  fuzz::check(
      taglib && taglib->bytes == own->bytes && taglib->audio_bytes_at == own->audio_bytes_at,
      "render_own_tag renders TagLib's bytes", own->bytes);
  const std::optional<SavedTag> read = read_saved_tag(own->bytes, fields.owner);
  fuzz::check(read.has_value() && read == read_saved_tag_with_taglib(own->bytes, fields.owner),
              "a tag rendered reads back alike either way", own->bytes);
}

void read_both(std::string_view head) {
  const std::optional<SavedTag> quick = read_own_tag(head, kOwner);
  const std::optional<SavedTag> taglib = read_saved_tag_with_taglib(head, kOwner);
  if (quick) fuzz::check(quick == taglib, "the quick reader reads what TagLib reads", head);
  fuzz::check(read_saved_tag(head, kOwner) == taglib, "read_saved_tag reads what TagLib reads",
              head);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  if (!in.on(0)) {
    std::string_view frames = in.rest();
    char flags = '\0';
    if (in.on(1) && !frames.empty()) {
      flags = frames[0];
      frames.remove_prefix(1);
    }
    std::string head = "ID3\x03";
    head += '\0';
    head += flags;
    head += testing::syncsafe(static_cast<std::uint32_t>(frames.size()));
    read_both(head.append(frames));
  } else if (in.on(2)) {
    render_both(in);
  } else {
    read_both(in.rest());
  }
  return 0;
}
