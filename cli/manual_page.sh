#!/usr/bin/env bash
# Writes orvendel-cli's manual page, compressed as Debian wants it, from the
# program's own --help and each command's --help (help2man), so that the
# page and the help cannot tell different stories.
#
#   manual_page.sh PROGRAM OUTPUT.1.gz
set -euo pipefail
program=$1
output=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/orvendel-manual-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Each command's help without the footer it shares with the program's,
# which the page shows once; a line starting with "." or "'" or holding a
# backslash is escaped so that roff prints it as it stands.
{
  echo '[COMMANDS]'
  for command in search tracks download update; do
    echo ".SS $command"
    echo '.nf'
    "$program" "$command" --help | sed -e '/^Exit codes:/,$d' -e 's/\\/\\e/g' -e "s/^[.']/\\\\\\&&/"
    echo '.fi'
  done
  echo '[DAILY UPDATE]'
  echo 'The systemd user timer orvendel\-update.timer runs'
  echo '.B orvendel\-cli update'
  echo 'every day over the music folder (xdg\-user\-dir MUSIC, else the home'
  echo 'folder), the folder the window saves into when started from the menu:'
  echo '.PP'
  echo '.nf'
  echo 'systemctl \-\-user enable \-\-now orvendel\-update.timer   # turn it on'
  echo 'systemctl \-\-user start orvendel\-update                # run it now'
  echo 'journalctl \-\-user \-u orvendel\-update                  # what its runs said'
  echo '.fi'
  echo '[SEE ALSO]'
  echo '.BR orvendel (1),'
  echo '.BR curl (1)'
  echo 'for the RATE and proxy forms,'
  echo '.BR systemd.timer (5)'
  echo 'for the timer.'
} >"$work/commands.h2m"

# The first line of --version, "orvendel-cli 1.1.0", names the page's
# version; the libraries' line after it is for a bug report, not the page.
help2man --no-info --section=1 --locale=C.UTF-8 \
  --version-string="$("$program" --version | head -n 1)" \
  --name="search, list and download the albums of the Orvendel audio platform" \
  --include="$work/commands.h2m" --output="$work/page.1" "$program"
# help2man fills the examples into one paragraph; keep them a line each.
awk '/^\.SS "Examples/ { examples = 1 }
     examples && /^\.IP$/ { print ".nf"; next }
     examples && /^\.SH/ { print ".fi"; examples = 0 }
     { print }' "$work/page.1" | gzip -9 -n -c >"$output"
