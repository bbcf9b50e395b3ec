#!/usr/bin/env bash
# The Debian package: cpack builds it from the build folder; its file list
# holds both programs, the menu entry, the launcher and the icon and nothing
# of the tests; its dependencies name the runtime packages; its menu entry,
# as installed, is valid and starts the launcher under /usr.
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
  ./usr/share/applications/orvendel.desktop ./usr/share/icons/hicolor/scalable/apps/orvendel.svg; do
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

dpkg-deb -x "$deb" "$work/root"
desktop=$work/root/usr/share/applications/orvendel.desktop
desktop-file-validate "$desktop" >"$work/validate.log" 2>&1 || fail "$(cat "$work/validate.log")"
grep -qxF "Exec=/usr/libexec/orvendel/orvendel-from-menu" "$desktop" ||
  fail "the menu entry starts $(grep '^Exec=' "$desktop")"
grep -qxF 'exec "/usr/bin/orvendel"' "$work/root/usr/libexec/orvendel/orvendel-from-menu" ||
  fail "the launcher does not start /usr/bin/orvendel"

if [ $failures -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "package $(basename "$deb"): all checks passed"
