#pragma once
// The command line of orvendel-cli, read into a value. The parser library
// (CLI11) is used in arguments.cpp alone.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/download_run.h"
#include "cli/item_places.h"

namespace orvendel::cli {

// The exit codes, as --help states them.
inline constexpr int kExitDone = 0;            // every free track saved, or nothing to do
inline constexpr int kExitSomeFailed = 1;      // some tracks were not saved
inline constexpr int kExitUsage = 2;           // the command line is wrong
inline constexpr int kExitSiteUnreadable = 3;  // the site could not be reached or read
inline constexpr int kExitPaid = 4;            // every track asked for is paid: nothing to download
// Ended by a signal: 128 + its number, 130 for Ctrl-C (SIGINT).
inline constexpr int kExitSignalBase = 128;

enum class Command { kSearch, kTracks, kDownload, kUpdate };

struct Arguments {
  Command command = Command::kSearch;
  std::string keyword = {};  // search: as typed (UTF-8), "" allowed
  std::string album = {};    // tracks, download: as typed; album_path_from_argument reads it
  int page = 1;              // 1 or more
  bool all = false;          // every page of the album instead of page
  // --items: the tracks at these places of the album, from the pages that
  // hold them, instead of page or all.
  std::optional<ItemPlaces> items = {};
  AudioQuality quality = AudioQuality::kHigh;
  std::string folder = {};       // download --dir as typed; "" for the current directory
  std::string name = "{title}";  // download --name: the file name template, as typed
  // update: whether --quality and --name were given (on the command line or
  // in the config file's [update]); if not, each album's index says.
  bool quality_given = false;
  bool name_given = false;
  // update: the folders whose album folders are brought up to date, as
  // typed; empty for the current directory.
  std::vector<std::string> folders = {};
  bool dry_run = false;  // download, update --dry-run: say what would be saved, save nothing
  bool force = false;    // download --force: fetch every track again
  // --jobs: audio transfers at once for the whole run, and documents
  // fetched ahead of them: 1 to kMostTracksAtOnce.
  int jobs = kTracksAtOnce;
  // --limit-rate: the run's total download speed at most this many bytes a
  // second, shared by all its transfers; 0 for no bound.
  std::int64_t bytes_per_second = 0;
  // --proxy: "" direct (the environment's proxy variables ignored), "env"
  // for the environment's, else the proxy's URL ("http://h:3128",
  // "socks5://h:1080").
  std::string proxy = {};
  bool json = false;           // one JSON object a line
  std::string site_base = {};  // as site_base_from_argument gives it
};

// What reading the command line came to: arguments to run, or a text to
// print and an exit code (--help: the help on stdout and kExitDone; a
// mistake: what is wrong and a hint on stderr, and kExitUsage).
struct ParsedCommandLine {
  std::optional<Arguments> arguments;
  int exit_code = kExitDone;
  std::string out;  // for stdout
  std::string err;  // for stderr
};

// The config file read when --config names none: config_home (the value of
// $XDG_CONFIG_HOME) + "/orvendel/orvendel-cli.conf" when it is an absolute
// path, else home ($HOME) + "/.config/orvendel/orvendel-cli.conf"; "" when
// neither is absolute ("/x", "/home/a" -> "/x/orvendel/orvendel-cli.conf";
// "", "/home/a" -> "/home/a/.config/orvendel/orvendel-cli.conf"; "rel", ""
// -> "").
std::string default_config_file(const std::string& config_home, const std::string& home);

// A speed as curl writes it, in bytes a second: decimal digits with an
// optional suffix k, m or g (either case, 1024-based): "500" -> 500,
// "500K" -> 512000, "2m" -> 2097152; nullopt for anything else ("", "1.5M",
// "2MB", "-1", "0", more than 1024 GiB a second).
std::optional<std::int64_t> rate_from_text(const std::string& text);

// What --version and -V print (exit code kExitDone), two lines: the
// program's version as the build states it, then the libraries it runs on,
//   orvendel-cli 1.1.0
//   libcurl 7.88.1, TagLib 1.13.0, PCRE2 10.42, Duktape 2.7.0
// each as that library reports it (see its adapter).
std::string version_text();

// Reads argv (argv[0] the program's name). default_site_base is used
// unless --site-base is given. Options may stand before or after the
// command's own arguments; "--page 0" ("--page must be 1 or more"),
// "--jobs 0" and "--jobs 9" ("--jobs must be 1 to 8"), "--page x", "--page 2 --all", "--items"
// with --page or --all, malformed --items places ("9-3", "a"),
// "--quality best", a missing or extra argument, an unknown option or
// command, and a --site-base that site_base_from_argument refuses are
// usage mistakes.
//
// Every long option may also be set in a config file, one "name = value" a
// line (CLI11's own reader: "jobs = 2", "site-base = \"http://h.t\"",
// "json = true"; a command's options under its name in brackets,
// "[download]" then "quality = normal"); "#" begins a comment. The file is
// --config FILE, else config_file ("" for none). A value given on the
// command line wins over the file's. config_file missing is no mistake;
// --config naming a file that is not there is. A line that is not blank, a
// comment, a "[command]" or "name = value" with a known name is a usage
// mistake that names the file and the line:
//   "orvendel-cli: /c.conf: line 3: \"jobs 2\" is not name = value".
ParsedCommandLine parse_command_line(int argc, const char* const* argv,
                                     const std::string& default_site_base,
                                     const std::string& config_file = "");

}  // namespace orvendel::cli
