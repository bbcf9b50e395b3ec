/*
 * Checks how records become output. text_line joins values with tabs, and json_line writes one
 * JSON object a line with invalid UTF-8 replaced. Further tests build records for albums, tracks,
 * album counts, update outcomes and finished tracks from the core's GBK strings, and check both
 * forms of each.
 */
#include "cli/output_lines.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "text/gbk_literal.h"
#include "web/code_pages.h"

namespace orvendel::cli {
namespace {

TEST(OutputLines, TextAndJsonOfARecord) {
  const struct {
    Record record;
    std::string text, json;
  } rows[] = {
      {{{"number", 1}, {"name", "a\r\nb"}, {"tracks", "7"}},
       "1\ta b\t7\n",
       "{\"number\":1,\"name\":\"a\\r\\nb\",\"tracks\":\"7\"}\n"},
      // Every line break and tab in a value is one space; the columns stay apart.
      {{{"a", "x\ty"}, {"b", "\r"}, {"c", "\n\n"}, {"d", ""}},
       "x y\t \t  \t\n",
       "{\"a\":\"x\\ty\",\"b\":\"\\r\",\"c\":\"\\n\\n\",\"d\":\"\"}\n"},
      // A field for JSON only.
      {{{"id", "9"}, {"page", 2, false}}, "9\n", "{\"id\":\"9\",\"page\":2}\n"},
      // Invalid UTF-8 as U+FFFD in JSON.
      {{{"s", "\xff"}}, "\xff\n", "{\"s\":\"\xEF\xBF\xBD\"}\n"},
      {{}, "\n", "{}\n"},
  };
  // "\r\n" counts as one break ("a b") while "\n\n" counts as two (two spaces), so a column keeps
  // its place. A field built with false is left out of the text line, and a record with no fields
  // still ends its line.
  for (const auto& r : rows) {
    EXPECT_EQ(text_line(r.record), r.text);
    EXPECT_EQ(json_line(r.record), r.json);
  }
}

TEST(OutputLines, CommandRecordsAreUtf8FromTheCoresGbk) {
  // The _gbk literals give the fields the core's encoding. The expected strings are UTF-8, so
  // album_record converts every field back for both forms.
  const AlbumSummary album{.path = "/album/1001",
                           .name = "三国演义"_gbk,
                           .description = "第一行\r\n第二行"_gbk,
                           .plays = "1.2亿"_gbk,
                           .tracks = "250"};
  EXPECT_EQ(text_line(album_record(3, album)),
            "3\t三国演义\t第一行 第二行\t1.2亿\t250\t/album/1001\n");
  // The track count "250" becomes the JSON number 250. The description keeps its "\r\n" escaped in
  // JSON but turns it into a space in text.
  EXPECT_EQ(json_line(album_record(3, album)),
            "{\"number\":3,\"name\":\"三国演义\",\"description\":\"第一行\\r\\n第二行\","
            "\"plays\":\"1.2亿\",\"tracks\":250,\"path\":\"/album/1001\"}\n");
  // A track count the page writes other than in digits alone stays its text.
  for (const char* tracks : {"1.2万", "", " 25", "+25", "1234567890123456789"}) {
    SCOPED_TRACE(tracks);
    AlbumSummary odd = album;
    odd.tracks = utf8_to_gbk(tracks);
    EXPECT_NE(json_line(album_record(3, odd)).find(std::string("\"tracks\":\"") + tracks + "\""),
              std::string::npos);
  }

  const TrackSummary track{.id = "1001003", .name = "第3集 &amp; 序"_gbk, .plays = "2.3万"_gbk};
  EXPECT_EQ(text_line(track_record(track, 2)), "1001003\t第3集 &amp; 序\t2.3万\n");
  // The page is JSON only, and the entity "&amp;" in the name passes through undecoded in both
  // forms.
  EXPECT_EQ(json_line(track_record(track, 2)),
            "{\"id\":\"1001003\",\"name\":\"第3集 &amp; 序\",\"plays\":\"2.3万\",\"page\":2}\n");
}

TEST(OutputLines, AlbumCount) {
  const struct {
    int listed, announced;
    std::string text, json;
  } rows[] = {
      {45, 45, "45 albums\n", "{\"albums\":45,\"total\":45}\n"},
      {1, 1, "1 album\n", "{\"albums\":1,\"total\":1}\n"},
      {0, 0, "0 albums\n", "{\"albums\":0,\"total\":0}\n"},
      {45, 50, "45 albums (50 announced)\n", "{\"albums\":45,\"total\":50}\n"},
  };
  for (const auto& r : rows) {
    // The word is singular only for 1. The announced total shows in text only when it differs from
    // the listed count, while JSON carries both every time.
    EXPECT_EQ(albums_count_text(r.listed, r.announced), r.text);
    EXPECT_EQ(json_line(albums_count_record(r.listed, r.announced)), r.json);
  }
}

TEST(OutputLines, WhatAnUpdateDidWithEachAlbumAndWithAll) {
  using State = AlbumUpdate::State;
  const AlbumUpdate read{.name = "连载评书·三国",
                         .path = "/album/1",
                         .folder = "/m/三国",
                         .fresh = 3,
                         .already_there = 247};
  AlbumUpdate paid = read;
  paid.failed = 1;
  paid.paid = 2;
  AlbumUpdate dry = read;
  dry.dry_run = true;
  AlbumUpdate gone = read;
  gone.state = State::kGone;
  gone.fresh = gone.already_there = 0;
  AlbumUpdate unread = gone;
  unread.state = State::kUnreadable;
  const struct {
    AlbumUpdate album;
    std::string text, json;
  } rows[] = {
      {read, "连载评书·三国: 3 new, 247 already there, 0 failed",
       R"({"album":"连载评书·三国","path":"/album/1","folder":"/m/三国","outcome":"updated",)"
       R"("new":3,"already_there":247,"failed":0,"paid":0})"},
      {paid, "连载评书·三国: 3 new, 247 already there, 1 failed, 2 paid", ""},
      {dry, "连载评书·三国: 3 to fetch, 247 already there", ""},
      {gone, "连载评书·三国: gone from the site (/album/1)", ""},
      {unread, "连载评书·三国: not read", ""},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(album_update_text(r.album), r.text);
    // Only the first row checks JSON; an empty json string skips the check for the others.
    if (!r.json.empty()) EXPECT_EQ(json_line(album_update_record(r.album)), r.json + "\n");
  }
  // The totals add up the albums: read and paid give 3+3 new and 247+247 already there, and failed
  // and paid come from paid alone. gone and unread had their tallies zeroed, so each adds only to
  // its own count and to the four albums.
  EXPECT_EQ(update_closing_text({read, paid, gone, unread}, false),
            "4 albums: 6 new, 494 already there, 1 failed, 2 paid; 1 gone; 1 not read");
  // A dry run says "to fetch" and leaves out failed and paid. An empty list still prints the zero
  // totals, with "albums" plural.
  EXPECT_EQ(update_closing_text({dry}, true), "1 album: 3 to fetch, 247 already there");
  EXPECT_EQ(update_closing_text({}, false), "0 albums: 0 new, 0 already there, 0 failed");
  // The gone, unreadable and not_updated keys appear even when they are zero.
  EXPECT_EQ(json_line(update_closing_record({read, gone})),
            R"({"albums":2,"new":3,"already_there":247,"failed":0,"paid":0,"gone":1,)"
            R"("unreadable":0,"not_updated":0})"
            "\n");
}

TEST(OutputLines, FinishedTracks) {
  const TrackSummary track{.id = "7", .name = "名"_gbk, .plays = "1"};
  const struct {
    TrackEnded ended;
    std::string text;
    const char* outcome;
    const char* reason;
  } rows[] = {
      {{.outcome = TrackOutcome::kDone, .attempts = 1, .file = "/d/专辑/名.mp3"_gbk},
       "已完成\t7\t名\t/d/专辑/名.mp3\n",
       "done",
       ""},
      {{.outcome = TrackOutcome::kDone, .attempts = 3, .file = "/d/名.mp3"_gbk},
       "已完成\t7\t名\t/d/名.mp3\n",
       "done",
       "重试 2 次后成功"},
      {{.outcome = TrackOutcome::kFailed,
        .reason = {.outcome = FetchOutcome::kHttpStatus, .http_status = 404},
        .attempts = 1},
       "下载失败\t7\t名\t\n",
       "failed",
       "服务器返回 404"},
      {{.outcome = TrackOutcome::kPaid, .attempts = 1},
       "未下载，该专辑属于收费专辑\t7\t名\t\n",
       "paid",
       "曲目信息里没有音频地址"},
      // The window shows no status for it; here it failed.
      {{.outcome = TrackOutcome::kNoDocument,
        .reason = {.outcome = FetchOutcome::kHttpStatus, .http_status = 404},
        .attempts = 1},
       "下载失败\t7\t名\t\n",
       "no_document",
       "无法获取曲目信息：服务器返回 404"},
  };
  // The text puts the window's status word first and the file last, with the file empty when
  // nothing was saved. The reason is empty after a first-try success; 3 attempts give "重试 2 次",
  // that is, two retries. A missing document shows as a failure in text, but its outcome stays
  // no_document.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.outcome);
    const Record record = finished_record(track, r.ended);
    EXPECT_EQ(text_line(record), r.text);
    const nlohmann::json json = nlohmann::json::parse(json_line(record));
    EXPECT_EQ(json.at("outcome"), r.outcome);
    EXPECT_EQ(json.at("reason"), r.reason);
    EXPECT_EQ(json.at("attempts"), r.ended.attempts);
    EXPECT_EQ(json.at("id"), "7");
  }
}

}  // namespace
}  // namespace orvendel::cli
