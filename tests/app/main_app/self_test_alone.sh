#!/usr/bin/env bash
# The self-check of a program copied alone into an empty folder, against what the README says of
# it: it passes and names a forms folder that is not there, and the README says that the folder
# is not checked.
#   self_test_alone.sh PROGRAM README
set -euo pipefail
program=$1 readme=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$program" "$dir/korvella"
mkdir "$dir/home"
status=0
out=$(cd "$dir" && env -u DISPLAY -u QT_QPA_PLATFORM HOME="$dir/home" ./korvella --test-imports) || status=$?
echo "$out"
fail() { echo "FAILED: $*" >&2; exit 1; }
[ "$status" -eq 0 ] || fail "the self-check of a program without its resources folder exited with $status"
echo "$out" | grep -qxF "[TEST] ✅ Resource path accessible: $dir/resources/uis" ||
  fail "no line names $dir/resources/uis"
[ ! -e "$dir/resources" ] || fail "the program's folder holds a resources folder"

# The README's paragraph on the check, as one line.
says=$(awk '/^`scripts\/run --test-imports`/ { on = 1 } on && /^$/ { exit } on { printf "%s ", $0 }' "$readme")
echo "README: $says"
[ -n "$says" ] || fail "the README has no paragraph on scripts/run --test-imports"
echo "$says" | grep -q "exits with 0" || fail "the README does not say when the check exits with 0"
echo "$says" | grep -q "resource folders load" && fail "the README says the check fails without the resource folders"
echo "$says" | grep -q "is not checked" || fail "the README does not say that the folder is not checked"
