#!/usr/bin/env bash
# Builds the deliverables, one stripped 32-bit Windows DLL per module, and collects them in dist/win32/.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

# googletest: the preset also configures the tests, which only scripts/run-tests.sh builds.
scripts/install-packages.sh cmake ninja-build g++-mingw-w64-i686 binutils-mingw-w64-i686 googletest

cmake --preset win32
cmake --build --preset win32 -j "$(nproc)" --target vyr_modules

dist=$root/dist/win32
rm -rf "$dist"
mkdir -p "$dist"
names=$(sed -n 's/^VYR_DELIVERABLE(\([a-z0-9_]*\),.*/\1/p' modules/deliverables.def)
count=0
missing=()
for name in $names; do
  if [[ -f build/win32/bin/$name.dll ]]; then
    cp "build/win32/bin/$name.dll" "$dist/"
    count=$((count + 1))
  else
    missing+=("$name")
  fi
done

echo "$count modules in $dist"
if ((${#missing[@]} > 0)); then
  echo "not built: ${missing[*]}" >&2
  exit 1
fi
