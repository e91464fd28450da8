#!/usr/bin/env bash
# scripts/run starts the program in the caller's folder (its file dialogs open there, relative
# project paths are the caller's), with the build dir taken in the checkout; the program started
# so from elsewhere still finds its resources.
#   run_test.sh RUN_SCRIPT PROGRAM
set -euo pipefail
run=$1 program=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# A checkout of the script alone, whose setup builds nothing and whose programs say where they run.
mkdir -p "$dir/checkout/scripts" "$dir/checkout/build" "$dir/checkout/other" "$dir/caller/sub" "$dir/elsewhere"
cp "$run" "$dir/checkout/scripts/run"
printf '#!/usr/bin/env bash\necho "setup $KORVELLA_TARGETS" >>"%s/setup.log"\n' "$dir" >"$dir/checkout/scripts/setup"
for b in build other elsewhere; do
  where=$dir/checkout/$b
  [ "$b" = elsewhere ] && where=$dir/elsewhere
  printf '#!/usr/bin/env bash\necho "%s in $PWD"\nfor a in "$@"; do [ -f "$a" ] && echo "reads $a" || echo "misses $a"; done\n' \
    "$b" >"$where/korvella"
done
chmod +x "$dir/checkout/scripts/"* "$dir/checkout/build/korvella" "$dir/checkout/other/korvella" "$dir/elsewhere/korvella"
touch "$dir/caller/sub/run.npz"

expect() {
  local what=$1 out=$2 line=$3
  echo "$out" | grep -qxF "$line" || fail "$what: no line \"$line\" in:"$'\n'"$out"
}
cd "$dir/caller"
out=$(../checkout/scripts/run sub/run.npz)
expect "called by a relative path" "$out" "build in $dir/caller"
expect "called by a relative path" "$out" "reads sub/run.npz"
out=$(cd sub && KORVELLA_BUILD_DIR=other "$dir/checkout/scripts/run" run.npz)
expect "a build dir inside the checkout" "$out" "other in $dir/caller/sub"
expect "a build dir inside the checkout" "$out" "reads run.npz"
out=$(KORVELLA_BUILD_DIR=$dir/elsewhere ../checkout/scripts/run)
expect "a build dir given whole" "$out" "elsewhere in $dir/caller"
[ "$(sort -u "$dir/setup.log")" = "setup --target korvella" ] || fail "the setup ran as: $(cat "$dir/setup.log")"

# The program itself, started so from a folder far from its build, names its forms folder, there.
out=$(env -u DISPLAY -u QT_QPA_PLATFORM KORVELLA_BUILD_DIR="$(dirname "$program")" ../checkout/scripts/run --test-imports) ||
  fail "the self-check failed: $out"
uis=$(echo "$out" | sed -n 's/^\[TEST\] ✅ Resource path accessible: //p')
[ -n "$uis" ] || fail "the self-check names no forms folder:"$'\n'"$out"
[ -f "$uis/$(ls "$uis" | head -n1)" ] || fail "the forms folder $uis holds no form"
echo "scripts/run starts in the caller's folder; the program finds $uis"
