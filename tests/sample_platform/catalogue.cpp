// The Chinese literals here are the site's UTF-8 text, not the program's GBK.
//
// The catalogue: a few hand-made albums that carry the awkward cases, and
// generated series that give the keywords their result counts. Names and
// descriptions are stated as the program shows them after its cleanup; the
// pages wrap them in the raw layouts the site sends (pages.cpp).

#include "sample_platform/catalogue.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace orvendel::sample {
namespace {

std::uint64_t fingerprint(std::string_view text) {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// Play counts as the site prints them: "856", "2.3万", "1.2亿".
std::string plays_text(std::uint64_t count) {
  char buffer[32];
  if (count < 10000) {
    std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(count));
  } else if (count < 100000000) {
    std::snprintf(buffer, sizeof buffer, "%.1f万", static_cast<double>(count) / 1e4);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.1f亿", static_cast<double>(count) / 1e8);
  }
  return buffer;
}

std::string two_digits(int n) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d", n);
  return buffer;
}

std::string three_digits(int n) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%03d", n);
  return buffer;
}

Album make_album(int number, std::string name, std::string description,
                 std::vector<std::string> keywords) {
  Album album;
  album.path = "/album/" + std::to_string(number);
  album.title = name;
  album.name = std::move(name);
  album.description = std::move(description);
  album.plays = plays_text(fingerprint(album.path) % 300000000 / (1 + number % 7));
  album.keywords = std::move(keywords);
  return album;
}

// Appends a track with the next place in the album; its id follows from the
// album number and the place.
Track& add_track(Album& album, std::string title, Delivery delivery = Delivery::kWhole) {
  const int number = std::stoi(album.path.substr(album.path.rfind('/') + 1));
  Track track;
  track.id = std::to_string(number * 1000 + static_cast<int>(album.tracks.size()) + 1);
  track.listed_title = title;
  track.title = std::move(title);
  track.plays = plays_text(fingerprint(track.id) % 2000000 / (1 + album.tracks.size() % 5));
  track.delivery = delivery;
  album.tracks.push_back(std::move(track));
  return album.tracks.back();
}

Album romance_of_three_kingdoms() {
  Album album = make_album(1001, "三国演义（评书全集）",
                           "经典评书，讲述东汉末年群雄逐鹿的故事。\r\n共250集，全集免费收听。",
                           {"三国", "故事", "评书"});
  static const char* const kChapters[] = {
      "宴桃园豪杰三结义", "张翼德怒鞭督邮", "议温明董卓叱丁原", "废汉帝陈留践位",
      "发矫诏诸镇应曹公", "焚金阙董卓行凶", "袁绍磐河战公孙",   "王司徒巧使连环计",
      "除暴凶吕布助司徒", "马腾举义救长安", "刘皇叔北海救孔融", "陶恭祖三让徐州",
  };
  for (int i = 1; i <= 250; ++i) {
    add_track(album, "第" + three_digits(i) + "集 " + kChapters[(i - 1) % std::size(kChapters)],
              i % 4 == 0 ? Delivery::kChunked : Delivery::kWhole);
  }
  return album;
}

Album awkward_titles() {
  Album album = make_album(1002, "三国人物谈", "说说三国里的那些人。\r\n文件名与标题测试专辑。",
                           {"三国", "titles"});
  add_track(album, "曹操:奸雄还是英雄?");
  add_track(album, "诸葛亮 \"出师表\" 全文");
  add_track(album, "刘备/关羽/张飞 <桃园结义>");
  add_track(album, "周瑜 & 小乔");
  add_track(album, "反斜杠\\星号*竖线|");
  add_track(album, "\\/:*?|<>\"");  // nothing is left of it in a file name
  add_track(album, "答疑:第1期");   // these two sanitize to one file name
  add_track(album, "答疑第1期");
  std::string long_title;
  for (int i = 0; i < 34; ++i) long_title += "赤壁之战";  // 272 bytes in GBK
  add_track(album, long_title);
  // In GBK 東 is 96 7C, 淺 9C 5C and 億 83 7C: second bytes equal to "|" and "\".
  add_track(album, "東風淺唱·億萬年");
  add_track(album, "耳机🎧试听");  // U+1F3A7 has no GBK form
  return album;
}

Album paid_album() {
  Album album = make_album(1003, "三国精讲（付费专辑）",
                           "名师精讲三国历史，第一讲免费试听。\r\n付费专辑，购买后收听全部内容。",
                           {"三国", "paid"});
  add_track(album, "试听：第一讲 三分天下");
  add_track(album, "第二讲 官渡之战").access = Access::kEmptyPaths;
  add_track(album, "第三讲 赤壁之战").access = Access::kAbsentPaths;
  add_track(album, "第四讲 夷陵之战").access = Access::kNullPaths;
  add_track(album, "第五讲 五丈原").access = Access::kEmptyPaths;
  return album;
}

// An album of paid tracks only: nothing of it can be downloaded.
Album members_only_album() {
  Album album =
      make_album(1004, "三国名家讲坛（会员专享）", "会员专享，购买后收听。", {"paidonly"});
  add_track(album, "第一讲 群雄并起").access = Access::kEmptyPaths;
  add_track(album, "第二讲 三足鼎立").access = Access::kNullPaths;
  return album;
}

void add_story_series(std::vector<Album>& albums) {
  struct Series {
    const char* name;
    const char* blurb;
  };
  static const Series kSeries[] = {
      {"睡前故事", "每晚一个小故事，陪伴孩子安然入睡。"},
      {"成语故事", "一个成语一个故事，轻松积累语文知识。"},
      {"童话故事", "经典童话，温暖每一个童年。"},
      {"寓言故事", "短小的寓言，深长的道理。"},
      {"神话故事", "上古神话，听祖先讲天地的来历。"},
      {"民间故事", "流传千年的民间传说。"},
      {"历史故事", "用故事读懂中国历史。"},
      {"科学故事", "科学家们的发现之旅。"},
      {"侦探故事", "抽丝剥茧，真相只有一个。"},
      {"英雄故事", "古今中外的英雄人物。"},
      {"动物故事", "森林里的朋友们。"},
  };
  static const char* const kStories[] = {
      "小红帽",   "三只小猪", "龟兔赛跑", "守株待兔", "狐假虎威", "拔苗助长",
      "井底之蛙", "画蛇添足", "掩耳盗铃", "亡羊补牢", "愚公移山", "精卫填海",
      "夸父逐日", "后羿射日", "女娲补天", "嫦娥奔月", "丑小鸭",   "皇帝的新装",
  };
  const int count = static_cast<int>(std::size(kSeries)) * 4;
  for (int k = 0; k < count; ++k) {
    const Series& series = kSeries[k / 4];
    const int season = k % 4 + 1;
    int tracks = 3 + k * 7 % 10;
    if (k == 0) tracks = 100;        // one selector entry exactly
    if (k == 1) tracks = 101;        // two entries, one track on the second page
    if (k == count - 1) tracks = 0;  // nothing published yet
    Album album =
        make_album(2001 + k, std::string(series.name) + "·第" + std::to_string(season) + "季",
                   std::string(series.blurb) + "\r\n第" + std::to_string(season) + "季，共" +
                       std::to_string(tracks) + "集。",
                   {"故事"});
    for (int i = 1; i <= tracks; ++i) {
      add_track(album, "第" + std::to_string(i) + "集 " + kStories[(k + i) % std::size(kStories)],
                i % 3 == 0 ? Delivery::kChunked : Delivery::kWhole);
    }
    albums.push_back(std::move(album));
  }
}

void add_english_series(std::vector<Album>& albums) {
  static const char* const kLessons[] = {"Greetings",      "At the Airport", "Ordering Food",
                                         "Asking the Way", "The Weather",    "Shopping",
                                         "At the Hotel",   "Making Friends"};
  for (int k = 0; k < 20; ++k) {
    Album album = make_album(3001 + k, "英语听力精选 第" + std::to_string(k + 1) + "辑",
                             "每天十分钟，轻松磨耳朵。", {"英语"});
    for (int i = 1; i <= 4 + k % 5; ++i) {
      add_track(album, "Lesson " + std::to_string(i) + " " + kLessons[(k + i) % 8]);
    }
    albums.push_back(std::move(album));
  }
}

void add_music_series(std::vector<Album>& albums) {
  static const char* const kPieces[] = {"晨光", "微风", "细雨", "远山", "星河", "归途"};
  for (int k = 0; k < 21; ++k) {
    Album album = make_album(4001 + k, "轻音乐精选 Vol." + std::to_string(k + 1),
                             "安静的午后，来一点音乐。\r\n纯音乐，适合工作与学习。", {"音乐"});
    for (int i = 1; i <= 3 + k % 4; ++i) {
      add_track(album, "曲目" + two_digits(i) + " " + kPieces[(k + i) % 6],
                (k + i) % 2 == 0 ? Delivery::kChunked : Delivery::kWhole);
    }
    albums.push_back(std::move(album));
  }
}

Album abc_song() {
  Album album = make_album(5001, "ABC Song 字母歌", "和宝宝一起唱字母歌。", {"abc"});
  add_track(album, "ABC Song");
  add_track(album, "Twinkle Twinkle Little Star").audio = Audio::kTaggedMpeg;
  return album;
}

// Titles that hold characters GBK lacks (an emoji, Hangul, a CJK extension B
// character, Latin letters with marks), characters a page escapes, and two
// titles that differ only in case: every one must reach the lists, the
// names and the tags whole, and give a file of its own on any file system.
Album faithful_titles() {
  Album album = make_album(9001, "🎧声音·合集", "한국어 설명과 emoji 🎧。\r\n«Ünïcödé» & \"引号\"。",
                           {"faithful"});
  for (const char* title : {"耳机🎧试听", "한국어 제1화", "𠮷野家的故事", "Ünïcödé",
                            "周瑜 & \"小乔\"", "Intro", "intro"})
    add_track(album, title);
  return album;
}

// Album titles that are unsafe as folder names under the working directory.
void add_hostile_albums(std::vector<Album>& albums) {
  static const char* const kTitles[] = {"../../x", "/tmp/x",     "..",
                                        "...",     "上级\\下级", "专辑:测试?*"};
  int number = 6001;
  for (const char* title : kTitles) {
    Album album = make_album(number++, title, "文件夹名称测试专辑。", {"hostile"});
    add_track(album, "测试音轨");
    albums.push_back(std::move(album));
  }
  Album untitled = make_album(number++, "无专辑名的专辑", "文档里没有专辑名。", {"hostile"});
  untitled.title.reset();
  add_track(untitled, "测试音轨");
  albums.push_back(std::move(untitled));
  // "€" is the one-byte GBK character 0x80: a "/" after it is no second byte.
  // The album "€" is number 6012, whose name the search page wraps in line
  // breaks (name_markup): right before the "</a>" marker, the program's
  // character walk would pair the euro sign with the marker's "<".
  static const struct {
    const char* album;
    const char* track;
  } kAfterEuro[] = {{"€/", "t"},  {"€/sub", "z"},  {"€/..", "t"}, {"€/€/", "m2"},
                    {"€", "€/x"}, {"€/€/..", "t"}, {"€/.", "t"}};
  for (const auto& entry : kAfterEuro) {
    Album album = make_album(number++, entry.album, "欧元符号后的斜杠。", {"hostile"});
    add_track(album, entry.track);
    albums.push_back(std::move(album));
  }
}

void add_fault_albums(std::vector<Album>& albums) {
  Album faults = make_album(7001, "故障音轨合集",
                            "下载故障测试专辑。\r\n每一条音轨以不同的方式出错。", {"faults"});
  add_track(faults, "定长音轨");
  add_track(faults, "分块音轨", Delivery::kChunked);
  add_track(faults, "丢失的音轨", Delivery::kMissing);
  add_track(faults, "断开的音轨", Delivery::kCut);
  add_track(faults, "跳转的音轨", Delivery::kRedirect);
  add_track(faults, "文档丢失的音轨").document = Document::kMissing;
  add_track(faults, "文档残缺的音轨").document = Document::kMalformed;
  Track& anonymous = add_track(faults, "没有编号的条目");
  anonymous.id.clear();
  anonymous.document = Document::kMissing;
  add_track(faults, "结尾音轨").audio = Audio::kNotMpeg;
  albums.push_back(std::move(faults));

  Album stall = make_album(7002, "卡住的音轨", "第一条音轨发出一部分后不再发送。", {"faults"});
  add_track(stall, "卡住的音轨", Delivery::kStall);
  add_track(stall, "卡住之后的音轨");
  albums.push_back(std::move(stall));

  Album big = make_album(7003, "大文件音轨", "一条几兆字节的音轨，用来显示下载进度。", {"faults"});
  add_track(big, "大文件音轨").big = true;
  add_track(big, "小文件音轨");
  albums.push_back(std::move(big));

  Album same = make_album(7004, "同名音轨合集", "五条同名的音轨，其中三条下载失败。", {"faults"});
  for (const Delivery delivery : {Delivery::kMissing, Delivery::kCutForGood, Delivery::kWhole,
                                  Delivery::kMissing, Delivery::kWhole})
    add_track(same, "同名音轨", delivery);
  albums.push_back(std::move(same));

  Album retries = make_album(7005, "重试与续传",
                             "会被重试的故障。\r\n有的重试后成功，有的断点续传。", {"faults"});
  add_track(retries, "两次失败后成功", Delivery::kFlaky);
  add_track(retries, "断开后续传", Delivery::kCut);
  add_track(retries, "卡住后续传", Delivery::kStall);
  add_track(retries, "无法续传的音轨", Delivery::kCutForGood);
  add_track(retries, "服务器繁忙", Delivery::kBusy);
  add_track(retries, "服务器维护中", Delivery::kDown);
  add_track(retries, "丢失的音轨", Delivery::kMissing);
  add_track(retries, "文档两次失败").document = Document::kFlaky;
  albums.push_back(std::move(retries));
}

// Tracks whose names collide in one folder, for the naming rule of a run
// that saves several tracks at once.
Album same_names() {
  Album album = make_album(7101, "同名音轨（并发）", "名字相同或相撞的音轨。", {"names"});
  add_track(album, "同名");
  add_track(album, "同名");
  add_track(album, "同名 (2)");  // its first name is the second name of the two before
  add_track(album, "同名", Delivery::kMissing);
  add_track(album, "同名");
  return album;
}

// Names for every file system an album folder may be copied to, kept apart
// from the albums "" finds: two titles that differ only in case, and an
// album title whose folder name changed when names were made for every file
// system (the emoji was dropped before).
void add_stick_albums(std::vector<Album>& bulk) {
  Album cased = make_album(7102, "大小写 Intro", "两个只差大小写的标题。", {"sticks"});
  add_track(cased, "Intro");
  add_track(cased, "intro");
  bulk.push_back(std::move(cased));
  Album renamed = make_album(7103, "🎧声音·合集", "文件夹名称变了的专辑。", {"sticks"});
  add_track(renamed, "第1集");
  add_track(renamed, "第2集");
  bulk.push_back(std::move(renamed));
}

// The generated albums of the big keywords: 10,000 albums of one track
// each, the first 2,000 of which "albums2000" finds too, one album of 2,000
// tracks, and the page with one track cut off every time.
void add_bulk_albums(std::vector<Album>& bulk) {
  static const char* const kShelves[] = {"有声书精选", "相声小品", "儿童睡前", "历史讲堂",
                                         "英语听力",   "轻音乐",   "财经早餐", "健康百科"};
  bulk.reserve(10004);
  for (int k = 0; k < 10000; ++k) {
    std::vector<std::string> keywords{"albums10000"};
    if (k < 2000) keywords.push_back("albums2000");
    Album album =
        make_album(100001 + k,
                   std::string(kShelves[k % std::size(kShelves)]) + " 第" +
                       std::to_string(k / std::size(kShelves) + 1) + "辑",
                   "批量生成的专辑。\r\n用来衡量窗口跟上大量结果的能力。", std::move(keywords));
    add_track(album, "第1集 开篇");
    bulk.push_back(std::move(album));
  }
  static const char* const kChapters[] = {"开篇", "起因", "经过", "转折", "高潮", "尾声"};
  Album long_album =
      make_album(8001, "两千集长篇连播", "一部两千集的长篇。\r\n每页一百集。", {"tracks2000"});
  for (int i = 1; i <= 2000; ++i) {
    add_track(long_album, "第" + std::to_string(i) + "集 " + kChapters[i % std::size(kChapters)],
              i % 5 == 0 ? Delivery::kChunked : Delivery::kWhole);
  }
  bulk.push_back(std::move(long_album));

  // A page of tracks like the first of /album/1001 (every fourth chunked),
  // one of which is cut off every time: the rest should not wait for it.
  Album cut_page = make_album(
      8004, "断线的一页", "一百集，其中一集每次都在中途断开。\r\n其余各集照常下载。", {"cutpage"});
  for (int i = 1; i <= 100; ++i) {
    add_track(cut_page, "第" + three_digits(i) + "集 " + kChapters[i % std::size(kChapters)],
              i == kCutPagePlace ? Delivery::kCutForGood
              : i % 4 == 0       ? Delivery::kChunked
                                 : Delivery::kWhole);
  }
  bulk.push_back(std::move(cut_page));

  // Ten full album pages, for a folder of a thousand saved files.
  Album thousand = make_album(8005, "千集连播", "一千集，十页。\r\n用来衡量再次下载已有的专辑。",
                              {"tracks1000"});
  for (int i = 1; i <= 1000; ++i)
    add_track(thousand, "第" + std::to_string(i) + "集 " + kChapters[i % std::size(kChapters)]);
  bulk.push_back(std::move(thousand));

  // A hundred full album pages, for listing a whole album page after page.
  Album ten_thousand =
      make_album(8010, "万集连播", "一万集，一百页。\r\n用来衡量窗口一页接一页地列出整张专辑。",
                 {"tracks10000"});
  for (int i = 1; i <= 10000; ++i)
    add_track(ten_thousand, "第" + std::to_string(i) + "集 " + kChapters[i % std::size(kChapters)]);
  bulk.push_back(std::move(ten_thousand));
}

Catalogue build_catalogue() {
  Catalogue c;
  c.albums.push_back(romance_of_three_kingdoms());
  c.albums.push_back(awkward_titles());
  c.albums.push_back(paid_album());
  add_story_series(c.albums);
  add_english_series(c.albums);
  add_music_series(c.albums);
  c.albums.push_back(abc_song());
  add_hostile_albums(c.albums);
  add_fault_albums(c.albums);
  c.albums.push_back(same_names());
  c.albums.push_back(members_only_album());
  c.albums.push_back(faithful_titles());
  add_bulk_albums(c.bulk);
  add_stick_albums(c.bulk);
  return c;
}

bool equal_folded(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// xorshift64*: cheap, deterministic bytes.
std::uint64_t next_random(std::uint64_t& state) {
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return state * 2685821657736338717ull;
}

// Silent MPEG-1 layer III frames, mono at 44100 Hz: the header, 17 bytes of
// side information that are all zero (no main data: silence), then
// ancillary bytes that no decoder plays, free to tell the audio apart.
constexpr int kSampleRate = 44100;
constexpr std::size_t kFrameHeaderAndSideInfo = 4 + 17;

int bitrate(Quality quality) { return quality == Quality::kHigh ? 64000 : 32000; }

// The bytes of the first frames frames together: frame i is
// frames_bytes(i + 1) - frames_bytes(i) long, 208 or 209 bytes at 64 kbit/s,
// 104 or 105 at 32, padded where the sum would otherwise fall behind.
std::size_t frames_bytes(std::size_t frames, Quality quality) {
  return static_cast<std::size_t>(static_cast<std::uint64_t>(frames) * 144 *
                                  static_cast<std::uint64_t>(bitrate(quality)) / kSampleRate);
}

// What a track's audio is made of: its label, noise seed, the tag it
// arrives with and the frames (or noise bytes) after it.
struct AudioShape {
  std::string label;
  std::uint64_t seed;
  std::string tag;
  std::size_t frames = 0;  // MPEG audio
  std::size_t noise = 0;   // kNotMpeg: bytes of label and noise after the tag
  std::size_t size = 0;    // of the whole audio
};

// An ID3v2.4 text frame: four syncsafe size bytes, no flags, UTF-8 (encoding 3).
std::string v24_frame(const std::string& id, const std::string& body) {
  std::string frame = id;
  const std::size_t size = body.size();
  for (int shift = 21; shift >= 0; shift -= 7) frame += static_cast<char>((size >> shift) & 0x7F);
  frame += std::string(2, '\0');
  return frame + body;
}

// The tag a kTaggedMpeg track arrives with: what a player's library holds,
// in ID3v2.4 with UTF-8 text, and 256 bytes of padding.
std::string served_tag(const Track& track) {
  const std::string text(1, '\x03');  // UTF-8
  std::string frames =
      v24_frame("TIT2", text + track.title) + v24_frame("TPE1", text + "Sample Singer 样例歌手") +
      v24_frame("TCON", text + "Children") + v24_frame("TDRC", text + "2021-06-01") +
      v24_frame("COMM", text + "eng" + std::string(1, '\0') + "sung slowly") +
      v24_frame("TXXX", text + "SOURCE" + std::string(1, '\0') + "sample platform");
  frames += std::string(256, '\0');
  std::string tag("ID3\x04\x00\x00", 6);
  for (int shift = 21; shift >= 0; shift -= 7)
    tag += static_cast<char>((frames.size() >> shift) & 0x7F);
  return tag + frames;
}

AudioShape audio_shape(const Track& track, Quality quality) {
  const bool high = quality == Quality::kHigh;
  AudioShape shape;
  shape.label = "sample audio " + track.id + (high ? " 64" : " 32") + "\n";
  shape.seed = fingerprint(shape.label) | 1;
  std::size_t bytes;  // about, before it is made whole frames
  if (track.big) {
    bytes = high ? (4u << 20) + 321 : (2u << 20) + 123;
  } else {
    bytes = high ? 20000 + shape.seed % 20000 : 8000 + shape.seed % 8000;
  }
  if (track.audio == Audio::kNotMpeg) {
    shape.tag = std::string("ID3\x03\x00\x00\x00\x00\x00\x00", 10);
    shape.noise = bytes;
    shape.size = shape.tag.size() + shape.noise;
    return shape;
  }
  if (track.audio == Audio::kTaggedMpeg) shape.tag = served_tag(track);
  shape.frames = bytes * kSampleRate / (144 * static_cast<std::size_t>(bitrate(quality)));
  shape.size = shape.tag.size() + frames_bytes(shape.frames, quality);
  return shape;
}

// Bytes of the label, then noise, up to size: NUL bytes included, 0xFF
// left out, so that no two bytes make a frame sync.
void append_noise(std::string& bytes, const AudioShape& shape, std::size_t size) {
  std::uint64_t state = shape.seed;
  bytes += shape.label.substr(0, size - bytes.size());
  while (bytes.size() < size) {
    const std::uint64_t r = next_random(state);
    for (int i = 0; i < 8 && bytes.size() < size; ++i) {
      const char c = static_cast<char>(r >> (8 * i));
      bytes += c == '\xFF' ? '\xFE' : c;
    }
  }
}

void append_frames(std::string& bytes, const AudioShape& shape, Quality quality) {
  // MPEG-1 (11), layer III (01), no CRC (1); bitrate index 5 (64 kbit/s) or
  // 1 (32), 44100 Hz (0); mono (11), original (1).
  const char bitrate_bits = quality == Quality::kHigh ? '\x50' : '\x10';
  std::uint64_t state = shape.seed;
  for (std::size_t i = 0; i < shape.frames; ++i) {
    const std::size_t length = frames_bytes(i + 1, quality) - frames_bytes(i, quality);
    const bool padded = length > frames_bytes(1, quality);
    const std::size_t start = bytes.size();
    bytes += '\xFF';
    bytes += '\xFB';
    bytes += static_cast<char>(bitrate_bits | (padded ? 2 : 0));
    bytes += '\xC4';
    bytes.append(kFrameHeaderAndSideInfo - 4, '\0');
    // The ancillary bytes: the label in the first frame, noise after it.
    if (i == 0) bytes += shape.label.substr(0, start + length - bytes.size());
    while (bytes.size() < start + length) {
      const std::uint64_t r = next_random(state);
      for (int b = 0; b < 8 && bytes.size() < start + length; ++b)
        bytes += static_cast<char>(r >> (8 * b));
    }
  }
}

}  // namespace

bool Album::paid() const {
  return std::any_of(tracks.begin(), tracks.end(), [](const Track& t) { return t.paid(); });
}

std::vector<const Album*> Catalogue::search(std::string_view keyword) const {
  std::vector<const Album*> found;
  for (const Album& album : albums) {
    const bool match = keyword.empty() ||
                       std::any_of(album.keywords.begin(), album.keywords.end(),
                                   [&](const std::string& k) { return equal_folded(k, keyword); });
    if (match) found.push_back(&album);
  }
  if (keyword.empty()) return found;
  for (const Album& album : bulk) {
    if (std::any_of(album.keywords.begin(), album.keywords.end(),
                    [&](const std::string& k) { return equal_folded(k, keyword); }))
      found.push_back(&album);
  }
  return found;
}

std::vector<const Album*> Catalogue::search_page(std::string_view keyword, int page) const {
  return results_page(search(keyword), page);
}

std::vector<const Album*> Catalogue::results_page(const std::vector<const Album*>& found,
                                                  int page) {
  if (page < 1) return {};
  const std::size_t first = static_cast<std::size_t>(page - 1) * kAlbumsPerSearchPage;
  if (first >= found.size()) return {};
  const std::size_t last = std::min(found.size(), first + kAlbumsPerSearchPage);
  return {found.begin() + static_cast<std::ptrdiff_t>(first),
          found.begin() + static_cast<std::ptrdiff_t>(last)};
}

std::vector<const Track*> Catalogue::album_page(const Album& album, int page) {
  std::vector<const Track*> tracks;
  if (page < 1) return tracks;
  const std::size_t first = static_cast<std::size_t>(page - 1) * kTracksPerAlbumPage;
  for (std::size_t i = first; i < album.tracks.size() && i < first + kTracksPerAlbumPage; ++i) {
    tracks.push_back(&album.tracks[i]);
  }
  return tracks;
}

const Album* Catalogue::find_album(std::string_view path) const {
  for (const std::vector<Album>* shelf : {&albums, &bulk}) {
    for (const Album& album : *shelf) {
      if (album.path == path) return &album;
    }
  }
  return nullptr;
}

const Track* Catalogue::find_track(std::string_view id) const {
  for (const std::vector<Album>* shelf : {&albums, &bulk}) {
    for (const Album& album : *shelf) {
      for (const Track& track : album.tracks) {
        if (track.id == id) return &track;
      }
    }
  }
  return nullptr;
}

const Album* Catalogue::album_of(const Track& track) const {
  for (const std::vector<Album>* shelf : {&albums, &bulk}) {
    for (const Album& album : *shelf) {
      for (const Track& t : album.tracks) {
        if (&t == &track) return &album;
      }
    }
  }
  return nullptr;
}

const Catalogue& catalogue() {
  static const Catalogue instance = build_catalogue();
  return instance;
}

std::string audio_path(const Track& track, Quality quality) {
  return "/audio/" + track.id + (quality == Quality::kHigh ? "-64.mp3" : "-32.mp3");
}

std::string audio_bytes(const Track& track, Quality quality) {
  const AudioShape shape = audio_shape(track, quality);
  std::string bytes;
  bytes.reserve(shape.size);
  bytes += shape.tag;
  if (track.audio == Audio::kNotMpeg) {
    append_noise(bytes, shape, shape.size);
  } else {
    append_frames(bytes, shape, quality);
  }
  return bytes;
}

std::size_t served_tag_bytes(const Track& track, Quality quality) {
  return audio_shape(track, quality).tag.size();
}

std::size_t bytes_before_failure(const Track& track, Quality quality) {
  const std::size_t size = audio_shape(track, quality).size;
  switch (track.delivery) {
    case Delivery::kCut:
    case Delivery::kCutForGood:
      return size / 2;
    case Delivery::kStall:
      return size / 4;
    default:
      return size;
  }
}

std::string busy_page() {
  return "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<title>服务器繁忙 - 声海 Orvendel</title>\n</head>\n<body>\n"
         "<p>服务器繁忙，请稍后再试。</p>\n</body>\n</html>\n";
}

std::string not_found_page() {
  return "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<title>404 页面不存在 - 声海 Orvendel</title>\n</head>\n<body>\n"
         "<div class=\"error-page\">\n  <h1>404</h1>\n  <p>您访问的页面不存在。</p>\n"
         "  <a href=\"/\">返回首页</a>\n</div>\n</body>\n</html>\n";
}

}  // namespace orvendel::sample
