/*
 * Turns the user's --site-base and album arguments into a site base and an album path, both built
 * on split_address for the scheme, host, port and rest. Hosts are compared with only ASCII letters
 * folded. Ports are compared through effective_port unless both sides leave them out.
 */
#include "cli/site_address.h"

#include <algorithm>

#include "web/url_split.h"

namespace orvendel::cli {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_folded(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

bool starts_folded(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equal_folded(text.substr(0, prefix.size()), prefix);
}

bool unsafe_byte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b <= 0x20 || b == 0x7F;
}

bool same_site(const AddressParts& album, const AddressParts& site) {
  if (!equal_folded(album.host, site.host)) return false;
  // Two addresses without ports match on the host alone, whatever their schemes.
  if (album.port == 0 && site.port == 0) return true;
  return album.effective_port() == site.effective_port();
}

AlbumArgument path_of(std::string_view path) {
  // The cut at the first "?" or "#" drops the query and fragment; min turns npos into the full
  // size, keeping the path whole.
  path = path.substr(0, std::min(path.find_first_of("?#"), path.size()));
  // A bare "/" is too short to name an album, and any space or control byte rejects the path.
  if (path.size() < 2 || path.front() != '/' ||
      std::any_of(path.begin(), path.end(), unsafe_byte)) {
    return {.path = {}, .error = "no album path in it"};
  }
  return {.path = std::string(path), .error = {}};
}

}  // namespace

std::optional<std::string> site_base_from_argument(std::string_view argument) {
  const std::optional<AddressParts> address = split_address(argument);
  // Anything after the host other than slashes is a path, which a site base must not have.
  if (!address || address->rest.find_first_not_of('/') != std::string_view::npos)
    return std::nullopt;
  std::string base = address->scheme + "://" + address->host;
  if (address->port != 0) base += ":" + std::to_string(address->port);
  return base;
}

AlbumArgument album_path_from_argument(std::string_view argument, std::string_view site_base) {
  AlbumArgument result;
  // A leading "/" is read as a path without looking at site_base at all.
  if (argument.starts_with("/")) {
    result = path_of(argument);
  } else if (starts_folded(argument, "http://") || starts_folded(argument, "https://")) {
    const std::optional<AddressParts> album = split_address(argument);
    const std::optional<AddressParts> site = split_address(site_base);
    if (!album) {
      result.error = "not an address the program can read";
    } else if (!site || !same_site(*album, *site)) {
      result.error =
          "not on the site " + std::string(site_base) + " (--site-base names another site)";
    } else {
      result = path_of(album->rest);
    }
  } else {
    result.error = "neither an album path such as /album/900 nor its address on the site";
  }
  // Every error is prefixed with the argument as typed, so the message names what the user gave.
  if (!result.error.empty()) result.error = "ALBUM " + std::string(argument) + ": " + result.error;
  return result;
}

}  // namespace orvendel::cli
