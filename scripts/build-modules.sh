#!/usr/bin/env bash
# Builds the deliverables, one stripped 32-bit Windows DLL per module, and collects them in dist/win32/.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

# googletest: the preset also configures the tests, which only scripts/run-tests.sh builds.
scripts/install-packages.sh cmake ninja-build g++-mingw-w64-i686 binutils-mingw-w64-i686 googletest

# Once configured, the build runs CMake again itself when a CMake file changes; only a changed preset
# needs a new configure.
if [[ ! -f build/win32/build.ninja || CMakePresets.json -nt build/win32/build.ninja ]]; then
  cmake --preset win32
fi
cmake --build --preset win32 -j "$(nproc)" --target vyr_modules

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
