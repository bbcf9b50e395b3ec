#pragma once
// The commands, each run to its end on the core's values: search
// (read_search_page), tracks (read_album_page), download (run_downloads,
// as the window's download) and update (update.h). Each returns its exit code (arguments.h).

#include <optional>
#include <ostream>
#include <stop_token>
#include <string>

#include "catalogue/site_pages.h"
#include "cli/arguments.h"

namespace orvendel::cli {

struct Console {
  std::ostream& out;
  std::ostream& err;
  bool terminal = false;  // stdout is a terminal: the live view of a download
  int columns = 80;       // its width
};

// What the commands share: a message on err, "orvendel-cli: " + message.
void tell(Console& console, const std::string& message);

// Page url of the site, read; told on err when it could not be fetched
// (nothing is told once a stop is requested): "cannot read URL: 服务器返回
// 503", or, for an album's first page (album_path given) the site answers
// with 404, "no album at /album/99999 (服务器返回 404)"; through a proxy
// --proxy names, the reason ends with " (through the proxy http://h:3128)".
SitePage fetch_page_telling(Console& console, const Text& url, std::stop_token stop,
                            const Text& album_path = {});

// The folder typed (a path, relative to the current directory or not) as
// the core takes it: absolute, normal, without a trailing "/", GBK. nullopt
// after telling "LABEL: why" when it cannot be made absolute or its name
// does not come back whole through the program's text. Nothing is made.
std::optional<Text> absolute_folder(const std::string& typed, const std::string& label,
                                    Console& console);

// Runs arguments.command. Messages go to err as "orvendel-cli: " + what.
// A stop requested gives every request and transfer up, the unfinished
// files of a download removed; the code returned then is of no account
// (main ends with the signal's).
int run_command(const Arguments& arguments, Console& console, std::stop_token stop);

}  // namespace orvendel::cli
