/*
 * Builds the command line of orvendel-cli with CLI11 and turns it into an Arguments value wrapped
 * in ParsedCommandLine, or into an exit code with text for stdout and stderr. The program's
 * options live on the app and may fall through after a subcommand. Each of search, tracks,
 * download and update adds its own arguments, and tracks and download share the album options. A
 * config file passes through CheckedConfig, which checks every line against the long option names
 * and section names gathered from all commands before CLI11's TOML reader sees it. Range checks on
 * numbers and the merging of update's own options run only after a parse that succeeded.
 */
#include "cli/arguments.h"

#include <CLI/CLI.hpp>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/site_address.h"
#include "json/script_engine.h"
#include "tags/id3_tag.h"
#include "text/regex_object.h"
#include "web/http_transfer.h"

#ifndef ORVENDEL_VERSION
#error "ORVENDEL_VERSION must name the program's version"
#endif

namespace orvendel::cli {
namespace {

// This text is shown under --help; the exit codes it lists are set elsewhere in the program, not
// here.
constexpr char kFooter[] = R"(Exit codes:
  0    every free track saved (or nothing to do); search and tracks: listed
  1    some tracks were not saved (why: on stderr); update: also an album gone
       from the site
  2    bad usage (update: also a FOLDER that does not exist or cannot be read)
  3    the site could not be reached or read
  4    the album is paid: every track asked for is, nothing to download
  130  stopped by Ctrl-C: every transfer stopped, unfinished files removed
       (128 + the signal's number for SIGTERM and SIGHUP)

ALBUM is an album path as search prints it ("/album/900") or the album's full
address on the site ("http://HOST/album/900"); an address on another host is
refused (point the program at another site with --site-base).

Examples, against the sample platform of the demo (scripts/run.sh --demo):
  orvendel-cli --site-base http://127.0.0.1:18080 search 三国
  orvendel-cli --site-base http://127.0.0.1:18080 tracks /album/1001 --all
  orvendel-cli --site-base http://127.0.0.1:18080 download /album/1001 --page 2 --dir ~/Music
  orvendel-cli --site-base http://127.0.0.1:18080 download /album/1001 --all --json
  orvendel-cli --site-base http://127.0.0.1:18080 update ~/Music)";

// CLI11's own reader of config files, with each line checked first so that
// a mistake names its line.
class CheckedConfig : public CLI::ConfigTOML {
 public:
  // names: the long options a line may set (without "--"); commands: the
  // sections a line may open.
  CheckedConfig(std::set<std::string> names, std::set<std::string> commands)
      : names_(std::move(names)), commands_(std::move(commands)) {}

  std::vector<CLI::ConfigItem> from_config(std::istream& input) const override {
    const std::string text{std::istreambuf_iterator<char>(input), {}};
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
      const std::string why = mistake_in(trimmed(line));
      if (!why.empty()) throw CLI::ConfigError("line " + std::to_string(number) + ": " + why);
    }
    std::istringstream again(text);
    return CLI::ConfigTOML::from_config(again);
  }

 private:
  // CR is stripped as well, so a file with CRLF endings checks the same as one with LF; a line of
  // only blanks gives "".
  static std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
  }

  // What is wrong with a line, trimmed; "" when nothing.
  std::string mistake_in(const std::string& line) const {
    if (line.empty() || line.front() == '#') return "";
    if (line.front() == '[') {
      // "[download]" gives "download". A line that lacks its closing bracket gets an empty name,
      // which no command has, so it is refused.
      const std::string name = line.back() == ']' ? line.substr(1, line.size() - 2) : "";
      return commands_.contains(name)
                 ? ""
                 : "\"" + line + "\" is not [search], [tracks], [download] or [update]";
    }
    // Only the shape and the name are checked here: "jobs =" and "jobs" are refused, while the
    // value itself is left to CLI11's own checks.
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos || trimmed(line.substr(equals + 1)).empty())
      return "\"" + line + "\" is not name = value";
    const std::string name = trimmed(line.substr(0, equals));
    return names_.contains(name) ? "" : "\"" + name + "\" is not an option";
  }

  std::set<std::string> names_;
  std::set<std::string> commands_;
};

}  // namespace

// XDG_CONFIG_HOME wins when it is absolute; otherwise HOME is used, and a relative or empty pair
// gives "". For example, config_home "" and home "/home/u" give
// "/home/u/.config/orvendel/orvendel-cli.conf".
std::string default_config_file(const std::string& config_home, const std::string& home) {
  const std::string place = "orvendel/orvendel-cli.conf";
  if (config_home.starts_with('/')) return config_home + "/" + place;
  if (home.starts_with('/')) return home + "/.config/" + place;
  return "";
}

std::optional<std::int64_t> rate_from_text(const std::string& text) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  // The digits must be 1 to 13 long and may be followed by at most one more character, so "1.5M"
  // and "500KB" are refused.
  if (digits == 0 || digits > 13 || text.size() > digits + 1) return std::nullopt;
  std::int64_t rate = std::stoll(text.substr(0, digits));
  if (text.size() > digits) {
    // OR-ing 0x20 lowercases an ASCII letter, so "500K" and "500k" both give 500 << 10 = 512000,
    // and "2M" gives 2097152.
    const char suffix = static_cast<char>(text.back() | 0x20);
    const int shift = suffix == 'k' ? 10 : suffix == 'm' ? 20 : suffix == 'g' ? 30 : -1;
    if (shift < 0) return std::nullopt;
    rate <<= shift;
  }
  // "0" and "0K" are refused, as is any rate above 2^40 bytes a second.
  if (rate <= 0 || rate > (std::int64_t{1} << 40)) return std::nullopt;
  return rate;
}

std::string version_text() {
  // ORVENDEL_VERSION must be a string literal, because it is pasted next to "orvendel-cli " at
  // compile time; the #error above stops the build when it is not defined.
  return "orvendel-cli " ORVENDEL_VERSION "\n" + http_layer_version() + ", " +
         tag_library_version() + ", " + regex_engine_version() + ", " + script_engine_version();
}

ParsedCommandLine parse_command_line(int argc, const char* const* argv,
                                     const std::string& default_site_base,
                                     const std::string& config_file) {
  Arguments arguments;
  std::string site_base = default_site_base;
  std::string quality = "high";

  CLI::App app("Search the platform's albums, list an album's tracks and download them.",
               "orvendel-cli");
  app.footer(kFooter);
  // Exactly one command must be given; this is what makes the fallback to download below safe.
  app.require_subcommand(1);
  app.set_version_flag("-V,--version", version_text(),
                       "Print the version and the libraries' and exit");
  // The program's options (--json, --site-base, --jobs, --limit-rate,
  // --proxy, --config) may also follow the command and its arguments.
  app.fallthrough();
  app.add_flag("--json", arguments.json, "Print one JSON object a line instead of text");
  app.add_option("--jobs", arguments.jobs,
                 "Audio transfers at once, 1 to " + std::to_string(kMostTracksAtOnce) +
                     " (default " + std::to_string(kTracksAtOnce) +
                     "); as many documents are fetched ahead")
      ->type_name("N");
  std::string limit_rate;
  app.add_option("--limit-rate", limit_rate,
                 "The run's total download speed at most RATE bytes a second, shared by all its "
                 "transfers: 500K, 2M (curl's form, 1024-based)")
      ->type_name("RATE")
      ->check([](const std::string& value) {
        // A check lambda accepts by returning an empty string; any other string becomes the
        // parser's error message.
        return rate_from_text(value) ? std::string()
                                     : "must be bytes a second as curl writes them: 500K, 2M";
      });
  app.add_option("--proxy", arguments.proxy,
                 "Send every request through this proxy (http://HOST:PORT, https://..., "
                 "socks5://HOST:PORT), or through the one the environment names (env: "
                 "http_proxy, https_proxy, all_proxy, no_proxy); without it: direct")
      ->type_name("URL|env")
      ->check([](const std::string& value) {
        const std::size_t scheme_end = value.find("://");
        const std::string scheme =
            scheme_end == std::string::npos ? "" : value.substr(0, scheme_end);
        const bool known = scheme.empty() || scheme == "http" || scheme == "https" ||
                           scheme == "socks4" || scheme == "socks4a" || scheme == "socks5" ||
                           scheme == "socks5h";
        const bool has_host = value.size() > (scheme.empty() ? 0 : scheme_end + 3);
        return known && has_host ? std::string()
                                 : "must be env or a proxy's URL: http://127.0.0.1:3128, "
                                   "socks5://127.0.0.1:1080";
      });
  app.add_option("--site-base", site_base, "The site to talk to, such as http://127.0.0.1:18080")
      ->default_str(default_site_base)
      ->check([](const std::string& value) -> std::string {
        // Only a typed value is checked; default_str only shows the built-in base in the help.
        return site_base_from_argument(value)
                   ? ""
                   : "must be http:// or https:// and a host with an optional port, "
                     "such as http://127.0.0.1:18080";
      });

  CLI::App* search =
      app.add_subcommand("search",
                         "List the albums matching KEYWORD, one a line: number, name, description, "
                         "plays, tracks, album path; then the count (\"45 albums\")");
  search->add_option("KEYWORD", arguments.keyword, "What to search for")->required();

  // The album and its pages, for tracks and download alike.
  std::string items;
  // The same option set is added to tracks and download. The excludes calls make --page, --all and
  // --items mutually exclusive, so at most one of them is given.
  const auto album_options = [&](CLI::App* command) {
    command->add_option("ALBUM", arguments.album, "/album/900, or the album's address on the site")
        ->required();
    // Checked after parsing, so that the message is the program's own.
    CLI::Option* page =
        command->add_option("--page", arguments.page, "The album page (default 1)")->type_name("N");
    CLI::Option* all =
        command->add_flag("--all", arguments.all, "Every page of the album")->excludes(page);
    command
        ->add_option("--items", items,
                     "The tracks at these places of the album, counted from 1 across its pages: "
                     "1-100, 5,7,9-12, 200-")
        ->type_name("PLACES")
        ->excludes(page)
        ->excludes(all)
        ->check([](const std::string& value) {
          std::string error;
          // --items is parsed once here to reject bad input early, and again after parsing to
          // store the result.
          return ItemPlaces::parse(value, &error) ? std::string() : error;
        });
  };
  CLI::App* tracks = app.add_subcommand(
      "tracks", "List the tracks of one page of ALBUM (or all), one a line: id, name, plays");
  album_options(tracks);
  CLI::App* download = app.add_subcommand(
      "download",
      "Download the tracks of one page of ALBUM (or all) into a folder named after the album");
  album_options(download);
  // Only download's --quality defaults to high; update has an option of its own below.
  download->add_option("--quality", quality, "high (default) or normal")
      ->check(CLI::IsMember({"high", "normal"}));
  download->add_option("--dir", arguments.folder,
                       "Where the album folder goes (default: the current directory; made "
                       "when missing)");
  download->add_option("--name", arguments.name,
                       "The file name before .mp3, from {n} (the track's place in the album, "
                       "zero-padded), {title} and {id} (default {title})");
  download->add_flag("--dry-run", arguments.dry_run,
                     "Say the file each track would be saved as, or already is; save nothing");
  download->add_flag("--force", arguments.force,
                     "Fetch every track again, also those already saved whole");

  CLI::App* update = app.add_subcommand(
      "update",
      "Bring every album folder in each FOLDER up to date: fetch the tracks each album lists "
      "now that its folder has never held (a track deleted by hand stays deleted); one line "
      "an album: \"TITLE: 3 new, 247 already there, 0 failed\"");
  update
      ->add_option("FOLDER", arguments.folders,
                   "An album folder, or a folder of album folders one level down (default: the "
                   "current directory); only folders a download made (they hold .orvendel-album) "
                   "are read, and nothing is made")
      ->type_name("");
  // update keeps separate variables and Option pointers so that the code after parsing can tell,
  // through count(), whether --quality or --name was typed, and otherwise keep what was saved
  // before.
  std::string update_quality = "high";
  CLI::Option* update_quality_option =
      update->add_option("--quality", update_quality, "high or normal (default: as saved before)")
          ->check(CLI::IsMember({"high", "normal"}));
  std::string update_name;
  CLI::Option* update_name_option = update->add_option(
      "--name", update_name, "The file name template (default: as saved before)");
  update->add_flag("--dry-run", arguments.dry_run, "Say what each album would fetch; save nothing");

  // The help names the default by its rule, not by this user's path, so
  // that the manual page made from it holds no one's home.
  CLI::Option* config =
      app.set_config("--config", config_file,
                     "Read settings from FILE, one name = value a line (default: "
                     "$XDG_CONFIG_HOME/orvendel/orvendel-cli.conf, or "
                     "~/.config/orvendel/orvendel-cli.conf); the command line wins")
          ->option_text("FILE");
  // The names from all commands go into one set, so a config line is checked only for being some
  // command's option, not one of the section it stands under.
  std::set<std::string> names, commands;
  for (const CLI::App* command : {&app, search, tracks, download, update}) {
    if (command != &app) commands.insert(command->get_name());
    for (const CLI::Option* option : command->get_options()) {
      for (const std::string& name : option->get_lnames()) {
        // help, version and config are left out, so a config file cannot set them.
        if (name != "help" && name != "version" && name != "config") names.insert(name);
      }
    }
  }
  app.config_formatter(std::make_shared<CheckedConfig>(names, commands));

  ParsedCommandLine parsed;
  // CLI11's ConfigError and FileError derive from ParseError, so they must be caught before the
  // general ParseError, or they would get the generic message.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ConfigError& e) {
    parsed.exit_code = kExitUsage;
    // The message names the file actually read: the --config value when one was given, else the
    // default path.
    parsed.err =
        "orvendel-cli: " + (config->count() > 0 ? config->as<std::string>() : config_file) + ": " +
        e.what() + "\nRun with --help for more information.\n";
    return parsed;
  } catch (const CLI::FileError&) {
    parsed.exit_code = kExitUsage;
    parsed.err = "orvendel-cli: --config " + config->as<std::string>() +
                 ": no such file\nRun with --help for more information.\n";
    return parsed;
  } catch (const CLI::ParseError& e) {
    std::ostringstream out, err;
    // app.exit writes help and version output to out and errors to err. --help and --version
    // arrive here with code 0 and end as kExitDone.
    const int code = app.exit(e, out, err);
    parsed.out = out.str();
    parsed.err = err.str();
    parsed.exit_code = code == 0 ? kExitDone : kExitUsage;
    // A mistyped command reads to the parser as no command and a stray
    // word; name the word instead.
    const std::vector<std::string> stray = app.remaining();
    // When a parse fails with no command matched but leftover words, the first leftover word is
    // named as the mistyped command.
    if (code != 0 && app.get_subcommands().empty() && !stray.empty()) {
      parsed.err = "orvendel-cli: \"" + stray.front() +
                   "\" is not a command: use search, tracks, download or update\n"
                   "Run with --help for more information.\n";
    }
    return parsed;
  }
  // Numbers out of their range, checked here so that the message is the
  // program's own rather than the parser's.
  std::string wrong_number;
  // Both checks run, so when --page and --jobs are both out of range, only the --jobs message is
  // shown, because it is assigned last.
  if (arguments.page < 1) wrong_number = "--page must be 1 or more";
  if (arguments.jobs < 1 || arguments.jobs > kMostTracksAtOnce)
    wrong_number = "--jobs must be 1 to " + std::to_string(kMostTracksAtOnce);
  if (!wrong_number.empty()) {
    parsed.exit_code = kExitUsage;
    parsed.err = "orvendel-cli: " + wrong_number + "\nRun with --help for more information.\n";
    return parsed;
  }
  // download is the fallback, since require_subcommand(1) leaves it as the only other command that
  // can have been parsed.
  arguments.command = search->parsed()   ? Command::kSearch
                      : tracks->parsed() ? Command::kTracks
                      : update->parsed() ? Command::kUpdate
                                         : Command::kDownload;
  // For update, its own --quality and --name replace download's values, and the *_given flags
  // record whether they were typed.
  if (arguments.command == Command::kUpdate) {
    quality = update_quality;
    arguments.quality_given = update_quality_option->count() > 0;
    arguments.name_given = update_name_option->count() > 0;
    if (arguments.name_given) arguments.name = update_name;
  }
  arguments.quality = quality == "normal" ? AudioQuality::kNormal : AudioQuality::kHigh;
  // The check on --items already accepted this text, so parsing it again here yields places.
  if (!items.empty()) arguments.items = ItemPlaces::parse(items);
  // bytes_per_second is set only when --limit-rate was given; its check already proved the text
  // valid, so value_or(0) is not reached for typed input.
  if (!limit_rate.empty()) arguments.bytes_per_second = rate_from_text(limit_rate).value_or(0);
  // The built-in site base passes as it is; one typed is checked above.
  arguments.site_base = site_base_from_argument(site_base).value_or(site_base);
  parsed.arguments = std::move(arguments);
  return parsed;
}

}  // namespace orvendel::cli
