#pragma once
// The site a command talks to and the album it names, as the user typed
// them (UTF-8).

#include <optional>
#include <string>
#include <string_view>

namespace orvendel::cli {

// The site base of --site-base: "http://" or "https://" (either in any
// case) and a host, with an optional ":port" (1-65535), and nothing after it
// but "/"s. The result has the scheme lower-cased and no "/" at the end:
//   "http://127.0.0.1:18080/" -> "http://127.0.0.1:18080",
//   "HTTPS://Www.H.T" -> "https://Www.H.T".
// nullopt for anything else: "127.0.0.1:18080" (no scheme), "http://h.t/x"
// (a path), "http://" (no host), "http://h.t:0", "http://u@h.t",
// "http://[::1]:8080" (a bracketed address, which the program cannot reach).
std::optional<std::string> site_base_from_argument(std::string_view argument);

// An album argument read against a site base: the album's path, or why
// there is none.
struct AlbumArgument {
  std::string path;   // "/album/900"; "" when error is set
  std::string error;  // what is wrong with the argument, for the user; "" when path is set
};

// The album path that argument names on site_base (a site_base_from_argument
// result). argument is either
// - a path as the search prints it: "/album/900" -> "/album/900";
// - or the album's full address on that site: "http://h.t/album/900" ->
//   "/album/900" on "http://h.t". Its host must be the site's (letters in
//   any case) and so must its port, a missing port being its scheme's
//   default; an address and a site base that both give no port are the same
//   site whatever their schemes, so "https://h.t/album/9" names an album of
//   "http://h.t". Any other host or port is an error, never fetched: the
//   album's documents and audio are looked for on the site base, which
//   --site-base changes.
// A query or fragment is dropped ("/album/900?page=2" -> "/album/900": the
// page is chosen with --page). An error: a path that is "/" or empty, holds a
// space or control byte, or an argument of another form ("900", "album/900",
// "ftp://h.t/album/9").
AlbumArgument album_path_from_argument(std::string_view argument, std::string_view site_base);

}  // namespace orvendel::cli
