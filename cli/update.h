#pragma once
// orvendel-cli update [FOLDER...]: every album folder found in each FOLDER
// (album_library.h) brought up to date from the site the program talks to.
//
// Each album its index names for that site has its pages read (every page,
// the albums of up to kAlbumsAtOnce folders at once) and the tracks it lists
// that its folder has never held are downloaded into that folder, whatever
// the album is called now, at the quality and with the name template the
// index records (--quality, --name instead when given). A track the folder
// held and the user deleted stays deleted; one that failed before is tried
// again. An album with nothing new costs its pages alone. The downloads of
// every album share one set of transfer places (TransferPlaces): at most
// --jobs audio transfers and as many documents at once over the whole
// update, while the pages of the next folders are read. Each folder's
// albums are brought up in turn, under its lock; a run never waits for one
// folder while it holds another.
//
// Output: each track saved or not saved as download prints it (one line a
// track, never the live view, since several albums go on at once), then
// one line an album on stdout,
//   "连载评书·三国: 3 new, 247 already there, 0 failed"
// (", 2 paid" added when some new tracks are paid; --dry-run: "3 to fetch");
// "already there" counts the listed tracks the folder holds or has held.
// With --json one object an album instead. The closing line sums the run:
// below the albums on a terminal, else on stderr; with --json the last
// object. An album of another site, and a damaged index made anew from
// the files' tags, are told on stderr.
//
// Exit code: the highest over the albums of kExitSiteUnreadable (its pages
// could not be read), kExitSomeFailed (a new track not saved, or the album
// is gone from the site: 404) and kExitDone. A FOLDER that does not exist
// or cannot be read is kExitUsage, named, before anything is fetched, and
// nothing is made.

#include <stop_token>

#include "cli/arguments.h"
#include "cli/commands.h"

namespace orvendel::cli {

// Album folders whose pages are read at once.
inline constexpr int kAlbumsAtOnce = 4;

int update(const Arguments& arguments, Console& console, std::stop_token stop);

}  // namespace orvendel::cli
