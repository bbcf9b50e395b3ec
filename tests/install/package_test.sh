#!/usr/bin/env bash
# The Debian package: cpack builds it from the build folder; its file list
# holds both programs, the menu entry, the launcher, the icon, the AppStream
# metadata, the manual pages, the shell completion, the daily update's
# scripts and systemd user units, the copyright and the changelog, and
# nothing of the tests; its dependencies name the runtime packages; lintian
# finds no error and no warning in it; its menu entry and its AppStream
# metadata, as installed, pass their validators without a remark, and the
# menu entry and the service start their scripts under /usr; both manual
# pages render without a warning.
#
#   package_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d /tmp/orvendel-package-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/orvendel_*_*.deb)
files=$(dpkg-deb -c "$deb" | awk '{print $6}')

for file in ./usr/bin/orvendel ./usr/bin/orvendel-cli ./usr/libexec/orvendel/orvendel-from-menu \
  ./usr/libexec/orvendel/orvendel-music-folder ./usr/libexec/orvendel/orvendel-update \
  ./usr/lib/systemd/user/orvendel-update.service ./usr/lib/systemd/user/orvendel-update.timer \
  ./usr/share/applications/orvendel.desktop ./usr/share/icons/hicolor/scalable/apps/orvendel.svg \
  ./usr/share/metainfo/com.orvendel.orvendel.metainfo.xml \
  ./usr/share/man/man1/orvendel.1.gz ./usr/share/man/man1/orvendel-cli.1.gz \
  ./usr/share/bash-completion/completions/orvendel-cli ./usr/share/zsh/vendor-completions/_orvendel-cli \
  ./usr/share/fish/vendor_completions.d/orvendel-cli.fish \
  ./usr/share/doc/orvendel/copyright ./usr/share/doc/orvendel/changelog.gz; do
  grep -qxF "$file" <<<"$files" || fail "the package lacks $file"
done
for pattern in demo sample test benchmark fuzz; do
  ! grep -q "$pattern" <<<"$files" || fail "the package holds $(grep "$pattern" <<<"$files")"
done

depends=$(dpkg-deb -f "$deb" Depends)
for package in libqt6widgets6 libcurl4 libpcre2-16-0 libduktape207 libtag1v5 fonts-wqy-microhei \
  ca-certificates; do
  grep -qE "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done

[ "$(dpkg-deb -f "$deb" Version)" = "$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" ] ||
  fail "the package's version $(dpkg-deb -f "$deb" Version) is not the project's"

# lintian: no error and no warning (I:, information, is shown only).
lintian --display-info --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
  fail "lintian: $(cat "$work/lintian.log")"
echo "lintian: $(cat "$work/lintian.log")"

dpkg-deb -x "$deb" "$work/root"
desktop=$work/root/usr/share/applications/orvendel.desktop
# Without a hint, too: desktop-file-validate says nothing about a clean entry.
report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"
echo "desktop-file-validate: ${report:-no remark}"
metainfo=$work/root/usr/share/metainfo/com.orvendel.orvendel.metainfo.xml
report=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || fail "appstreamcli: $report"
grep -qx '.*Validation was successful.' <<<"$report" || fail "appstreamcli: $report"
echo "appstreamcli: $report"
grep -qF "<release version=\"$(dpkg-deb -f "$deb" Version)\"" "$metainfo" ||
  fail "the AppStream metadata names no release of the package's version"

# Each manual page renders, without a warning of groff or man.
for page in orvendel orvendel-cli; do
  file=$work/root/usr/share/man/man1/$page.1.gz
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>"$work/man.err") || fail "man -l $page"
  [ ! -s "$work/man.err" ] || fail "man -l $page: $(cat "$work/man.err")"
  grep -q "^NAME" <<<"$text" && grep -q "orvendel-cli(1)\|ORVENDEL-CLI(1)" <<<"$text" ||
    fail "man -l $page renders no NAME or no pointer to orvendel-cli(1)"
done
grep -qxF "Exec=/usr/libexec/orvendel/orvendel-from-menu" "$desktop" ||
  fail "the menu entry starts $(grep '^Exec=' "$desktop")"
grep -qxF 'exec "/usr/bin/orvendel"' "$work/root/usr/libexec/orvendel/orvendel-from-menu" ||
  fail "the launcher does not start /usr/bin/orvendel"
grep -qxF "ExecStart=/usr/libexec/orvendel/orvendel-update" "$work/root/usr/lib/systemd/user/orvendel-update.service" ||
  fail "the service starts $(grep '^ExecStart=' "$work/root/usr/lib/systemd/user/orvendel-update.service")"
grep -qF 'exec "/usr/bin/orvendel-cli" update' "$work/root/usr/libexec/orvendel/orvendel-update" ||
  fail "the update script does not start /usr/bin/orvendel-cli"

if [ $failures -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "package $(basename "$deb"): all checks passed"
