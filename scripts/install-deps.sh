#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need,
# skipping those already installed. Safe to run again.
set -euo pipefail

packages=(
  # build; Unicode's CaseFolding.txt, read into the case folding table;
  # ccache, which keeps what earlier builds compiled
  g++ make cmake pkg-config unicode-data ccache
  # libraries behind the program's adapters
  qt6-base-dev libcurl4-openssl-dev libpcre2-dev duktape-dev
  # the ID3v2 tags written into saved audio (behind tags/id3_tag.cpp)
  libtag1-dev
  # the certificate authorities https verifies against (a recommendation
  # only, so --no-install-recommends would leave it out)
  ca-certificates
  # the sample platform, the test servers and the fixture's document checks;
  # OpenSSL for the tests' own certificate authority
  libcpp-httplib-dev libssl-dev nlohmann-json3-dev
  # Chinese captions drawn as characters
  fonts-wqy-microhei
  # the command line's argument parser and JSON writer (nlohmann-json3-dev
  # above); the music folder the menu entry's launcher saves under and the
  # daily update updates
  libcli11-dev xdg-user-dirs
  # the command line's manual page, made from its --help; gzip compresses
  # the manual pages and the changelog as Debian wants them
  help2man gzip
  # the install and package tests: the menu entry's validator, the AppStream
  # metadata's, lintian over the .deb, man to render the manual pages; cpack
  # builds the .deb with dpkg-deb
  desktop-file-utils appstream lintian man-db dpkg
  # the daily update's test: systemd-analyze checks its units and lists
  # where the user manager reads units
  systemd
  # the shell completion's test runs each shell the completion is for
  bash-completion zsh fish
  # tests and benchmarks; the download benchmark runs curl beside the program
  googletest libgtest-dev libgmock-dev libbenchmark-dev curl
  # the tag tests read the saved files back with a reader of their own
  python3 python3-mutagen
  # the test of names on a file system that ignores case: an exFAT image,
  # made and mounted through FUSE
  exfatprogs exfat-fuse
  # the fuzz targets (clang with libFuzzer and its sanitizer runtimes; g++
  # brings its own for the sanitized test suites) and the symbolizer that
  # names the lines of a sanitizer's report
  clang-14 libclang-rt-14-dev llvm-14
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Run as root or install sudo: apt-get needs root." >&2; exit 1; }
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
