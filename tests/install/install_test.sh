#!/usr/bin/env bash
# The installed programs: `cmake --install` into a temporary prefix, the menu
# entry validated, and the window started as the menu starts it (saving
# under the music folder, else home) and as a shell starts it (saving under
# the current directory).
#
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d /tmp/orvendel-install-XXXXXX)
running=
trap '[ -n "$running" ] && kill -KILL $running 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

for file in bin/orvendel bin/orvendel-cli libexec/orvendel/orvendel-from-menu; do
  [ -x "$prefix/$file" ] || fail "$file is not installed as a program"
done
for file in share/applications/orvendel.desktop share/icons/hicolor/scalable/apps/orvendel.svg \
  share/metainfo/com.orvendel.orvendel.metainfo.xml share/man/man1/orvendel.1.gz \
  share/man/man1/orvendel-cli.1.gz share/bash-completion/completions/orvendel-cli \
  share/zsh/vendor-completions/_orvendel-cli share/fish/vendor_completions.d/orvendel-cli.fish \
  share/doc/orvendel/copyright share/doc/orvendel/changelog.gz; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done
for file in bin/orvendel-demo bin/orvendel-sample-platform; do
  [ ! -e "$prefix/$file" ] || fail "$file is installed"
done

desktop=$prefix/share/applications/orvendel.desktop
if ! report=$(desktop-file-validate "$desktop" 2>&1) || grep -q 'error:' <<<"$report"; then
  fail "desktop-file-validate: $report"
fi
for line in "Name=Orvendel 专辑下载" "Categories=AudioVideo;Audio;" "Icon=orvendel" \
  "Exec=$prefix/libexec/orvendel/orvendel-from-menu" "Type=Application"; do
  grep -qxF "$line" "$desktop" || fail "the menu entry lacks the line $line"
done

"$prefix/bin/orvendel-cli" --help | grep -q '^Exit codes:' || fail "orvendel-cli --help"

# Starts the window (offscreen) with the given command, HOME and music folder
# setting, and checks the directory it runs in; it is then ended by SIGTERM,
# which ends it with exit code 0.
started_in() {
  local name=$1 command=$2 music_setting=$3 want=$4 from=$5
  local home=$work/$name/home config=$work/$name/config
  mkdir -p "$home" "$config" "$from"
  if [ -n "$music_setting" ]; then
    echo "XDG_MUSIC_DIR=\"$music_setting\"" >"$config/user-dirs.dirs"
  fi
  (cd "$from" && HOME=$home XDG_CONFIG_HOME=$config XDG_RUNTIME_DIR=$work QT_QPA_PLATFORM=offscreen \
    exec "$command") &
  running=$!
  # Started once the program runs and catches SIGTERM (bit 15 of SigCgt).
  local cwd= exe= caught=
  for _ in $(seq 100); do
    exe=$(readlink "/proc/$running/exe" 2>/dev/null || true)
    caught=$(awk '/^SigCgt:/ {print $2}' "/proc/$running/status" 2>/dev/null || true)
    [ "$exe" = "$prefix/bin/orvendel" ] && (((0x${caught:-0} >> 14) & 1)) && break
    sleep 0.1
  done
  cwd=$(readlink "/proc/$running/cwd" 2>/dev/null || true)
  [ "$exe" = "$prefix/bin/orvendel" ] || fail "$name: the window did not start ($exe)"
  [ "$cwd" = "$(readlink -f "$want")" ] || fail "$name: runs in $cwd, not in $want"
  kill -TERM $running
  local code=0
  wait $running || code=$?
  running=
  [ $code -eq 0 ] || fail "$name: exit code $code after SIGTERM"
}

launcher=$prefix/libexec/orvendel/orvendel-from-menu
mkdir -p "$work/menu-music/home/音乐"
#          case               command                 XDG_MUSIC_DIR           runs in                    started from
started_in menu-music         "$launcher"             '$HOME/音乐'            "$work/menu-music/home/音乐" /
started_in menu-no-music      "$launcher"             ''                      "$work/menu-no-music/home"   /
started_in menu-music-missing "$launcher"             '$HOME/gone'            "$work/menu-music-missing/home" /
started_in shell              "$prefix/bin/orvendel"  '$HOME/音乐'            "$work/shell/here"           "$work/shell/here"

if [ $failures -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "installed files, menu entry and launcher: all checks passed"
