#!/usr/bin/env bash
# Builds the deliverables, one stripped 32-bit Windows DLL per module, as the win32 preset builds them,
# checks their exports, and collects them in dist/win32/.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

# googletest: the preset also configures the tests, which only scripts/run-tests.sh builds.
scripts/install-packages.sh --targets win32

# What ships is what the preset builds, whatever was set by hand in build/win32: its cache must be the
# one that the preset alone gives (configured beside it in build/win32-preset, which nothing builds);
# where it is not, build/win32 is configured afresh, and its modules are built again.
cmake --preset win32 -B build/win32-preset >/dev/null
cache_entries() {
  [[ -f $1/CMakeCache.txt ]] || return 0
  grep -v -e '^#' -e '^//' -e '^$' "$1/CMakeCache.txt" | sed "s|$root/$1|<build>|g" | sort
}
if [[ -f build/win32/CMakeCache.txt ]]; then
  cmake --preset win32 >/dev/null
fi
if ! differences=$(diff <(cache_entries build/win32-preset) <(cache_entries build/win32)); then
  if [[ -f build/win32/CMakeCache.txt ]]; then
    echo "build-modules: build/win32 differs from the preset, so it is configured afresh:"
    grep '^>' <<<"$differences" | sed 's/^> /  /'
  fi
  cmake --preset win32 --fresh
fi
cmake --build --preset win32 -j "$(nproc)" --target vyr_modules

# Nothing is copied unless every module passes its export checks (stripped, the one export, lean).
if ! ctest --preset win32 -L '^exports$' -j "$(nproc)" --no-tests=error >build/win32/exports.log 2>&1; then
  cat build/win32/exports.log >&2
  echo "build-modules: the export checks failed; nothing was copied to dist/win32" >&2
  exit 1
fi

# An unchanged DLL is not copied again and keeps its time; whatever else is in dist/win32 goes.
dist=$root/dist/win32
mkdir -p "$dist"
names=$(sed -n 's/^VYR_DELIVERABLE(\([a-z0-9_]*\),.*/\1/p' modules/deliverables.def)
declare -A built=()
missing=()
for name in $names; do
  if [[ -f build/win32/bin/$name.dll ]]; then
    built[$name.dll]=1
    if ! cmp -s "build/win32/bin/$name.dll" "$dist/$name.dll"; then
      cp "build/win32/bin/$name.dll" "$dist/"
    fi
  else
    missing+=("$name")
  fi
done
while IFS= read -r -d '' entry; do
  [[ -n ${built[${entry##*/}]:-} ]] || rm -rf -- "$entry"
done < <(find "$dist" -mindepth 1 -maxdepth 1 -print0)

echo "${#built[@]} modules in $dist"
if ((${#missing[@]} > 0)); then
  echo "not built: ${missing[*]}" >&2
  exit 1
fi
