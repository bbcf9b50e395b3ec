#!/usr/bin/env bash
# Names on a file system that ignores case: exFAT (every phone card and most
# USB sticks), made on a loop image and mounted through FUSE. orvendel-cli
# downloads the sample platform's album of the tracks "Intro" and "intro"
# onto it: each track gets a file of its own, tagged as that track, and a
# second run finds both and fetches nothing; beside a file of another track
# named "INTRO.MP3", that file is kept and the tracks take their next names.
#
#   exfat_names_test.sh ORVENDEL_CLI SAMPLE_PLATFORM
#
# It needs root (a loop device, a FUSE mount), exfatprogs and exfat-fuse.
# Where it cannot mount it is skipped (exit 77) with the reason, but with
# CI=true it fails instead: CI runs as root and must run it. Whatever
# happens, the mount, the loop device and the server are gone at the end.
set -euo pipefail
cli=$1
platform=$2

work=$(mktemp -d /tmp/orvendel-exfat-XXXXXX)
stick=$work/stick
device=""
server=""
cleanup() {
  set +e
  if [ -n "$server" ]; then kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; fi
  if mountpoint -q "$stick"; then fusermount -u "$stick" || umount "$stick"; fi
  if [ -n "$device" ]; then losetup -d "$device"; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
cannot() {
  if [ "${CI:-}" = true ]; then fail "cannot mount exFAT here: $*"; fi
  echo "SKIP: cannot mount exFAT here: $*" >&2
  exit 77
}

for tool in mkfs.exfat mount.exfat-fuse losetup fusermount mountpoint /usr/bin/python3; do
  command -v "$tool" >/dev/null || cannot "no $tool (scripts/install-deps.sh installs it)"
done
[ "$(id -u)" -eq 0 ] || cannot "not root: a loop device and a FUSE mount need root"
[ -c /dev/fuse ] || cannot "no /dev/fuse"

mkdir "$stick"
truncate -s 64M "$work/stick.img"
mkfs.exfat "$work/stick.img" >/dev/null 2>&1 || cannot "mkfs.exfat failed"
# exfat-fuse mounts a block device: the image goes through a loop device.
device=$(losetup --find --show "$work/stick.img" 2>/dev/null) || {
  device=""
  cannot "no loop device"
}
mount.exfat-fuse "$device" "$stick" >/dev/null 2>&1 || cannot "mount.exfat-fuse $device failed"
mountpoint -q "$stick" || cannot "mount.exfat-fuse returned but nothing is mounted"
# The file system under test must ignore case, or the test shows nothing.
: >"$stick/Probe"
[ -e "$stick/PROBE" ] || fail "the exFAT mount tells case apart"
rm "$stick/Probe"

# The sample platform on a free port of 127.0.0.1; its first line is its base.
mkfifo "$work/platform.out"
"$platform" --port 0 >"$work/platform.out" &
server=$!
read -r base <"$work/platform.out" || fail "the sample platform did not start"

download() {
  "$cli" --site-base="$base" download /album/7102 --all --dir "$stick" --json
}
outcomes() { python3 -c 'import json, sys; print(" ".join(json.loads(l)["outcome"] for l in sys.stdin))'; }

first=$(download) || fail "the first run failed: $first"
echo "first run:"
echo "$first"
[ "$(outcomes <<<"$first")" = "done done" ] || fail "the first run did not save both tracks"

folder=$(find "$stick" -mindepth 1 -maxdepth 1 -type d)
[ "$(find "$folder" -type f -name '*.mp3' | wc -l)" -eq 2 ] || fail "not two files: $(ls -A "$folder")"
[ -f "$folder/.orvendel-album" ] || fail "no index of the album in its folder"
# The tracks' files, the hidden index left out.
listing=$(cd "$folder" && ls | sort)
echo "on the stick: $listing"
[ "$listing" = "$(printf 'Intro.mp3\nintro (2).mp3')" ] || fail "unexpected names"
# Each file holds its own track: its tag's title and id.
# Debian's python3, which has python3-mutagen.
/usr/bin/python3 - "$folder" <<'PY' || fail "a file does not hold its track"
import sys
from mutagen.id3 import ID3
folder = sys.argv[1]
for name, title, track_id in [("Intro.mp3", "Intro", b"7102001"), ("intro (2).mp3", "intro", b"7102002")]:
    tag = ID3(f"{folder}/{name}")
    ufids = [f.data for f in tag.getall("UFID")]
    assert str(tag["TIT2"]) == title and ufids == [track_id], (name, str(tag["TIT2"]), ufids)
PY

second=$(download) || fail "the second run failed: $second"
echo "second run:"
echo "$second"
[ "$(outcomes <<<"$second")" = "already_there already_there" ] || fail "the second run fetched again"
[ "$(cd "$folder" && ls | sort)" = "$listing" ] || fail "the second run changed the folder"

# A file of another track under a name that folds to "Intro.mp3" is kept:
# the tracks take their next names.
"$cli" --site-base="$base" download /album/7103 --items 1 --dir "$work" >/dev/null 2>&1 ||
  fail "could not save a track of another album"
rm "$folder"/*.mp3
cp "$(find "$work" -name '*.mp3' -not -path "$stick/*" | head -n 1)" "$folder/INTRO.MP3"
cp "$folder/INTRO.MP3" "$work/other.mp3"
third=$(download) || fail "the third run failed: $third"
echo "third run, beside a file of another track named INTRO.MP3:"
echo "$third"
cmp -s "$folder/INTRO.MP3" "$work/other.mp3" || fail "the file of another track was replaced"
[ "$(cd "$folder" && ls | sort)" = "$(printf 'INTRO.MP3\nIntro (2).mp3\nintro (3).mp3')" ] ||
  fail "unexpected names beside INTRO.MP3: $(ls -A "$folder")"
echo "PASS"
