#!/usr/bin/env bash
# Builds and tests every target: native (sanitizers), i386 (qemu), win64 (wine), win32 (the shipped DLLs
# under 32-bit wine, and their exports), tsan (the concurrency test), fuzz (the fuzz targets' smoke runs)
# and bench (built, not run). With target names as arguments, only those. With --dry-run first, it
# only says what it would install or change on the machine for them, and builds nothing.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

dry_run=()
if [[ ${1:-} == --dry-run ]]; then
  dry_run=(--dry-run)
  shift
fi
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(native i386 win64 win32 tsan fuzz bench)
fi

# Before anything is installed: every target is a build preset.
presets=$(sed -n '/"buildPresets"/,/]/ s/.*"name": *"\([^"]*\)".*/\1/p' CMakePresets.json)
for target in "${targets[@]}"; do
  if ! grep -qxF -- "$target" <<<"$presets"; then
    echo "run-tests: no target '$target'; the targets are: ${presets//$'\n'/ }" >&2
    exit 1
  fi
done

scripts/set-up.sh "${dry_run[@]}" "${targets[@]}"
if ((${#dry_run[@]} > 0)); then
  exit 0
fi

jobs=$(nproc)
export WINEDEBUG=-all
# A prefix of the build's own, so that no state of an earlier wine run carries over.
export WINEPREFIX=${WINEPREFIX:-$root/build/wine}

# Once, before the first test under wine starts: several tests creating the prefix at once would clash.
# One prefix serves 64-bit and 32-bit programs.
wine_ready=""
prepare_wine() {
  [[ -z $wine_ready ]] || return 0
  wine_ready=1
  echo "== wine prefix: $WINEPREFIX"
  WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i </dev/null || echo "== wine prefix: wineboot failed ($?)"
}

declare -A summary
passed=0
failed=0

# Configures, builds (keeping going past errors) and tests one target; records its closing ctest line.
run_target() {
  local target=$1
  local log=build/$target/ctest.log
  local status=""

  echo "== $target: configure"
  if ! cmake --preset "$target"; then
    summary[$target]="configure failed"
    failed=$((failed + 1))
    return
  fi

  echo "== $target: build"
  if ! cmake --build --preset "$target" -j "$jobs" -- -k 0; then
    status="build failed; "
    failed=$((failed + 1))
  fi

  # binfmt_misc's qemu-i386 entry, where 32-bit wine needs one, may have gone since the set-up (a
  # package install on the machine meanwhile): checked again right before the tests, and registered again.
  if [[ $target == win32 ]] && ! scripts/set-up.sh win32; then
    summary[$target]="${status}set-up failed"
    failed=$((failed + 1))
    return
  fi
  if [[ $target == win64 || $target == win32 ]]; then
    prepare_wine
  fi

  # The benchmarks are only built here, so that they keep compiling; scripts/bench.sh runs them.
  if [[ $target == bench ]]; then
    summary[$target]="${status}built, not run"
    return
  fi

  echo "== $target: test"
  ctest --preset "$target" -j "$jobs" --timeout 600 --no-tests=error </dev/null 2>&1 | tee "$log" || true
  local closing
  closing=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [[ $closing =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
    local bad=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  else
    closing="ctest gave no result"
    failed=$((failed + 1))
  fi
  summary[$target]="$status$closing"
}

for target in "${targets[@]}"; do
  run_target "$target"
done

echo
echo "== summary (a failed configure or build counts as one failure)"
for target in "${targets[@]}"; do
  printf '%-7s %s\n' "$target:" "${summary[$target]}"
done
echo "$passed passed, $failed failed"
((failed == 0))
