// The files an album folder keeps of itself, read from any bytes: the
// index (.orvendel-album) and an unfinished file's side file. Whatever
// parses renders to bytes that parse back to it, and rendering is stable:
// a run that reads and writes a file never changes what it says. A record
// that parses can be resumed from no further than its certain length.
//
// Input: switches, then the file's bytes. Switch 0 off: an index; on: a
// side file, with the part's size taken from the switches' other bits.

#include <cstdint>
#include <string>

#include "catalogue/album_index.h"
#include "catalogue/unfinished_file.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvendel;
  using namespace orvendel::fuzz;
  FuzzInput in(data, size);
  const std::string_view bytes = in.rest();
  if (!in.on(0)) {
    const std::optional<AlbumIndex> index = parse_album_index(bytes);
    if (!index) return 0;
    const std::string rendered = render_album_index(*index);
    const std::optional<AlbumIndex> again = parse_album_index(rendered);
    check(again == index, "an index read back as it was rendered", rendered);
    check(render_album_index(*again) == rendered, "an index renders alike again", rendered);
    return 0;
  }
  const std::optional<ResumeRecord> record = parse_resume_record(bytes);
  if (!record) return 0;
  const std::string rendered = render_resume_record(*record);
  check(parse_resume_record(rendered) == record, "a side file read back as it was rendered",
        rendered);
  const std::int64_t part_size = record->certain_bytes + static_cast<int>(in.switches() >> 1) - 64;
  if (const std::optional<ResumePoint> point = resume_point(*record, part_size)) {
    check(part_size >= record->certain_bytes && point->file_bytes == record->certain_bytes &&
              point->body_bytes > 0 && point->body_bytes < *record->version.length &&
              !point->version.validator.empty(),
          "a part is resumed only within what reached the disk", rendered);
  }
  return 0;
}
