// orvendel-cli end to end: the program run as a process against the sample
// platform on 127.0.0.1, each case a command and what it comes to: the exit
// code, the lines on stdout, the files on disk (by hash).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "catalogue/unfinished_file.h"
#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli_process.h"
#include "forward_proxy.h"
#include "sample_platform/catalogue.h"
#include "sample_platform/pages.h"
#include "sample_platform/sample_platform.h"
#include "support/saved_audio.h"
#include "support/temporary_folder.h"
#include "support/test_files.h"
#include "support/track_files.h"
#include "tags/mutagen_lines.h"

namespace orvendel::cli {
namespace {

namespace fs = std::filesystem;
using sample::Quality;
using testing::Ran;
using testing::run_cli;

const sample::Album& album(const std::string& path) {
  const sample::Album* found = sample::catalogue().find_album(path);
  if (found == nullptr) throw std::logic_error("no album " + path);
  return *found;
}

// Every file under root (temporary ones included) -> what it holds
// (saved_line: a tag of ours read back for the site site_base, the audio
// after it).
std::map<std::string, std::string> files_under(const fs::path& root, const std::string& site_base) {
  std::map<std::string, std::string> found;
  for (const std::string& name : orvendel::testing::track_files_under(root))
    found[name] = orvendel::testing::saved_line(root / name, site_base);
  return found;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string one_line(std::string text) {
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, " ");
  return text;
}

// What the program prints for the sample catalogue's albums and tracks.
std::string album_line(int number, const sample::Album& a) {
  return std::to_string(number) + "\t" + a.name + "\t" + one_line(a.description) + "\t" + a.plays +
         "\t" + a.track_count() + "\t" + a.path;
}
std::string track_line(const sample::Track& t) {
  return t.id + "\t" + t.listed_title + "\t" + t.plays;
}

// The tracks of album pages first to last.
std::vector<const sample::Track*> tracks_of(const sample::Album& a, int first, int last) {
  std::vector<const sample::Track*> found;
  for (int n = first; n <= last; ++n) {
    for (const sample::Track* t : sample::Catalogue::album_page(a, n)) found.push_back(t);
  }
  return found;
}

// A file the download leaves: where, and what it holds.
struct Saved {
  const sample::Track* track;
  Quality quality;
};

class CliTest : public ::testing::Test {
 protected:
  // A fresh working directory for one case.
  fs::path fresh(const std::string& name) {
    const fs::path dir = work_ / name;
    fs::create_directories(dir);
    return dir;
  }

  std::vector<std::string> with_site(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"--site-base", platform_.base()});
    return arguments;
  }

  // The files a download leaves, by path relative to its working directory.
  std::map<std::string, std::string> files(const std::vector<Saved>& saved,
                                           const std::string& under = "") const {
    std::map<std::string, std::string> want;
    for (const Saved& s : saved) {
      const std::string folder = *sample::catalogue().album_of(*s.track)->title;
      want[under + folder + "/" + s.track->title + ".mp3"] =
          orvendel::testing::listed_line(*s.track, s.quality, platform_.base());
    }
    return want;
  }

  sample::SamplePlatform platform_;
  const orvendel::testing::TemporaryFolder temporary_{"orvendel-cli"};
  const fs::path& work_ = temporary_.path();
};

// The lines a download prints for tracks saved from its working directory dir.
std::string saved_line(const sample::Track& t, const fs::path& dir,
                       const std::string& status = "已完成") {
  return status + "\t" + t.id + "\t" + t.listed_title + "\t" +
         (dir / *sample::catalogue().album_of(t)->title / (t.title + ".mp3")).string();
}
std::string not_saved_line(const std::string& status, const sample::Track& t) {
  return status + "\t" + t.id + "\t" + t.listed_title + "\t";
}

TEST_F(CliTest, CommandsExitCodesLinesAndFiles) {
  const sample::Album& kingdoms = album("/album/1001");
  const sample::Album& paid = album("/album/1003");
  const sample::Album& members = album("/album/1004");
  const sample::Album& faults = album("/album/7001");
  const auto& f = faults.tracks;
  const std::string paid_status = "未下载，该专辑属于收费专辑";

  struct Row {
    std::string name;
    std::vector<std::string> arguments;
    int exit_code;
    std::vector<std::string> out;  // every line of stdout
    bool in_any_order;             // a download's lines come as its tracks end
    std::vector<Saved> saved;      // every file left, under the working directory
    std::string err_has;           // on stderr ("": stderr is empty)
    std::string under = "";        // where the album folders go in the working directory
  };
  std::vector<Row> rows;
  {
    // Stdout is not a terminal: it holds the records alone, the count goes to stderr.
    Row r{"search over three result pages", {"search", "故事"}, 0, {}, false, {}, "45 albums\n"};
    int n = 0;
    for (const sample::Album* a : sample::catalogue().search("故事"))
      r.out.push_back(album_line(++n, *a));
    rows.push_back(r);
  }
  rows.push_back({"search that finds nothing", {"search", "zzz"}, 0, {}, false, {}, "0 albums\n"});
  {
    Row r{"tracks of page 2",       {"tracks", "/album/1001", "--page", "2"}, 0, {}, false, {},
          "250 tracks on 3 pages\n"};
    for (const sample::Track* t : tracks_of(kingdoms, 2, 2)) r.out.push_back(track_line(*t));
    rows.push_back(r);
  }
  {
    Row r{"tracks of all three pages", {"tracks", "--all", "/album/1001"}, 0, {}, false, {},
          "250 tracks on 3 pages\n"};
    for (const sample::Track* t : tracks_of(kingdoms, 1, 3)) r.out.push_back(track_line(*t));
    rows.push_back(r);
  }
  {
    Row r{"tracks of the places of --items",
          {"tracks", "/album/1001", "--items", "5,99-102,250-"},
          0,
          {},
          false,
          {},
          "250 tracks on 3 pages\n"};
    for (const int place : {5, 99, 100, 101, 102, 250})
      r.out.push_back(track_line(kingdoms.tracks[static_cast<std::size_t>(place - 1)]));
    rows.push_back(r);
  }
  {
    Row r{"tracks by the album's full address",
          {"tracks", platform_.base() + "/album/1003?page=1"},
          0,
          {},
          false,
          {},
          "5 tracks on 1 page\n"};
    for (const sample::Track& t : paid.tracks) r.out.push_back(track_line(t));
    rows.push_back(r);
  }
  rows.push_back({"tracks past the last page",
                  {"tracks", "/album/1003", "--page", "9"},
                  2,
                  {},
                  false,
                  {},
                  "orvendel-cli: --page 9: the album has 5 tracks on 1 page\n"});
  rows.push_back({"--items past the album's end",
                  {"download", "/album/1003", "--items", "6-"},
                  2,
                  {},
                  false,
                  {},
                  "orvendel-cli: --items: the album has 5 tracks on 1 page\n"});
  rows.push_back({"a malformed --items",
                  {"tracks", "/album/1003", "--items", "9-3"},
                  2,
                  {},
                  false,
                  {},
                  "\"9-3\" runs backwards"});
  {
    Row r{"download of all three pages",
          {"download", "/album/1001", "--all"},
          0,
          {},
          true,
          {},
          "250 tracks: 250 saved, 0 already there, 0 failed, 0 paid; "};
    for (const sample::Track* t : tracks_of(kingdoms, 1, 3)) {
      r.out.push_back(saved_line(*t, work_ / r.name));
      r.saved.push_back({t, Quality::kHigh});
    }
    rows.push_back(r);
  }
  rows.push_back(
      {"download at normal quality of an album with paid tracks",
       {"download", "/album/1003", "--quality", "normal"},
       0,
       {saved_line(paid.tracks[0], work_ / "download at normal quality of an album "
                                           "with paid tracks"),
        not_saved_line(paid_status, paid.tracks[1]), not_saved_line(paid_status, paid.tracks[2]),
        not_saved_line(paid_status, paid.tracks[3]), not_saved_line(paid_status, paid.tracks[4])},
       true,
       {{&paid.tracks[0], Quality::kNormal}},
       "5 tracks: 1 saved, 0 already there, 0 failed, 4 paid; "});
  rows.push_back(
      {"download into --dir",
       {"download", "/album/1003", "--dir", "out/here"},
       0,
       {saved_line(paid.tracks[0], work_ / "download into --dir" / "out/here"),
        not_saved_line(paid_status, paid.tracks[1]), not_saved_line(paid_status, paid.tracks[2]),
        not_saved_line(paid_status, paid.tracks[3]), not_saved_line(paid_status, paid.tracks[4])},
       true,
       {{&paid.tracks[0], Quality::kHigh}},
       "5 tracks: 1 saved, 0 already there, 0 failed, 4 paid; ",
       "out/here/"});
  rows.push_back({"download of a paid album",
                  {"download", "/album/1004"},
                  4,
                  {not_saved_line(paid_status, members.tracks[0]),
                   not_saved_line(paid_status, members.tracks[1])},
                  true,
                  {},
                  "orvendel-cli: the album is paid: none of its 2 tracks can be downloaded"});
  {
    // 404, a document that is 404, one not JSON and an item without an id
    // fail; the cut one is continued and saved.
    const fs::path dir = work_ / "download with failures";
    rows.push_back(
        {"download with failures",
         {"download", "/album/7001"},
         1,
         {saved_line(f[0], dir), saved_line(f[1], dir), not_saved_line("下载失败", f[2]),
          saved_line(f[3], dir), saved_line(f[4], dir), not_saved_line("下载失败", f[5]),
          not_saved_line("下载失败", f[6]), not_saved_line("下载失败", f[7]),
          saved_line(f[8], dir)},
         true,
         {{&f[0], Quality::kHigh},
          {&f[1], Quality::kHigh},
          {&f[3], Quality::kHigh},
          {&f[4], Quality::kHigh},
          {&f[8], Quality::kHigh}},
         "orvendel-cli: 下载失败 " + f[2].id + " " + f[2].listed_title + ": 服务器返回 404\n"});
  }
  rows.push_back({"an album the site does not have",
                  {"download", "/album/99999"},
                  3,
                  {},
                  false,
                  {},
                  "orvendel-cli: no album at /album/99999 (服务器返回 404)\n"});
  rows.push_back({"an album on another site",
                  {"tracks", "http://elsewhere.example/album/1001"},
                  2,
                  {},
                  false,
                  {},
                  "not on the site " + platform_.base()});
  rows.push_back({"a page and every page",
                  {"tracks", "/album/1001", "--page", "2", "--all"},
                  2,
                  {},
                  false,
                  {},
                  "excludes"});

  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const fs::path dir = fresh(r.name);
    const Ran ran = run_cli(with_site(r.arguments), {.directory = dir});
    ASSERT_FALSE(ran.hung);
    EXPECT_EQ(ran.exit_code, r.exit_code) << ran.err;
    std::vector<std::string> out = lines_of(ran.out), want = r.out;
    if (r.in_any_order) {
      std::sort(out.begin(), out.end());
      std::sort(want.begin(), want.end());
    }
    EXPECT_EQ(out, want);
    if (r.err_has.empty()) {
      EXPECT_EQ(ran.err, "");
    } else {
      EXPECT_NE(ran.err.find(r.err_has), std::string::npos) << ran.err;
    }
    EXPECT_EQ(files_under(dir, platform_.base()), files(r.saved, r.under));
  }
}

// On a terminal the count follows the records on stdout, as a person reads
// them; the rows above, with stdout a pipe, find it on stderr.
TEST_F(CliTest, OnATerminalTheCountFollowsTheRecords) {
  const struct {
    std::vector<std::string> arguments;
    std::size_t records;
    std::string count;
  } rows[] = {
      {{"search", "故事"}, 45, "45 albums"},
      {{"tracks", "/album/1001", "--page", "3"}, 50, "250 tracks on 3 pages"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.count);
    std::vector<std::string> words = with_site(r.arguments);
    words.insert(words.begin(), "orvendel-cli");
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    const ParsedCommandLine parsed =
        parse_command_line(static_cast<int>(argv.size()), argv.data(), platform_.base());
    ASSERT_TRUE(parsed.arguments) << parsed.err;
    std::ostringstream out, err;
    Console console{.out = out, .err = err, .terminal = true, .columns = 80};
    EXPECT_EQ(run_command(*parsed.arguments, console, {}), kExitDone);
    const std::vector<std::string> lines = lines_of(out.str());
    ASSERT_EQ(lines.size(), r.records + 1) << out.str();
    EXPECT_EQ(lines.back(), r.count);
    EXPECT_EQ(err.str(), "");
  }
}

// --jobs bounds the audio transfers of the whole run. The audio answers
// are held until the platform counts as many at once as the run may have,
// so that each run reaches its bound before any transfer ends; it never
// counts more.
TEST_F(CliTest, JobsBoundTheAudioTransfersAtOnce) {
  const struct {
    std::vector<std::string> jobs;
    int at_once;
  } rows[] = {{{"--jobs", "1"}, 1}, {{"--jobs", "3"}, 3}, {{}, 4}, {{"--jobs", "8"}, 8}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.at_once);
    sample::SamplePlatform site;
    site.hold(sample::Route::kAudio);
    std::thread releaser([&] {
      // A guard against a run that never reaches its bound, not a speed goal.
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (site.most_audio_at_once() < r.at_once && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      site.release(sample::Route::kAudio);
    });
    std::vector<std::string> arguments = {"--site-base", site.base(), "download",
                                          "/album/1001", "--items",   "1-10"};
    arguments.insert(arguments.end(), r.jobs.begin(), r.jobs.end());
    const Ran ran = run_cli(arguments, {.directory = fresh("jobs " + std::to_string(r.at_once))});
    releaser.join();
    EXPECT_EQ(ran.exit_code, 0) << ran.err;
    EXPECT_EQ(lines_of(ran.out).size(), 10u);
    EXPECT_EQ(site.most_audio_at_once(), r.at_once);
  }
}

// The program finds its config file through XDG_CONFIG_HOME, as a timer's
// run would: the site set there is the one it talks to, and a malformed
// line stops it before it talks to any.
TEST_F(CliTest, TheConfigFileUnderXdgConfigHomeIsRead) {
  const fs::path home = fresh("config home");
  fs::create_directories(home / "orvendel");
  const fs::path file = home / "orvendel" / "orvendel-cli.conf";
  const struct {
    std::string text;
    int exit_code;
    std::size_t records;
    std::string err;
  } rows[] = {
      {"# a timer's settings\nsite-base = \"" + platform_.base() + "\"\njobs = 2\n", 0, 3,
       "3 albums\n"},
      {"site-base = \"" + platform_.base() + "\"\njobs: 2\n", 2, 0,
       "orvendel-cli: " + file.string() + ": line 2: \"jobs: 2\" is not name = value\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    std::ofstream(file, std::ios::trunc) << r.text;
    const Ran ran =
        run_cli({"search", "三国"}, {.directory = fresh("config"), .config_home = home});
    EXPECT_EQ(ran.exit_code, r.exit_code) << ran.err;
    EXPECT_EQ(lines_of(ran.out).size(), r.records);
    EXPECT_EQ(ran.err.substr(0, r.err.size()), r.err);
  }
}

// --proxy: every request of a run, pages, documents and audio, goes through
// the proxy it names, or the one the environment names with --proxy env;
// without it the environment's proxy is ignored and the run goes direct.
TEST_F(CliTest, EveryRequestGoesThroughTheProxyAskedFor) {
  testing::ForwardProxy proxy;
  const struct {
    std::string name;
    std::vector<std::string> options;
    std::vector<std::string> environment;
    bool through_proxy;
    std::string config = "";  // the config file's text
  } rows[] = {
      {"--proxy URL", {"--proxy", proxy.url()}, {}, true},
      {"--proxy env", {"--proxy", "env"}, {"http_proxy=" + proxy.url()}, true},
      {"--proxy env, all_proxy", {"--proxy", "env"}, {"ALL_PROXY=" + proxy.url()}, true},
      {"no --proxy", {}, {"http_proxy=" + proxy.url()}, false},
      {"proxy in the config file", {}, {}, true, "proxy = \"" + proxy.url() + "\"\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const fs::path home = fresh("proxy config " + r.name);
    fs::create_directories(home / "orvendel");
    std::ofstream(home / "orvendel" / "orvendel-cli.conf") << r.config;
    sample::SamplePlatform site;
    std::vector<std::string> arguments = {"--site-base", site.base(), "download",
                                          "/album/1001", "--items",   "1-3"};
    arguments.insert(arguments.end(), r.options.begin(), r.options.end());
    const std::vector<std::string> before = proxy.targets();
    const Ran ran = run_cli(
        arguments,
        {.directory = fresh("proxy " + r.name), .config_home = home, .environment = r.environment});
    EXPECT_EQ(ran.exit_code, 0) << ran.err;
    EXPECT_EQ(lines_of(ran.out).size(), 3u);
    std::vector<std::string> through = proxy.targets();
    through.erase(through.begin(), through.begin() + static_cast<std::ptrdiff_t>(before.size()));
    std::vector<std::string> reached = site.requests();
    // The album page, three documents and three audio files.
    ASSERT_EQ(reached.size(), 7u);
    std::sort(reached.begin(), reached.end());
    std::sort(through.begin(), through.end());
    EXPECT_EQ(through, r.through_proxy ? reached : std::vector<std::string>{});
  }

  // A proxy that cannot be reached is a site that cannot be reached.
  int port;
  {
    sample::SamplePlatform gone;
    port = gone.port();
  }
  const Ran ran = run_cli(
      with_site({"tracks", "/album/1001", "--proxy", "http://127.0.0.1:" + std::to_string(port)}),
      {.directory = fresh("proxy gone")});
  EXPECT_EQ(ran.exit_code, 3);
  EXPECT_NE(ran.err.find(": 无法连接服务器 (through the proxy http://127.0.0.1:" +
                         std::to_string(port) + ")\n"),
            std::string::npos)
      << ran.err;
}

// --limit-rate bounds the run's total: four transfers at once together
// receive at most RATE bytes a second, so the run cannot end before its
// audio bytes / RATE seconds have passed (a bound the limit guarantees, not
// a speed goal: a loaded machine only makes the run slower).
TEST_F(CliTest, LimitRateBoundsTheRunsTotal) {
  const sample::Album& kingdoms = album("/album/1001");
  std::int64_t audio = 0;
  for (std::size_t i = 0; i < 8; ++i)
    audio +=
        static_cast<std::int64_t>(sample::audio_bytes(kingdoms.tracks[i], Quality::kHigh).size());
  const std::int64_t rate = audio;  // about a second for the whole run
  const auto started = std::chrono::steady_clock::now();
  const Ran ran = run_cli(with_site({"download", "/album/1001", "--items", "1-8", "--limit-rate",
                                     std::to_string(rate)}),
                          {.directory = fresh("limit rate")});
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(ran.exit_code, 0) << ran.err;
  EXPECT_EQ(lines_of(ran.out).size(), 8u);
  EXPECT_GE(took, std::chrono::milliseconds(1000 * audio / rate));
}

TEST_F(CliTest, TheSiteCannotBeReached) {
  int port;
  {
    sample::SamplePlatform gone;  // a port that nothing listens on once it is gone
    port = gone.port();
  }
  const std::string site = "http://127.0.0.1:" + std::to_string(port);
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"search", "三国"},
                                                    {"tracks", "/album/1001"},
                                                    {"download", "/album/1001", "--all"}}) {
    SCOPED_TRACE(arguments.front());
    std::vector<std::string> with = {"--site-base", site};
    with.insert(with.end(), arguments.begin(), arguments.end());
    const fs::path dir = fresh(arguments.front());
    const Ran ran = run_cli(with, {.directory = dir});
    EXPECT_EQ(ran.exit_code, 3);
    EXPECT_EQ(ran.out, "");
    EXPECT_NE(ran.err.find(": 无法连接服务器\n"), std::string::npos) << ran.err;
    EXPECT_TRUE(files_under(dir, platform_.base()).empty());
  }
}

// The sample platform's pages, except that every search total and every
// album's track count claims 2147483647; pages past the real ones list nothing.
class BoastingSite {
 public:
  BoastingSite() {
    const auto serve = [this](httplib::Response& res, std::string page, const char* claim) {
      ++requests_;
      res.set_content(std::regex_replace(page, std::regex(claim), "$012147483647)"), "text/html");
    };
    server_.Get(
        R"(/search/album/kw/([^/]*)/page/(\d+)/sc/true)",
        [serve](const httplib::Request& req, httplib::Response& res) {
          serve(res,
                sample::detail::search_page(sample::detail::percent_decode(req.matches[1].str()),
                                            std::stoi(req.matches[2].str())),
                R"((专辑</span>\n    <span>\()\d+\))");
        });
    server_.Get(R"(/album/\d+)", [serve](const httplib::Request& req, httplib::Response& res) {
      serve(res,
            sample::detail::album_page(album(req.path), std::stoi(req.get_param_value("page"))),
            R"((albumSoundcount">\()\d+\))");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~BoastingSite() {
    server_.stop();
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int requests() const { return requests_; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<int> requests_ = 0;
};

// --items and --name: which pages are read, which files are written.
TEST_F(CliTest, ItemsChooseThePagesReadAndNameNumbersTheFiles) {
  const sample::Album& kingdoms = album("/album/1001");  // 250 tracks on three pages
  const auto track = [&](int place) -> const sample::Track& {
    return kingdoms.tracks[static_cast<std::size_t>(place - 1)];
  };
  const auto pages = [](std::vector<int> numbers) {
    std::vector<std::string> requests;
    for (int n : numbers) requests.push_back("/album/1001?page=" + std::to_string(n));
    return requests;
  };
  const struct {
    std::string name;
    std::vector<std::string> options;
    std::vector<std::string> page_requests;
    std::map<std::string, const sample::Track*> files;  // name in the album's folder -> track
  } rows[] = {
      {"places across two pages, numbered",
       {"--items", "99-101", "--name", "{n} {title}"},
       pages({1, 2}),
       {{"099 " + track(99).title + ".mp3", &track(99)},
        {"100 " + track(100).title + ".mp3", &track(100)},
        {"101 " + track(101).title + ".mp3", &track(101)}}},
      {"the last place, by id",
       {"--items", "250-", "--name", "{id}"},
       pages({1, 3}),
       {{track(250).id + ".mp3", &track(250)}}},
      {"one place of page 1, by title",
       {"--items", "3"},
       pages({1}),
       {{track(3).title + ".mp3", &track(3)}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const fs::path dir = fresh(r.name);
    platform_.clear_requests();
    std::vector<std::string> arguments = {"download", "/album/1001"};
    arguments.insert(arguments.end(), r.options.begin(), r.options.end());
    const Ran ran = run_cli(with_site(arguments), {.directory = dir});
    EXPECT_EQ(ran.exit_code, 0) << ran.err;
    std::vector<std::string> page_requests;
    for (const std::string& request : platform_.requests())
      if (request.starts_with("/album/")) page_requests.push_back(request);
    EXPECT_EQ(page_requests, r.page_requests);
    std::map<std::string, std::string> want;
    for (const auto& [name, t] : r.files)
      want[*kingdoms.title + "/" + name] =
          orvendel::testing::listed_line(*t, Quality::kHigh, platform_.base());
    EXPECT_EQ(files_under(dir, platform_.base()), want);
  }

  const Ran bad = run_cli(with_site({"download", "/album/1001", "--name", "{n} {x}"}),
                          {.directory = fresh("bad name")});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_NE(bad.err.find("unknown field {x}"), std::string::npos) << bad.err;
}

// A second run over an album on disk fetches no audio and ends well; a dry
// run says what it would do and makes nothing; --force fetches it all again.
TEST_F(CliTest, ASecondRunFindsTheAlbumOnDisk) {
  const sample::Album& songs = album("/album/5001");  // two tracks
  const fs::path dir = fresh("on disk");
  const auto audio_requests = [&] {
    int audio = 0;
    for (const std::string& request : platform_.requests()) audio += request.starts_with("/audio/");
    return audio;
  };
  ASSERT_EQ(run_cli(with_site({"download", "/album/5001"}), {.directory = dir}).exit_code, 0);
  const auto saved = files_under(dir, platform_.base());

  const struct {
    std::string name;
    std::vector<std::string> options;
    int audio_requests;
    std::string status, closing;
  } rows[] = {
      {"again", {}, 0, "已下载过", "2 tracks: 0 saved, 2 already there, 0 failed, 0 paid; "},
      {"a dry run",
       {"--dry-run"},
       0,
       "已下载过",
       "2 tracks: 0 saved, 2 already there, 0 failed, 0 paid; "},
      {"forced",
       {"--force"},
       2,
       "已完成",
       "2 tracks: 2 saved, 0 already there, 0 failed, 0 paid; "},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    platform_.clear_requests();
    std::vector<std::string> arguments = {"download", "/album/5001"};
    arguments.insert(arguments.end(), r.options.begin(), r.options.end());
    const Ran ran = run_cli(with_site(arguments), {.directory = dir});
    EXPECT_EQ(ran.exit_code, 0) << ran.err;
    EXPECT_EQ(audio_requests(), r.audio_requests);
    std::vector<std::string> out = lines_of(ran.out), want;
    for (const sample::Track& t : songs.tracks) want.push_back(saved_line(t, dir, r.status));
    std::sort(out.begin(), out.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(out, want);
    EXPECT_NE(ran.err.find(r.closing), std::string::npos) << ran.err;
    EXPECT_EQ(files_under(dir, platform_.base()), saved);
  }

  // An album of one free track and four paid ones, its free track on disk:
  // nothing to do is a success, not "the album is paid".
  const fs::path paid = fresh("paid on disk");
  ASSERT_EQ(run_cli(with_site({"download", "/album/1003"}), {.directory = paid}).exit_code, 0);
  const Ran again = run_cli(with_site({"download", "/album/1003"}), {.directory = paid});
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_NE(again.err.find("5 tracks: 0 saved, 1 already there, 0 failed, 4 paid; "),
            std::string::npos)
      << again.err;

  // A dry run into an empty folder makes nothing and says where each would go.
  const fs::path empty = fresh("dry");
  const Ran dry =
      run_cli(with_site({"download", "/album/5001", "--dry-run", "--json"}), {.directory = empty});
  EXPECT_EQ(dry.exit_code, 0) << dry.err;
  EXPECT_TRUE(orvendel::testing::paths_under(empty).empty());
  for (const std::string& line : lines_of(dry.out)) {
    const nlohmann::json json = nlohmann::json::parse(line);
    EXPECT_EQ(json.at("outcome"), "would_save");
    EXPECT_TRUE(std::string(json.at("file")).starts_with((empty / *songs.title).string()));
  }
}

// Titles with characters GBK lacks, escaped by the page, and two that differ
// only in case: the lists print them as the site means them, and a download
// from a folder whose name GBK lacks, or into one, saves every track under
// its title (case folded apart), tagged with its title as mutagen reads it.
TEST_F(CliTest, EveryCharacterReachesTheListsTheNamesAndTheTags) {
  const sample::Album& faithful = album("/album/9001");
  const std::string folder = *faithful.title;  // "🎧声音·合集"
  ASSERT_EQ(folder, "\xF0\x9F\x8E\xA7声音·合集");

  const Ran search = run_cli(with_site({"search", "faithful"}), {.directory = fresh("search")});
  EXPECT_EQ(search.exit_code, 0) << search.err;
  EXPECT_EQ(lines_of(search.out).front(), album_line(1, faithful));

  const Ran tracks = run_cli(with_site({"tracks", "/album/9001"}), {.directory = fresh("tracks")});
  EXPECT_EQ(tracks.exit_code, 0) << tracks.err;
  std::vector<std::string> want_tracks;
  for (const sample::Track& t : faithful.tracks)
    want_tracks.push_back(t.id + "\t" + t.title + "\t" + t.plays);
  EXPECT_EQ(lines_of(tracks.out), want_tracks);
  EXPECT_NE(tracks.err.find("7 tracks on 1 page"), std::string::npos) << tracks.err;
  const Ran json =
      run_cli(with_site({"tracks", "/album/9001", "--json"}), {.directory = fresh("json")});
  EXPECT_EQ(json.exit_code, 0) << json.err;
  const std::vector<std::string> records = lines_of(json.out);
  ASSERT_EQ(records.size(), faithful.tracks.size() + 1);
  for (std::size_t i = 0; i < faithful.tracks.size(); ++i)
    EXPECT_EQ(nlohmann::json::parse(records[i]).at("name"), faithful.tracks[i].title);

  // The names the files take: the title less what no file name may hold,
  // and "(2)" for the title that folds to an earlier one.
  const std::vector<std::string> names = {"耳机\xF0\x9F\x8E\xA7试听.mp3",
                                          "한국어 제1화.mp3",
                                          "\xF0\xA0\xAE\xB7野家的故事.mp3",
                                          "Ünïcödé.mp3",
                                          "周瑜 & 小乔.mp3",
                                          "Intro.mp3",
                                          "intro (2).mp3"};
  ASSERT_EQ(names.size(), faithful.tracks.size());

  const fs::path home = fresh("jörg") / "음악";
  fs::create_directories(home);
  const fs::path elsewhere = fresh("elsewhere");
  const struct {
    std::string name;
    std::vector<std::string> arguments;
    fs::path directory, saved_under;
  } runs[] = {
      {"from a folder GBK cannot name", {"download", "/album/9001"}, home, home},
      {"into such a folder with --dir",
       {"download", "/album/9001", "--dir", (home / "음악 2").string()},
       elsewhere,
       home / "음악 2"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    const Ran ran = run_cli(with_site(run.arguments), {.directory = run.directory});
    EXPECT_EQ(ran.exit_code, 0) << ran.err;
    std::map<std::string, std::string> want;
    for (std::size_t i = 0; i < names.size(); ++i)
      want[folder + "/" + names[i]] =
          orvendel::testing::listed_line(faithful.tracks[i], Quality::kHigh, platform_.base());
    EXPECT_EQ(files_under(run.saved_under, platform_.base()), want);
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const std::vector<std::string> read =
        orvendel::testing::mutagen_lines(work_, home / folder / names[i]);
    EXPECT_TRUE(std::ranges::count(read, "TIT2 1 " + faithful.tracks[i].title)) << read.size();
    EXPECT_TRUE(std::ranges::count(read, "TALB 1 " + folder));
  }
}

TEST_F(CliTest, ClaimedCountsEndAtTheFirstEmptyPage) {
  struct Row {
    std::vector<std::string> command;
    std::size_t lines;  // stdout lines: the records (the count is on stderr)
    int requests;       // pages fetched: the real ones and one empty
  };
  const Row rows[] = {
      {{"search", "故事"}, 45, 3 + 1},
      {{"tracks", "/album/1001", "--all"}, 250, 3 + 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.command.front());
    BoastingSite site;
    std::vector<std::string> arguments = {"--site-base", site.base()};
    arguments.insert(arguments.end(), r.command.begin(), r.command.end());
    const Ran ran = run_cli(arguments, {.directory = fresh(r.command.front())});
    EXPECT_EQ(ran.exit_code, 0) << ran.err;
    EXPECT_EQ(lines_of(ran.out).size(), r.lines) << ran.out;
    EXPECT_EQ(site.requests(), r.requests);
  }
}

TEST_F(CliTest, JsonLinesParseBack) {
  const sample::Album& paid = album("/album/1003");
  const fs::path dir = fresh("json");

  Ran ran = run_cli(with_site({"--json", "search", "三国"}), {.directory = dir});
  EXPECT_EQ(ran.exit_code, 0);
  std::vector<nlohmann::json> lines;
  for (const std::string& line : lines_of(ran.out)) lines.push_back(nlohmann::json::parse(line));
  const std::vector<const sample::Album*> found = sample::catalogue().search("三国");
  ASSERT_EQ(lines.size(), found.size() + 1);
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(lines[i], nlohmann::json({{"number", i + 1},
                                        {"name", found[i]->name},
                                        {"description", found[i]->description},
                                        {"plays", found[i]->plays},
                                        {"tracks", std::stoi(found[i]->track_count())},
                                        {"path", found[i]->path}}));
  }
  EXPECT_EQ(lines.back(), nlohmann::json({{"albums", 3}, {"total", 3}}));

  ran = run_cli(with_site({"tracks", "/album/1001", "--page", "3", "--json"}), {.directory = dir});
  EXPECT_EQ(ran.exit_code, 0);
  const std::vector<const sample::Track*> page3 = tracks_of(album("/album/1001"), 3, 3);
  const std::vector<std::string> track_lines = lines_of(ran.out);
  ASSERT_EQ(track_lines.size(), page3.size() + 1);
  EXPECT_EQ(nlohmann::json::parse(track_lines.back()),
            nlohmann::json({{"tracks", 250}, {"pages", 3}}));
  for (std::size_t i = 0; i < page3.size(); ++i) {
    EXPECT_EQ(nlohmann::json::parse(track_lines[i]),
              nlohmann::json({{"id", page3[i]->id},
                              {"name", page3[i]->listed_title},
                              {"plays", page3[i]->plays},
                              {"page", 3}}));
  }

  ran = run_cli(with_site({"download", "/album/1003", "--json"}), {.directory = dir});
  EXPECT_EQ(ran.exit_code, 0);
  std::map<std::string, nlohmann::json> by_id;
  for (const std::string& line : lines_of(ran.out)) {
    const nlohmann::json json = nlohmann::json::parse(line);
    by_id[json.at("id")] = json;
  }
  ASSERT_EQ(by_id.size(), paid.tracks.size());
  for (const sample::Track& t : paid.tracks) {
    SCOPED_TRACE(t.id);
    const nlohmann::json& json = by_id[t.id];
    EXPECT_EQ(json.at("name"), t.listed_title);
    EXPECT_EQ(json.at("outcome"), t.paid() ? "paid" : "done");
    EXPECT_EQ(json.at("reason"), t.paid() ? "曲目信息里没有音频地址" : "");
    EXPECT_EQ(json.at("file"), t.paid() ? "" : (dir / *paid.title / (t.title + ".mp3")).string());
  }
}

TEST_F(CliTest, OnATerminalTracksRunLiveAndTheOverallLineStays) {
  const fs::path dir = fresh("terminal");
  const Ran ran =
      run_cli(with_site({"download", "/album/1003"}), {.directory = dir, .terminal = true});
  EXPECT_EQ(ran.exit_code, 0);
  // A live block taken away and drawn again, then the closing line.
  EXPECT_NE(ran.out.find("F\x1b[J"), std::string::npos) << ran.out;
  const std::string end = "5 tracks: 1 saved, 0 already there, 0 failed, 4 paid; ";
  EXPECT_NE(ran.out.find(end, ran.out.rfind("\x1b[J")), std::string::npos) << ran.out;
  EXPECT_EQ(files_under(dir, platform_.base()).size(), 1u);
}

TEST_F(CliTest, AnEndingSignalStopsEveryTransferAndRemovesTheUnfinishedFiles) {
  // The big track would take a minute: the signal comes while it arrives.
  platform_.set_audio_rate(64 * 1024);
  const struct {
    int signal;
    int exit_code;
  } rows[] = {{SIGINT, 130}, {SIGTERM, 143}};
  for (const auto& r : rows) {
    SCOPED_TRACE(strsignal(r.signal));
    const fs::path dir = fresh(strsignal(r.signal));
    const auto arriving = [&] {
      for (const auto& [name, hash] : files_under(dir, platform_.base()))
        if (name.find(".part") != std::string::npos) return true;
      return false;
    };
    const Ran ran = run_cli(with_site({"download", "/album/7003", "--all"}),
                            {.directory = dir, .send_signal_when = arriving, .signal = r.signal});
    ASSERT_FALSE(ran.hung);
    EXPECT_EQ(ran.exit_code, r.exit_code);
    EXPECT_NE(ran.err.find("stopped"), std::string::npos) << ran.err;
    // The small track may have been saved whole before; nothing else is left.
    for (const auto& [name, hash] : files_under(dir, platform_.base())) {
      EXPECT_EQ(name.find(".part"), std::string::npos) << name;
      EXPECT_EQ(name, files({{&album("/album/7003").tracks[1], Quality::kHigh}}).begin()->first);
    }
  }
}

// Two downloads of one album into one folder at once, made to overlap (the
// first one's audio held): the second waits for the first, says so on
// stderr, and then finds the first one's files, so each audio file is
// served once. Ctrl-C ends a run that waits at once, while the first still
// holds the folder.
TEST_F(CliTest, ASecondRunOverTheFolderWaitsAndFetchesNothingTwice) {
  const sample::Album& songs = album("/album/5001");  // two tracks
  const fs::path dir = fresh("two at once");
  const std::string waiting = "orvendel-cli: waiting for another run in " + *songs.title + "\n";
  const std::vector<std::string> arguments = with_site({"download", "/album/5001"});
  platform_.hold(sample::Route::kAudio);
  Ran first;
  std::thread first_run([&] { first = run_cli(arguments, {.directory = dir}); });
  // Its album page, two documents and two audio requests, held.
  EXPECT_TRUE(platform_.wait_for_requests(5, std::chrono::seconds(30)));

  bool told = false;
  const Ran stopped =
      run_cli(arguments,
              {.directory = dir,
               .send_signal_when = [&] { return told; },
               .signal = SIGINT,
               .on_stderr =
                   [&](const std::string& err) { told = err.find(waiting) != std::string::npos; }});
  EXPECT_FALSE(stopped.hung);
  EXPECT_EQ(stopped.exit_code, 130) << stopped.err;
  EXPECT_NE(stopped.err.find(waiting), std::string::npos) << stopped.err;

  std::mutex mutex;
  std::condition_variable changed;
  bool second_waits = false;
  Ran second;
  std::thread second_run([&] {
    second = run_cli(arguments, {.directory = dir, .on_stderr = [&](const std::string& err) {
                                   if (err.find(waiting) == std::string::npos) return;
                                   {
                                     const std::lock_guard lock(mutex);
                                     second_waits = true;
                                   }
                                   changed.notify_all();
                                 }});
  });
  {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return second_waits; }));
  }
  platform_.release(sample::Route::kAudio);
  first_run.join();
  second_run.join();

  EXPECT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(second.exit_code, 0) << second.err;
  EXPECT_NE(second.err.find("2 tracks: 0 saved, 2 already there, 0 failed, 0 paid; "),
            std::string::npos)
      << second.err;
  const std::vector<std::string> requests = platform_.requests();
  EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                          [](const std::string& r) { return r.starts_with("/audio/"); }),
            2);
  std::set<std::string> names;
  for (const auto& [name, line] : files_under(dir, platform_.base())) names.insert(name);
  EXPECT_TRUE(fs::exists(dir / *songs.title / ".orvendel-album"));
  std::set<std::string> expected;
  for (const sample::Track& t : songs.tracks)
    expected.insert(*songs.title + "/" + t.title + ".mp3");
  EXPECT_EQ(names, expected);
}

// A download killed with SIGKILL (no handler runs, nothing is removed)
// while its big track arrives leaves the track's part, grown past what its
// side file vouches for, and the side file; the same command again cuts the
// part back and continues it with one ranged request from where the side
// file says, and leaves every file as a run that was never killed saves it,
// byte for byte, and no unfinished file.
TEST_F(CliTest, ThePartOfAKilledRunIsContinuedByTheNextRun) {
  const sample::Album& big = album("/album/7003");  // 4 MiB, then a short track
  const std::vector<std::string> download = with_site({"download", "/album/7003", "--all"});
  const fs::path clean = fresh("never killed");
  ASSERT_EQ(run_cli(download, {.directory = clean}).exit_code, 0);

  const fs::path dir = fresh("killed");
  const fs::path folder = dir / *big.title;
  const auto unfinished = [&](const sample::Track& t, const std::string& end) {
    return folder / (".orvendel-" + t.id + "-high" + end);
  };
  // The big track takes eight seconds: killed once a quarter of a MiB of it
  // is on disk, well past its first side file, written as its tag settled.
  platform_.set_audio_rate(512 * 1024);
  const sample::Track& long_track = big.tracks[0];
  const auto well_under_way = [&] {
    std::error_code no_part;
    return fs::exists(unfinished(long_track, ".resume")) &&
           fs::file_size(unfinished(long_track, ".part"), no_part) >= (256u << 10);
  };
  const Ran killed =
      run_cli(download, {.directory = dir, .send_signal_when = well_under_way, .signal = SIGKILL});
  platform_.set_audio_rate(0);
  ASSERT_FALSE(killed.hung);
  ASSERT_EQ(killed.exit_code, 128 + SIGKILL);
  // What the next run must ask for: the rest of each part with a side
  // file, from its body count, with its validator.
  std::vector<sample::RangedRequest> continuations;
  for (const sample::Track& t : big.tracks) {
    const std::string side_file = orvendel::testing::read_file(unfinished(t, ".resume"));
    if (side_file.empty()) continue;
    SCOPED_TRACE(t.id);
    const std::optional<ResumeRecord> record = parse_resume_record(side_file);
    ASSERT_TRUE(record.has_value());
    EXPECT_GT(static_cast<std::int64_t>(fs::file_size(unfinished(t, ".part"))),
              record->certain_bytes);
    continuations.push_back({sample::audio_path(t, Quality::kHigh),
                             "bytes=" + std::to_string(record->body_bytes) + "-",
                             record->version.validator});
  }
  ASSERT_FALSE(continuations.empty());

  platform_.clear_requests();
  const Ran again = run_cli(download, {.directory = dir});
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(platform_.ranged_requests(), continuations);
  std::vector<Saved> saved;
  for (const sample::Track& t : big.tracks) {
    saved.push_back({&t, Quality::kHigh});
    const fs::path name = fs::path(*big.title) / (t.title + ".mp3");
    EXPECT_TRUE(orvendel::testing::read_file(dir / name) ==
                orvendel::testing::read_file(clean / name))
        << name << " differs from the file of a run never killed";
  }
  EXPECT_EQ(files_under(dir, platform_.base()), files(saved));  // and no part, no side file
}

TEST_F(CliTest, UnderNohupAHangupChangesNothing) {
  platform_.set_audio_rate(16 * 1024);  // the free track takes a second or two
  const fs::path dir = fresh("nohup");
  const auto arriving = [&] {
    for (const auto& [name, hash] : files_under(dir, platform_.base()))
      if (name.find(".part") != std::string::npos) return true;
    return false;
  };
  const Ran ran = run_cli(
      with_site({"download", "/album/1003"}),
      {.directory = dir, .send_signal_when = arriving, .signal = SIGHUP, .under_nohup = true});
  ASSERT_FALSE(ran.hung);
  EXPECT_EQ(ran.exit_code, 0) << ran.err;
  EXPECT_EQ(files_under(dir, platform_.base()),
            files({{&album("/album/1003").tracks[0], Quality::kHigh}}));
}

}  // namespace
}  // namespace orvendel::cli
