/*
 * Cuts search pages, album pages and track documents into plain values by the fixed markers below.
 * field takes the text between a marker pair; items cuts the list block and then each item within
 * it. The readers fill one struct per item in page order. Track documents go through one
 * JsonMemberReader set up with four member names, and its results come back by position.
 */
#include "catalogue/page_readers.h"

#include <utility>

#include "text/delimited_text.h"
#include "text/fragment_cleanup.h"
#include "text/gbk_literal.h"
#include "text/html_references.h"
#include "text/text_primitives.h"

namespace orvendel {
namespace {

struct Markers {
  const char* left;
  const char* right;
};

// A search result page.
constexpr Markers kSearchTotal = {"<span class=\"search-lists-name\">专辑</span>\n    <span>("_gbk,
                                  ")</span>\n"};
constexpr Markers kSearchList = {"<ul class=\"search-album-lists cl\">", "</ul>"};
constexpr Markers kSearchItem = {"sound_ids", "</li>"};
constexpr Markers kAlbumPath = {"<a href=\"", "\" class=\"inl-b sechAlbHov\">"};
constexpr Markers kAlbumName = {"class=\"search-album-tit elli-multi link4\"  >\n", "</a>"};
constexpr Markers kAlbumDescription = {"<p class=\"elli c02\">", "</p>"};
constexpr Markers kAlbumPlays = {"<i class=\"iconfont icon-playlight\">", "</i>"};
constexpr Markers kAlbumTracks = {"<i class=\"iconfont icon-soundslight\">", "</i>"};

// An album page.
constexpr Markers kAlbumTrackCount = {"<span class=\"albumSoundcount\">(", ")</span>"};
constexpr Markers kTrackList = {"<div class=\"album_soundlist", "</ul>"};
constexpr Markers kTrackItem = {"<li", "</li>"};
constexpr Markers kTrackId = {"sound_id=\"", "\""};
constexpr Markers kTrackName = {"hashlink title=\"", "\">"};
constexpr Markers kTrackPlays = {"<span title=\"", "次播放\""_gbk};

// A track's document.
constexpr const char* kTitle = "title";
constexpr const char* kAlbumTitle = "album_title";
constexpr const char* kPlayPath64 = "play_path_64";
constexpr const char* kPlayPath32 = "play_path_32";

// The final true makes the markers match ASCII letters in either case; the search starts at offset
// 0.
Text field(const Text& text, Markers markers) {
  return text_between(text, markers.left, markers.right, 0, true);
}

// Character references are decoded last, once the field is cut and cleaned:
// the markers and the cleanup see the page's bytes, and a decoded "<", quote
// or blank can move no cut.
Text cleaned_field(const Text& text, Markers markers) {
  return decode_html_references(clean_fragment(field(text, markers)));
}

// A field whose markers are missing cuts to "" and counts as 0.
int count_field(const Text& text, Markers markers) { return text_to_int(field(text, markers)); }

TextList items(const Text& page, Markers list, Markers item) {
  TextList found;
  // Items are looked for only inside the list block, so item markers elsewhere on the page list
  // nothing.
  extract_all_between(field(page, list), item.left, item.right, found, true);
  return found;
}

}  // namespace

SearchPage read_search_page(const Text& page) {
  SearchPage read;
  read.total = count_field(page, kSearchTotal);
  for (const Text& item : items(page, kSearchList, kSearchItem)) {
    // Path, plays and track count stand as the page has them; only the name and description are
    // cleaned and decoded.
    read.albums.push_back({field(item, kAlbumPath), cleaned_field(item, kAlbumName),
                           cleaned_field(item, kAlbumDescription), field(item, kAlbumPlays),
                           field(item, kAlbumTracks)});
  }
  return read;
}

AlbumPage read_album_page(const Text& page) {
  AlbumPage read;
  read.track_count = count_field(page, kAlbumTrackCount);
  for (const Text& item : items(page, kTrackList, kTrackItem)) {
    // The id stands raw; the name and play count are cleaned and decoded.
    read.tracks.push_back(
        {field(item, kTrackId), cleaned_field(item, kTrackName), cleaned_field(item, kTrackPlays)});
  }
  return read;
}

// The order of these names fixes the order of the values that read unpacks by index.
TrackDocumentReader::TrackDocumentReader()
    : members_({kTitle, kAlbumTitle, kPlayPath64, kPlayPath32}) {}

std::optional<TrackDocument> TrackDocumentReader::read(const Text& document) {
  std::optional<std::vector<Text>> members = members_.read(document);
  if (!members) return std::nullopt;
  std::vector<Text>& m = *members;
  // m[0] to m[3] follow the constructor's member order: title, album title, then the 64 and 32
  // play paths.
  return TrackDocument{std::move(m[0]), std::move(m[1]), std::move(m[2]), std::move(m[3])};
}

}  // namespace orvendel
