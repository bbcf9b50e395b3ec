#include "cli/site_address.h"

#include <algorithm>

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

// An absolute address taken apart: scheme (lower-cased), host, port (0 when
// none was written) and the rest from the first "/", "?" or "#" on.
struct Address {
  std::string scheme;
  std::string host;
  int port = 0;
  std::string_view rest;

  int effective_port() const { return port != 0 ? port : scheme == "https" ? 443 : 80; }
};

std::optional<Address> split_address(std::string_view text) {
  Address address;
  for (const char* scheme : {"http", "https"}) {
    if (starts_folded(text, std::string(scheme) + "://")) address.scheme = scheme;
  }
  if (address.scheme.empty()) return std::nullopt;
  text.remove_prefix(address.scheme.size() + 3);
  const std::size_t end = std::min(text.find_first_of("/?#"), text.size());
  std::string_view authority = text.substr(0, end);
  address.rest = text.substr(end);
  if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    const std::string_view digits = authority.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    address.port = std::stoi(std::string(digits));
    if (address.port < 1 || address.port > 65535) return std::nullopt;
    authority = authority.substr(0, colon);
  }
  if (authority.empty() || authority.find_first_of("@[]:") != std::string_view::npos ||
      std::any_of(authority.begin(), authority.end(), unsafe_byte)) {
    return std::nullopt;
  }
  address.host = authority;
  return address;
}

bool same_site(const Address& album, const Address& site) {
  if (!equal_folded(album.host, site.host)) return false;
  if (album.port == 0 && site.port == 0) return true;
  return album.effective_port() == site.effective_port();
}

AlbumArgument path_of(std::string_view path) {
  path = path.substr(0, std::min(path.find_first_of("?#"), path.size()));
  if (path.size() < 2 || path.front() != '/' ||
      std::any_of(path.begin(), path.end(), unsafe_byte)) {
    return {.path = {}, .error = "no album path in it"};
  }
  return {.path = std::string(path), .error = {}};
}

}  // namespace

std::optional<std::string> site_base_from_argument(std::string_view argument) {
  const std::optional<Address> address = split_address(argument);
  if (!address || address->rest.find_first_not_of('/') != std::string_view::npos)
    return std::nullopt;
  std::string base = address->scheme + "://" + address->host;
  if (address->port != 0) base += ":" + std::to_string(address->port);
  return base;
}

AlbumArgument album_path_from_argument(std::string_view argument, std::string_view site_base) {
  AlbumArgument result;
  if (argument.starts_with("/")) {
    result = path_of(argument);
  } else if (starts_folded(argument, "http://") || starts_folded(argument, "https://")) {
    const std::optional<Address> album = split_address(argument);
    const std::optional<Address> site = split_address(site_base);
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
  if (!result.error.empty()) result.error = "ALBUM " + std::string(argument) + ": " + result.error;
  return result;
}

}  // namespace orvendel::cli
