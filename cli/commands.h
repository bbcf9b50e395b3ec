#pragma once
// The three commands, each run to its end on the core's values: search
// (read_search_page), tracks (read_album_page) and download (run_downloads,
// as the window's download). Each returns its exit code (arguments.h).

#include <ostream>
#include <stop_token>

#include "cli/arguments.h"

namespace orvendel::cli {

struct Console {
  std::ostream& out;
  std::ostream& err;
  bool terminal = false;  // stdout is a terminal: the live view of a download
  int columns = 80;       // its width
};

// Runs arguments.command. Messages go to err as "orvendel-cli: " + what.
// A stop requested gives every request and transfer up, the unfinished
// files of a download removed; the code returned then is of no account
// (main ends with the signal's).
int run_command(const Arguments& arguments, Console& console, std::stop_token stop);

}  // namespace orvendel::cli
