#!/usr/bin/env bash
# Runs a command as in a user's session that holds nothing yet: HOME an empty folder, the XDG base
# folders unset (so each falls under HOME) and TMPDIR a folder of its own. Fails when the command
# fails, and when it leaves anything in either folder: a test writes only into its own temporary
# folders, and removes them.
#
#   in_empty_home.sh COMMAND [ARGS...]
set -uo pipefail
[ $# -gt 0 ] || { echo "usage: in_empty_home.sh COMMAND [ARGS...]" >&2; exit 2; }
home=$(mktemp -d) tmp=$(mktemp -d)
trap 'rm -rf "$home" "$tmp"' EXIT

env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME -u XDG_RUNTIME_DIR \
  HOME="$home" TMPDIR="$tmp" "$@"
status=$?

left=0
for dir in "$home" "$tmp"; do
  found=$(find "$dir" -mindepth 1 | sed "s|^$dir/|  |")
  if [ -n "$found" ]; then
    echo "left in $([ "$dir" = "$home" ] && echo HOME || echo TMPDIR):" >&2
    echo "$found" >&2
    left=1
  fi
done
[ "$status" -eq 0 ] || exit "$status"
exit "$left"
