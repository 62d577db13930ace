#!/usr/bin/env bash
# 32-bit wine on x86-64 Debian 12, whose kernel runs no 32-bit code by itself: qemu-user 8.1 or later
# (Debian 12's own 7.2 cannot start wine; bookworm-backports has 10.x) registered in binfmt_misc for
# i386 programs, then wine32 from the i386 architecture. Running it again does no extra work, except
# the registration, which is kernel state and is checked on every run, before wine32 is installed.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
as_root=()
if ((EUID != 0)); then
  as_root=(sudo)
fi
apt_get() { "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "$@" </dev/null; }

# "major minor" of qemu-i386, empty when there is none.
qemu_version() {
  { qemu-i386 --version 2>/dev/null || true; } | sed -n 's/^qemu-i386 version \([0-9]*\)\.\([0-9]*\).*/\1 \2/p'
}
qemu_new_enough() {
  local major minor
  read -r major minor <<<"$(qemu_version) "
  [[ -n $major ]] && ((major > 8 || (major == 8 && minor >= 1)))
}

# The machine's own Debian mirror, as its bookworm source names it.
debian_mirror() {
  local uri
  uri=$(awk '/^URIs:/ {uri = $2} /^Suites:.*(^| )bookworm( |$)/ && uri {print uri; exit}' \
        /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  if [[ -z $uri ]]; then
    uri=$(awk '$1 == "deb" && $3 == "bookworm" {print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
  fi
  echo "${uri:-http://deb.debian.org/debian}"
}

if ! qemu_new_enough; then
  backports=/etc/apt/sources.list.d/bookworm-backports.sources
  if [[ ! -f $backports ]]; then
    echo "wine32: adding bookworm-backports from $(debian_mirror)"
    printf 'Types: deb\nURIs: %s\nSuites: bookworm-backports\nComponents: main\nSigned-By: %s\n' \
      "$(debian_mirror)" /usr/share/keyrings/debian-archive-keyring.gpg | "${as_root[@]}" tee "$backports" >/dev/null
  fi
  echo "wine32: installing qemu-user from bookworm-backports"
  apt_get update -q
  apt_get install -y -q -t bookworm-backports qemu-user qemu-user-binfmt
  if ! qemu_new_enough; then
    echo "wine32: qemu-i386 $(qemu_version | tr ' ' .) is older than 8.1" >&2
    exit 1
  fi
fi

# qemu-i386 for i386 ELF programs. An entry for another interpreter (an older qemu's) is replaced.
binfmt=/proc/sys/fs/binfmt_misc
if ! mountpoint -q "$binfmt"; then
  "${as_root[@]}" mount -t binfmt_misc binfmt_misc "$binfmt"
fi
conf=""
for candidate in /usr/lib/binfmt.d/qemu-i386.conf /usr/share/qemu/binfmt.d/qemu-i386.conf; do
  if [[ -f $candidate ]]; then
    conf=$candidate
    break
  fi
done
if [[ -z $conf ]]; then
  echo "wine32: qemu-user ships no qemu-i386 binfmt registration" >&2
  exit 1
fi
line=$(head -n 1 "$conf")
interpreter=$(cut -d: -f7 <<<"$line")
if [[ -e $binfmt/qemu-i386 ]] && ! grep -qx "interpreter $interpreter" "$binfmt/qemu-i386"; then
  echo -1 | "${as_root[@]}" tee "$binfmt/qemu-i386" >/dev/null
fi
if [[ ! -e $binfmt/qemu-i386 ]]; then
  echo "wine32: registering $interpreter for i386 programs"
  printf '%s' "$line" | "${as_root[@]}" tee "$binfmt/register" >/dev/null
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "wine32: adding the i386 architecture"
  "${as_root[@]}" dpkg --add-architecture i386
fi
"$here/install-packages.sh" wine wine64 wine32:i386
