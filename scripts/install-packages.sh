#!/usr/bin/env bash
# Installs with apt, without their recommendations, those of the given Debian packages that are not
# installed yet. `--targets T...` names the packages that targets build with instead (their emulators
# come from install-emulators.sh). With --dry-run first, it only says which it would install.
set -euo pipefail

dry_run=""
if [[ ${1:-} == --dry-run ]]; then
  dry_run=1
  shift
fi

# What each target's build needs: CMake and Ninja, its compiler, and GoogleTest for its tests.
wanted=()
want_for() {
  wanted+=(cmake ninja-build)
  case $1 in
    native | tsan) wanted+=(g++ googletest) ;;
    i386) wanted+=(g++ g++-multilib googletest) ;;
    win64) wanted+=(g++-mingw-w64-x86-64 googletest) ;;
    win32) wanted+=(g++-mingw-w64-i686 binutils-mingw-w64-i686 googletest) ;;
    fuzz) wanted+=(clang libclang-rt-14-dev) ;;
    bench) wanted+=(g++ libbenchmark-dev) ;;
    *)
      echo "packages: no target '$1'" >&2
      exit 1
      ;;
  esac
}

if [[ ${1:-} == --targets ]]; then
  shift
  for target in "$@"; do want_for "$target"; done
else
  wanted=("$@")
fi

missing=()
declare -A seen=()
for package in "${wanted[@]}"; do
  [[ -z ${seen[$package]:-} ]] || continue
  seen[$package]=1
  if ! dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -qx 'install ok installed'; then
    missing+=("$package")
  fi
done
if ((${#missing[@]} == 0)); then
  echo "packages: all ${#seen[@]} installed"
  exit 0
fi
if [[ -n $dry_run ]]; then
  echo "packages: would install ${missing[*]}"
  exit 0
fi

as_root=()
if ((EUID != 0)); then
  if ! command -v sudo >/dev/null; then
    echo "packages: root is needed to install ${missing[*]}, and there is no sudo: run this as root, or install sudo" >&2
    exit 1
  fi
  as_root=(sudo)
fi
echo "packages: installing ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o Dpkg::Use-Pty=0 --no-install-recommends "${missing[@]}" </dev/null
