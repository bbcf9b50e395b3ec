// The page readers on any page a site could serve: every field that is not
// cleaned is a part of the page, no cleaned field is longer than four times
// the page (an invalid byte is cleaned into U+FFFD, a character whose form
// is four bytes), and a page that is none reads as nothing.
//
// Input: switches, then the page (GBK). Switch 0: read it as a track
// document as well, with one reader for every input as a download worker
// has, and with a fresh JsonObject, whose answers it must give (slower: the
// object starts a script engine each time).

#include "catalogue/page_readers.h"
#include "json/json_object.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

bool is_part(const orvendel::Text& field, const orvendel::Text& page) {
  return page.find(field) != orvendel::Text::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvendel;
  using namespace orvendel::fuzz;
  FuzzInput in(data, size);
  const Text page = in.text();
  const std::size_t longest_cleaned = 4 * page.size();

  const SearchPage search = read_search_page(page);
  check(search.albums.size() <= page.size(), "no more albums than bytes", page);
  for (const AlbumSummary& album : search.albums) {
    check(is_part(album.path, page) && is_part(album.plays, page) && is_part(album.tracks, page),
          "an album's plain fields are parts of the page", page);
    check(album.name.size() <= longest_cleaned && album.description.size() <= longest_cleaned,
          "an album's cleaned fields are no longer than the page", page);
  }
  if (page.empty()) check(search == SearchPage{}, "an empty page lists nothing", page);

  const AlbumPage album = read_album_page(page);
  check(album.tracks.size() <= page.size(), "no more tracks than bytes", page);
  for (const TrackSummary& track : album.tracks) {
    check(is_part(track.id, page), "a track id is a part of the page", page);
    check(track.name.size() <= longest_cleaned && track.plays.size() <= longest_cleaned,
          "a track's cleaned fields are no longer than the page", page);
  }
  if (page.empty()) check(album == AlbumPage{}, "an empty page lists nothing", page);

  if (in.on(0)) {
    static TrackDocumentReader reader;
    const std::optional<TrackDocument> document = reader.read(page);
    if (page.empty()) check(!document, "an empty document reads nothing", page);
    JsonObject json;
    check(document.has_value() == json.parse(page), "a document reads where JsonObject parses",
          page);
    if (document) {
      for (const Text* field : {&document->title, &document->album_title, &document->play_path_64,
                                &document->play_path_32})
        check(field->find('\0') == Text::npos, "a document field has no NUL", page);
      check(document->title == json.get_member_text("title") &&
                document->album_title == json.get_member_text("album_title") &&
                document->play_path_64 == json.get_member_text("play_path_64") &&
                document->play_path_32 == json.get_member_text("play_path_32"),
            "each member reads as JsonObject reads it", page);
    }
  }
  return 0;
}
