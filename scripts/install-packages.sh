#!/usr/bin/env bash
# Installs with apt those of the given Debian packages that are not installed yet; with --dry-run
# first, only says which it would install.
set -euo pipefail

dry_run=""
if [[ ${1:-} == --dry-run ]]; then
  dry_run=1
  shift
fi

missing=()
for package in "$@"; do
  if ! dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -qx 'install ok installed'; then
    missing+=("$package")
  fi
done
if ((${#missing[@]} == 0)); then
  echo "packages: all $# installed"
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
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" </dev/null
