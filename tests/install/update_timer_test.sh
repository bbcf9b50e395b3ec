#!/usr/bin/env bash
# The daily update as installed. `cmake --install` into ~/.local of a home
# of its own and into /usr/local (under a DESTDIR) puts the units where
# systemd's user manager reads them for that home; both units pass
# `systemd-analyze verify` without a remark; the menu entry's launcher and
# the update script ask the one music folder script; and the script the
# service starts, run as the user manager runs it (from /, an environment of
# HOME and PATH, its arguments passed on), updates the album folders of the
# music folder, else of the home folder, against the sample platform.
#
#   update_timer_test.sh BUILD_DIR SAMPLE_PLATFORM WITH_WINDOW
#
# WITH_WINDOW is ON when the window, and so its menu launcher, is built.
set -euo pipefail
build=$1
platform=$2
with_window=$3
work=$(mktemp -d /tmp/orvendel-update-timer-XXXXXX)
server=
trap '[ -n "$server" ] && kill $server 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

home=$work/home
prefix=$home/.local
cmake --install "$build" --prefix "$prefix" >/dev/null
DESTDIR=$work/root cmake --install "$build" --prefix /usr/local >/dev/null
unit_paths=$(env -i HOME="$home" PATH=/usr/bin:/bin systemd-analyze --user unit-paths)

# Where each install put its units, and whether the user manager reads them.
#               installed under     read as
for place in "$prefix/share/systemd/user:$prefix/share/systemd/user" \
  "$work/root/usr/local/lib/systemd/user:/usr/local/lib/systemd/user"; do
  installed=${place%%:*} read_as=${place#*:}
  for unit in orvendel-update.service orvendel-update.timer; do
    [ -f "$installed/$unit" ] || fail "$unit is not installed in $installed"
  done
  grep -qxF "$read_as" <<<"$unit_paths" || fail "the user manager does not read $read_as"
done

units=$prefix/share/systemd/user
service=$units/orvendel-update.service
# The manual page the units name is looked up as man would find it installed.
if ! report=$(MANPATH=$prefix/share/man systemd-analyze verify "$service" "$units/orvendel-update.timer" 2>&1) ||
  [ -n "$report" ]; then
  fail "systemd-analyze verify: $report"
fi

update=$(sed -n 's/^ExecStart=//p' "$service")
music_folder=$prefix/libexec/orvendel/orvendel-music-folder
[[ $update == "$prefix/libexec/"* ]] || fail "the service starts $update, not a script of the prefix"
scripts=("$update")
[ "$with_window" = ON ] && scripts+=("$prefix/libexec/orvendel/orvendel-from-menu")
for script in "${scripts[@]}"; do
  grep -qF "\"$music_folder\"" "$script" || fail "$script does not ask $music_folder for the music folder"
done

# The sample platform on a free port of 127.0.0.1; its first line is its base.
mkfifo "$work/platform.out"
"$platform" --port 0 >"$work/platform.out" &
server=$!
read -r base <"$work/platform.out" || { echo "FAIL: the sample platform did not start"; exit 1; }

# One album in the music folder, another in the home folder itself, each
# saved whole by a first download.
mkdir -p "$home/.config" "$home/音乐" "$home/空"
for download in "/album/4001 $home/音乐" "/album/3001 $home"; do
  env -i HOME="$home" PATH=/usr/bin:/bin "$prefix/bin/orvendel-cli" --site-base="$base" \
    download "${download%% *}" --all --dir "${download#* }" >"$work/download.out" 2>&1 ||
    { echo "FAIL: the first download of ${download%% *}: $(cat "$work/download.out")"; exit 1; }
done
music_album="轻音乐精选 Vol.1: 0 new, 3 already there, 0 failed"
home_album="英语听力精选 第1辑: 0 new, 4 already there, 0 failed"

# Runs the service's script with the music folder setting given (none when
# empty): it must end with 0, print the line WANT (when given) and nothing
# that contains NOT (when given).
updates() {
  local name=$1 music_setting=$2 want=$3 not=$4
  rm -f "$home/.config/user-dirs.dirs"
  if [ -n "$music_setting" ]; then
    echo "XDG_MUSIC_DIR=\"$music_setting\"" >"$home/.config/user-dirs.dirs"
  fi
  local out code=0
  out=$(cd / && env -i HOME="$home" PATH=/usr/bin:/bin "$update" --site-base="$base" 2>&1) || code=$?
  [ $code -eq 0 ] || fail "$name: exit code $code: $out"
  if [ -n "$want" ]; then
    grep -qxF "$want" <<<"$out" || fail "$name: no line \"$want\" in: $out"
  fi
  if [ -n "$not" ]; then
    ! grep -qF "$not" <<<"$out" || fail "$name: says \"$not\": $out"
  fi
}

#       case             XDG_MUSIC_DIR  the album line   never said
updates music            '$HOME/音乐'   "$music_album"   "英语听力精选"
updates music-missing    '$HOME/gone'   "$home_album"    ''
updates no-music-setting ''             "$home_album"    ''
updates music-empty      '$HOME/空'     '0 albums: 0 new, 0 already there, 0 failed' ': 0 new, 3'

if [ $failures -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "the daily update's units, scripts and run: all checks passed"
