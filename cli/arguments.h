#pragma once
// The command line of orvendel-cli, read into a value. The parser library
// (CLI11) is used in arguments.cpp alone.

#include <optional>
#include <string>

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

enum class Command { kSearch, kTracks, kDownload };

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
  bool dry_run = false;          // download --dry-run: say what would be saved, save nothing
  bool force = false;            // download --force: fetch every track again
  // --jobs: audio transfers at once for the whole run, and documents
  // fetched ahead of them: 1 to kMostTracksAtOnce.
  int jobs = kTracksAtOnce;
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
ParsedCommandLine parse_command_line(int argc, const char* const* argv,
                                     const std::string& default_site_base);

}  // namespace orvendel::cli
