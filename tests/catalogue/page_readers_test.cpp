// The page readers on small pages of the site's shape, written here in GBK
// as the workflows hand them over (after utf8_to_gbk).
#include "catalogue/page_readers.h"

#include <gtest/gtest.h>

#include <ostream>

#include "text/gbk_literal.h"
#include "web/code_pages.h"

namespace orvendel {

// Failure output in UTF-8, with line breaks visible.
namespace {
std::string shown(const Text& gbk) {
  std::string out = "\"";
  // Converting to UTF-8 before escaping is safe here, because CR and LF are single ASCII bytes in
  // UTF-8 and never occur inside a multibyte character. Making them visible shows where a cleaned
  // description's line breaks differ from the expected ones, and the surrounding quotes show
  // leading and trailing blanks.
  for (char c : gbk_to_utf8(gbk)) out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
  return out + "\"";
}
}  // namespace

// googletest looks up these PrintTo overloads by argument-dependent lookup, so they sit in
// namespace orvendel beside the summary types rather than in the unnamed namespace. A failed
// EXPECT_EQ on a vector of summaries then prints readable UTF-8 fields instead of raw GBK bytes.
void PrintTo(const AlbumSummary& a, std::ostream* os) {
  *os << "{" << shown(a.path) << ", " << shown(a.name) << ", " << shown(a.description) << ", "
      << shown(a.plays) << ", " << shown(a.tracks) << "}";
}
// Fields print in the same order as the brace-initialised expectations below (id, name, plays), so
// the printed and the written rows line up.
void PrintTo(const TrackSummary& t, std::ostream* os) {
  *os << "{" << shown(t.id) << ", " << shown(t.name) << ", " << shown(t.plays) << "}";
}
// Used when the optional<TrackDocument> comparison in the track document table fails.
void PrintTo(const TrackDocument& d, std::ostream* os) {
  *os << "{" << shown(d.title) << ", " << shown(d.album_title) << ", " << shown(d.play_path_64)
      << ", " << shown(d.play_path_32) << "}";
}

namespace {

// One album item of a result page, around the given field texts.
Text album_item(const Text& path, const Text& name, const Text& description, const Text& plays,
                const Text& tracks) {
  // The path appears twice, in the image link and in the title link, yet each expected summary
  // holds it once. The item is marked by its sound_ids attribute, and each field sits between its
  // class marker and the closing tag.
  return "<li class=\"search-album-item\" data-sound_ids=\"1,2\">\n<a href=\"" + path +
         "\" class=\"inl-b sechAlbHov\"><img></a>\n<a href=\"" + path +
         "\" class=\"search-album-tit elli-multi link4\"  >\n" + name +
         "</a>\n<p class=\"elli c02\">" + description +
         "</p>\n<i class=\"iconfont icon-playlight\">" + plays +
         "</i>\n<i class=\"iconfont icon-soundslight\">" + tracks + "</i>\n</li>\n";
}

// A result page: a decoy tab, the album tab's total, the list block, then a
// sidebar list of the same item shape outside the block.
Text search_page(const Text& total, const Text& items) {
  // The 声音 tab's (999) comes before the 专辑 tab's total, and the expected totals show that only the
  // number after the album tab counts. The hot list after the block repeats the item shape with
  // /album/9, which no expected result contains.
  return "<span class=\"search-lists-name\">声音</span>\n    <span>(999)</span>\n"_gbk
         "<span class=\"search-lists-name\">专辑</span>\n    <span>("_gbk +
         total + ")</span>\n<ul class=\"search-album-lists cl\">\n" + items +
         "</ul>\n<ul class=\"hot\">" + album_item("/album/9", "hot", "", "1", "1") + "</ul>\n";
}

TEST(ReadSearchPage, Table) {
  // The name is wrapped in CR LF, blanks and a span, and it reads as 三国演义 with the tag and outer
  // blanks gone. The description's blank lines collapse to a single CR LF, while the plays text
  // 1.2亿 is kept as written.
  const Text sanguo =
      album_item("/album/1001", "\r\n   <span class=\"c09\">三国</span>演义\r\n"_gbk,
                 "  第一行\r\n   \r\n\r\n第二行  "_gbk, "1.2亿"_gbk, "250");
  // Fields are in the order path, name, description, plays, tracks.
  const AlbumSummary sanguo_read = {"/album/1001", "三国演义"_gbk, "第一行\r\n第二行"_gbk,
                                    "1.2亿"_gbk, "250"};
  struct Row {
    // Shown through SCOPED_TRACE, so a failing row names its case.
    const char* name;
    Text page;
    SearchPage want;
  } rows[] = {
      {"GBK fields, name and description cleaned, the others as they stand",
       search_page("45", sanguo + album_item("/album/5001", "  ABC Song  ", "", " 856 ", "3")),
       {45, {sanguo_read, {"/album/5001", "ABC Song", "", " 856 ", "3"}}}},
      {"name and description have their character references decoded, the others not",
       search_page("1", album_item("/album/6?a=1&amp;b=2", "周瑜 &amp; &quot;小乔&quot;"_gbk,
                                   "&ldquo;赤壁&rdquo;&hellip;&mdash;&middot;&#x4E2D;&foo;"_gbk,
                                   "1&amp;", "2")),
       {1,
        {{"/album/6?a=1&amp;b=2", "周瑜 & \"小乔\""_gbk, "“赤壁”…—·中&foo;"_gbk, "1&amp;", "2"}}}},
      {"references are decoded after the cleanup: a tag or blank written as one stays",
       search_page("1", album_item("/a", "&#32;&lt;span class=&quot;c09&quot;&gt;x&lt;/span&gt;",
                                   "&lt;/p&gt;d", "1", "1")),
       {1, {{"/a", " <span class=\"c09\">x</span>", "</p>d", "1", "1"}}}},
      {"field markers and the block's in either letter case",
       "<SPAN CLASS=\"SEARCH-LISTS-NAME\">专辑</SPAN>\n    <SPAN>(1)</SPAN>\n"_gbk
       "<UL CLASS=\"SEARCH-ALBUM-LISTS CL\"><li sound_ids=\"1\"><A HREF=\"/album/7\" "
       "CLASS=\"INL-B SECHALBHOV\">x</A><P CLASS=\"ELLI C02\">d</P><I CLASS=\"ICONFONT "
       "ICON-PLAYLIGHT\">5</I></li></UL>",
       {1, {{"/album/7", "", "d", "5", ""}}}},
      {"the item markers only in their own case",
       search_page("2", "<li data-SOUND_IDS=\"1\">a</li><li sound_ids=\"2\">b</LI> c</li>"),
       {2, {{"", "", "", "", ""}}}},
      {"blank items are skipped",
       search_page("1", "<li sound_ids</li><li sound_ids  \xA1\xA1 </li>" + sanguo),
       {1, {sanguo_read}}},
      {"an item without any field's markers is still an album",
       search_page("1", "<li sound_ids=\"1\">nothing here</li>"),
       {1, {{"", "", "", "", ""}}}},
      {"a field whose right marker is missing is empty",
       search_page("1", "<li sound_ids=\"1\"><p class=\"elli c02\">cut off</li>"),
       {1, {{"", "", "", "", ""}}}},
      {"a right marker inside a two-byte character is no marker",
       search_page("1", album_item("/a", "n", "d", "5\x81</i>", "1")),
       {1, {{"/a", "n", "d", "5\x81</i>", "1"}}}},
      {"no total: 0, the albums still read",
       "<ul class=\"search-album-lists cl\">" + sanguo + "</ul>",
       {0, {sanguo_read}}},
      {"a total with a thousands separator reads up to it", search_page("1,234", ""), {1, {}}},
      {"a total that is no number", search_page("约45"_gbk, sanguo), {0, {sanguo_read}}},
      {"no list block: the sidebar's items are not albums",
       "<span class=\"search-lists-name\">专辑</span>\n    <span>(3)</span>\n<ul class=\"hot\">"_gbk +
           sanguo + "</ul>",
       {3, {}}},
      {"the total's markers need the line feed and four spaces",
       "<span class=\"search-lists-name\">专辑</span> <span>(3)</span>\n"_gbk,
       {0, {}}},
      {"an empty page", "", {0, {}}},
  };
  // Total and albums are checked separately, so a bad total does not hide whether the items were
  // read.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The page is passed as GBK text, as the rows build it.
    const SearchPage read = read_search_page(r.page);
    EXPECT_EQ(read.total, r.want.total);
    EXPECT_EQ(read.albums, r.want.albums);
  }
}

// One track item of an album page.
Text track_item(const Text& id, const Text& title, const Text& plays) {
  // The title appears both as an attribute and as link text. The plays are also written into a
  // span title ending in 次播放, and the rows show they are read from that attribute: an upper-case
  // SPAN TITLE with no text still gives 7, while a title ending in plays gives empty.
  return "<li class=\"sound-item\" sound_id=\"" + id +
         "\">\n<span class=\"sound-num\">1</span>\n<a href=\"/sound/" + id +
         "\" class=\"sound-title\" hashlink title=\"" + title + "\">" + title +
         "</a>\n<span title=\"" + plays + "次播放\" class=\"sound-plays\">"_gbk + plays +
         "</span>\n</li>\n";
}

// An album page: the count, the track list, then page links of the item
// shape outside it.
Text album_page(const Text& count, const Text& items) {
  // The site-nav and pagination lists hold li items outside the album_soundlist div, and no
  // expected track comes from them. The count is read from the albumSoundcount span.
  return "<ul class=\"site-nav\"><li><a href=\"/\">首页</a></li></ul>\n<span "_gbk
         "class=\"albumSoundcount\">(" +
         count + ")</span>\n<div class=\"album_soundlist cl\">\n<ul>\n" + items +
         "</ul>\n</div>\n<ul class=\"pagination\"><li><a href=\"?page=2\">2</a></li></ul>\n";
}

TEST(ReadAlbumPage, Table) {
  // The title carries &quot; references that the reading decodes, and plays 2.3万 stays as written.
  const Text first = track_item("1001001", "第1集 &quot;开篇&quot;"_gbk, "2.3万"_gbk);
  const TrackSummary first_read = {"1001001", "第1集 \"开篇\""_gbk, "2.3万"_gbk};
  struct Row {
    const char* name;
    Text page;
    AlbumPage want;
  } rows[] = {
      {"GBK fields, cleaned, their character references decoded",
       album_page("250", first + track_item("1001002", "  第2集  "_gbk, " 856 ") +
                             track_item("1001003", "周瑜 &amp; &quot;小乔&quot;"_gbk, "1")),
       {250,
        {first_read, {"1001002", "第2集"_gbk, "856"}, {"1001003", "周瑜 & \"小乔\""_gbk, "1"}}}},
      {"references are decoded after the cut: a marker written as one is text",
       album_page("1", "<li sound_id=\"5\"><a hashlink title=\"a&quot;&gt;b\">x</a></li>"),
       {1, {{"5", "a\">b", ""}}}},
      {"an id's references stay as written",
       album_page("1", "<li sound_id=\"5&amp;6\"><a hashlink title=\"t\">t</a></li>"),
       {1, {{"5&amp;6", "t", ""}}}},
      {"an item without an id is still a track",
       album_page("2", "<li class=\"x\"><a hashlink title=\"无编号\">x</a></li>"_gbk + first),
       {2, {{"", "无编号"_gbk, ""}, first_read}}},
      {"blank items are skipped",
       album_page("1", "<li </li><li \xA1\xA1</li>" + first),
       {1, {first_read}}},
      {"the item markers only in their own case",
       album_page("1", "<LI sound_id=\"1\"></LI><li sound_id=\"2\"></li>"),
       {1, {{"2", "", ""}}}},
      {"field markers in either letter case",
       album_page(
           "1",
           "<li SOUND_ID=\"3\"><a HASHLINK TITLE=\"t\">t</a><SPAN TITLE=\"7次播放\"></li>"_gbk),
       {1, {{"3", "t", "7"}}}},
      {"a play count without its Chinese right marker is empty",
       album_page("1", "<li sound_id=\"4\"><span title=\"7 plays\"></span></li>"),
       {1, {{"4", "", ""}}}},
      {"no count: 0, the tracks still read", album_page("", first), {0, {first_read}}},
      {"a count that is no number", album_page("abc", first), {0, {first_read}}},
      {"no track list",
       "<span class=\"albumSoundcount\">(5)</span>\n<ul>" + first + "</ul>",
       {5, {}}},
      {"an empty page", "", {0, {}}},
  };
  // Count and tracks are compared on their own; an unreadable count gives 0 while the tracks are
  // still read.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const AlbumPage read = read_album_page(r.page);
    EXPECT_EQ(read.track_count, r.want.track_count);
    EXPECT_EQ(read.tracks, r.want.tracks);
  }
}

// JSON track documents in GBK: only top-level string, number or null members fill the fields, and
// text that is not a JSON value gives no document.
TEST(TrackDocumentReader, Table) {
  struct Row {
    const char* name;
    Text document;
    // Empty when the text is no JSON value or is null. An array still yields a TrackDocument with
    // all fields empty.
    std::optional<TrackDocument> want;
  } rows[] = {
      {"GBK members",
       "{\"title\": \"第1集\", \"album_title\": \"三国演义\", \"play_path_64\": "_gbk
       "\"http://a/1-64.mp3\", "
       "\"play_path_32\": \"http://a/1-32.mp3\"}",
       TrackDocument{"第1集"_gbk, "三国演义"_gbk, "http://a/1-64.mp3", "http://a/1-32.mp3"}},
      // Read with the same reader as the row before: nothing of it survives.
      {"only top-level members count",
       "{\"anchor\": {\"title\": \"主播\"}, \"title\": \"t\", \"album\": {\"album_title\": \"a\"}}"_gbk,
       TrackDocument{"t", "", "", ""}},
      {"escaped characters", "{\"title\": \"\\u4e09\\u56fd\", \"album_title\": \"a\\\\b\"}",
       TrackDocument{"三国"_gbk, "a\\b", "", ""}},
      {"a number, null and empty members",
       "{\"title\": 12345, \"album_title\": null, \"play_path_64\": \"\", \"play_path_32\": null}",
       TrackDocument{"12345", "", "", ""}},
      {"an array has none of the members", "[1, 2]", TrackDocument{}},
      {"an error page", "<html><body>404</body></html>", std::nullopt},
      {"a cut-off document", "{\"title\": \"t\", \"play_pa", std::nullopt},
      {"script rather than JSON", "{title: 't'}", std::nullopt},
      {"null", "null", std::nullopt},
      {"an empty body", "", std::nullopt},
  };
  // The rows run in order through this one reader, so the second row checks that nothing from the
  // first row's document carries over. Reordering rows changes what that check covers.
  TrackDocumentReader reader;  // one for every row, as a download worker has
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The whole optional is compared, so a wrong member and a missing document both fail here.
    EXPECT_EQ(reader.read(r.document), r.want);
  }
}

}  // namespace
}  // namespace orvendel
