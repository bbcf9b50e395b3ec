/*
 * Checks site_base_from_argument and album_path_from_argument. The first accepts an http or https
 * origin and returns it with the scheme lowercased and trailing slashes removed, or nothing. The
 * second turns a path or full address into the album path on a given site, or into an error that
 * begins with "ALBUM ".
 */
#include "cli/site_address.h"

#include <gtest/gtest.h>

namespace orvendel::cli {
namespace {

TEST(SiteBase, Table) {
  const struct {
    const char* argument;
    std::optional<std::string> want;
  } rows[] = {
      {"http://127.0.0.1:18080", "http://127.0.0.1:18080"},
      {"http://127.0.0.1:18080/", "http://127.0.0.1:18080"},
      {"http://h.t//", "http://h.t"},
      {"HTTPS://Www.H.T", "https://Www.H.T"},
      {"https://h.t:443", "https://h.t:443"},
      {"127.0.0.1:18080", std::nullopt},
      {"ftp://h.t", std::nullopt},
      {"http://", std::nullopt},
      {"http://h.t/x", std::nullopt},
      {"http://h.t?x=1", std::nullopt},
      {"http://h.t:0", std::nullopt},
      {"http://h.t:65536", std::nullopt},
      {"http://h.t:", std::nullopt},
      {"http://h.t:8o", std::nullopt},
      {"http://u@h.t", std::nullopt},
      {"http://[::1]:8080", std::nullopt},
      {"http://h t", std::nullopt},
      {"", std::nullopt},
  };
  // The scheme is lowercased but the host keeps its case. A path, a query, user info, a bracketed
  // IPv6 host, a space, an empty, non-numeric or out-of-range port (0, 65536) and a missing scheme
  // are all refused.
  for (const auto& r : rows) EXPECT_EQ(site_base_from_argument(r.argument), r.want) << r.argument;
}

TEST(AlbumArgument, PathsAndAddressesOnTheSite) {
  const struct {
    const char* argument;
    const char* site;
    const char* path;  // "" when refused
  } rows[] = {
      {"/album/900", "http://h.t", "/album/900"},
      {"/album/900?page=2", "http://h.t", "/album/900"},
      {"/album/900#top", "http://h.t", "/album/900"},
      {"http://h.t/album/900", "http://h.t", "/album/900"},
      {"HTTP://H.T/album/900?page=3", "http://h.t", "/album/900"},
      {"https://h.t/album/900", "http://h.t", "/album/900"},  // no ports: the same site
      {"http://h.t:80/album/900", "http://h.t", "/album/900"},
      {"http://h.t/album/900", "http://h.t:80", "/album/900"},
      {"http://127.0.0.1:18080/album/1001", "http://127.0.0.1:18080", "/album/1001"},
      // Another host or port is another site.
      {"http://other.t/album/900", "http://h.t", ""},
      {"http://h.t.evil/album/900", "http://h.t", ""},
      {"http://127.0.0.1/album/1001", "http://127.0.0.1:18080", ""},
      {"http://127.0.0.1:18081/album/1001", "http://127.0.0.1:18080", ""},
      {"https://h.t:443/album/900", "http://h.t", ""},
      // Not an album path.
      {"http://h.t", "http://h.t", ""},
      {"http://h.t/", "http://h.t", ""},
      {"http://h.t?page=2", "http://h.t", ""},
      {"http://u@h.t/album/9", "http://h.t", ""},
      {"/", "http://h.t", ""},
      {"/?page=1", "http://h.t", ""},
      {"/album/9 0", "http://h.t", ""},
      {"/album/9\r\nX: 1", "http://h.t", ""},
      {"900", "http://h.t", ""},
      {"album/900", "http://h.t", ""},
      {"ftp://h.t/album/9", "http://h.t", ""},
      {"", "http://h.t", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.argument) + " on " + r.site);
    const AlbumArgument album = album_path_from_argument(r.argument, r.site);
    EXPECT_EQ(album.path, r.path);
    // Exactly one of the two is set, and the error names the argument.
    EXPECT_EQ(album.error.empty(), !album.path.empty());
    if (!album.error.empty()) {
      // rfind from position 0 can match only at the start, so this checks that the error begins
      // with "ALBUM ".
      EXPECT_EQ(album.error.rfind("ALBUM ", 0), 0u) << album.error;
    }
  }
}

TEST(AlbumArgument, AnotherSiteIsNamedInTheError) {
  // The message quotes the argument and the site as given, and names --site-base as what chose the
  // site.
  const AlbumArgument album = album_path_from_argument("http://other.t/album/9", "http://h.t");
  EXPECT_EQ(album.error,
            "ALBUM http://other.t/album/9: not on the site http://h.t (--site-base names another "
            "site)");
}

}  // namespace
}  // namespace orvendel::cli
