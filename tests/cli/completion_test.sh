#!/usr/bin/env bash
# The shell completion of orvendel-cli, as each shell offers it: bash and
# fish answer a table of command lines with their candidates; zsh loads the
# function through compinit for the command.
#
#   completion_test.sh COMPLETION_DIR
set -euo pipefail
completion=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/orvendel-completion-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The folder --dir completes in: two folders and a file, which is not offered.
mkdir -p "$work/here/music" "$work/here/books"
touch "$work/here/track.mp3"
cd "$work/here"

# bash: the words typed (the last one being completed) and the candidates, sorted.
bash_offers() {
  bash --norc -c '
    source /usr/share/bash-completion/bash_completion
    source "$0"
    COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"; COMP_POINT=${#COMP_LINE}
    _orvendel_cli
    printf "%s\n" "${COMPREPLY[@]}"' "$completion/orvendel-cli.bash" "$@" | sort | tr '\n' ' '
}
# fish: the line typed and the candidates, sorted.
fish_offers() {
  HOME=$work fish --no-config -c "source $completion/orvendel-cli.fish; complete -C '$1'" |
    cut -f1 | sort | tr '\n' ' '
}

check() {
  local shell=$1 typed=$2 want=$3 got
  if [ "$shell" = bash ]; then
    eval "got=\$(bash_offers $typed)"
  else
    got=$(fish_offers "$typed")
  fi
  [ "$got" = "$want" ] || fail "$shell, \"$typed\": offers \"$got\", not \"$want\""
}

#     shell typed                                    candidates
check bash  "orvendel-cli ''"                        "download search tracks update "
check bash  "orvendel-cli d"                         "download "
check bash  "orvendel-cli --json --site-base x ''"   "download search tracks update "
check bash  "orvendel-cli -"                         "--config --help --jobs --json --limit-rate --proxy --site-base --version -V -h "
check bash  "orvendel-cli search a --"               "--config --help --jobs --json --limit-rate --proxy --site-base --version "
check bash  "orvendel-cli tracks /a --"              "--all --config --help --items --jobs --json --limit-rate --page --proxy --site-base --version "
check bash  "orvendel-cli download /a --d"           "--dir --dry-run "
check bash  "orvendel-cli download /a --quality ''"  "high normal "
check bash  "orvendel-cli download /a --dir ''"      "books music "
check bash  "orvendel-cli --jobs ''"                 "1 2 3 4 5 6 7 8 "
check bash  "orvendel-cli --proxy e"                 "env "
check bash  "orvendel-cli update ''"                 "books music "
check bash  "orvendel-cli update --d"                "--dry-run "
check fish  "orvendel-cli "                          "download search tracks update "
check fish  "orvendel-cli search a --"               "--config --help --jobs --json --limit-rate --proxy --site-base --version "
check fish  "orvendel-cli tracks /a --"              "--all --config --help --items --jobs --json --limit-rate --page --proxy --site-base --version "
check fish  "orvendel-cli download /a --d"           "--dir --dry-run "
check fish  "orvendel-cli download /a --quality "    "high normal "
check fish  "orvendel-cli download /a --dir "        "books/ music/ "
check fish  "orvendel-cli download /a --jobs "       "1 2 3 4 5 6 7 8 "
check fish  "orvendel-cli update "                   "books/ music/ "
check fish  "orvendel-cli update --q"                "--quality "

# zsh: compinit finds the function for the command in the completion folder.
got=$(HOME=$work zsh -f -c "fpath=($completion \$fpath); autoload -Uz compinit; compinit -u -d $work/zcompdump
  print -r -- \$_comps[orvendel-cli]") || true
[ "$got" = "_orvendel-cli" ] || fail "zsh: orvendel-cli completes with \"$got\", not _orvendel-cli"
zsh -n "$completion/_orvendel-cli" || fail "zsh: the completion does not parse"

if [ $failures -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "completion for bash, fish and zsh: all checks passed"
