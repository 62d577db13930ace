#!/usr/bin/env bash
# Builds the deliverables, one stripped 32-bit Windows DLL per module, as the win32 preset alone builds
# them, checks their exports, and collects them in dist/win32/.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
dist=dist/win32

stop() {
  echo "build-modules: $1" >&2
  exit 1
}
for path in dist "$dist"; do
  [[ ! -L $path ]] || stop "$path is a symbolic link: the modules go into a folder of the tree's own"
  [[ ! -e $path || -d $path ]] || stop "$path is not a folder"
done

scripts/set-up.sh release

# What ships is what the preset gives, whatever the environment and whatever was configured before:
# build/release is configured afresh every time, in an environment that holds nothing but Debian's
# PATH (no compiler or flag variables), and nothing else is ever configured there.
release=(env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin)
mkdir -p build
echo "build-modules: build/release configured afresh from the win32 preset, in a clean environment"
"${release[@]}" cmake --preset win32 -B build/release --fresh >build/release.log 2>&1 ||
  { cat build/release.log >&2; stop "the configure failed"; }
"${release[@]}" cmake --build build/release -j "$(nproc)" --target vyr_modules

# Nothing is copied unless every module passes its export checks (stripped, the one export, lean).
if ! "${release[@]}" ctest --test-dir build/release -L '^exports$' -j "$(nproc)" --no-tests=error \
  >build/release/exports.log 2>&1; then
  cat build/release/exports.log >&2
  stop "the export checks failed; nothing was copied to $dist"
fi

# An unchanged DLL is not copied again and keeps its time. Of the rest of dist/win32, only the DLLs
# that earlier runs put there for modules the list no longer has go; build/dist-win32.modules keeps
# what this script put there.
mkdir -p "$dist"
record=build/dist-win32.modules
# The modules as CMake read them from the list.
names=$(sed -n 's/^VYR_MODULE_NAMES:INTERNAL=//p' build/release/CMakeCache.txt | tr ';' ' ')
[[ -n $names ]] || stop "the list gave no module"
declare -A listed=()
missing=() built=0
for name in $names; do
  listed[$name.dll]=1
  if [[ -f build/release/bin/$name.dll ]]; then
    built=$((built + 1))
    cmp -s "build/release/bin/$name.dll" "$dist/$name.dll" || cp "build/release/bin/$name.dll" "$dist/"
  else
    missing+=("$name")
  fi
done
if [[ -f $record ]]; then
  while IFS= read -r dll; do
    if [[ -z ${listed[$dll]:-} && -f $dist/$dll ]]; then
      rm -f -- "$dist/$dll"
      echo "build-modules: removed $dist/$dll, whose module the list no longer has"
    fi
  done <"$record"
fi
for dll in "${!listed[@]}"; do
  [[ ! -f $dist/$dll ]] || echo "$dll"
done | sort >"$record"

echo "$built modules in $dist"
((${#missing[@]} == 0)) || stop "not built: ${missing[*]}"
