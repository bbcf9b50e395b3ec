// Track documents as a hostile site could serve them: parse never runs the
// text, the reads the program makes answer texts without NUL, and a parsed
// document written out parses again to the same document.
//
// Input: switches (unused), then the document (GBK, as the program holds it
// after conversion). Keys are the program's own code, never data: only the
// program's keys and plain member names are read.

#include <algorithm>

#include "json/json_object.h"
#include "tests/fuzz/fuzz_input.h"
#include "text/text_primitives.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvendel;
  using namespace orvendel::fuzz;
  FuzzInput in(data, size);
  const Text document = in.text();

  JsonObject json;
  const bool parsed = json.parse(document);
  if (document.empty()) check(!parsed, "an empty document does not parse", document);
  for (const char* key : {"title", "album_title", "play_path_64", "play_path_32"}) {
    const Text value = json.get_member_text(key);
    check(value.find('\0') == Text::npos, "a member read has no NUL", document);
    json.get_member_number(key);
    json.member_type(key);
  }
  const int count = json.member_count();
  TextList names;
  const int listed = json.member_names(names);
  check(listed == list_count(names), "member_names counts its names", document);
  if (json.member_type() == kJsonObject)
    check(count == listed, "an object's members are its names", document);
  for (int i = 1; i <= std::min(listed, 8); ++i) {
    // A name as a key is code; only names that are plain identifiers are read.
    const Text member = list_item(names, i);
    bool plain = !member.empty() && !(member[0] >= '0' && member[0] <= '9');
    for (char c : member)
      plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_');
    if (plain) check(json.get_member_text(member).find('\0') == Text::npos, "no NUL", document);
  }

  if (parsed) {
    const Text written = json.to_json();
    JsonObject again;
    check(again.parse(written), "a written document parses", document);
    check(again.to_json() == written, "a written document parses to itself", document);
  }
  return 0;
}
