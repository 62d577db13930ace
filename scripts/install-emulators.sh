#!/usr/bin/env bash
# Installs what the tests of the given targets run under: qemu-i386 (any version) for i386, 64-bit
# wine for win64, 32-bit wine for win32; native, tsan, fuzz and bench need none of them. Whether the
# kernel itself runs 32-bit x86 code decides how 32-bit wine runs: where it does, Debian's own wine32
# with nothing else; where it does not, under qemu-i386 8.1 or later (Debian 12's own 7.2 cannot
# start wine; bookworm-backports has 10.x) registered in binfmt_misc for i386 programs. Running it
# again does no extra work, except the registration, which is kernel state and is checked on every
# run that needs it. With --dry-run first, it only says what it would change.
# VYR_KERNEL_RUNS_I386=yes|no answers for the kernel instead of the probe.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
dry_run=()
if [[ ${1:-} == --dry-run ]]; then
  dry_run=(--dry-run)
  shift
fi

qemu="" wine="" wine32=""
for target in "$@"; do
  case $target in
    i386) qemu=1 ;;
    win64) wine=1 ;;
    win32) wine=1 wine32=1 ;;
  esac
done
if [[ -z $qemu$wine ]]; then
  echo "emulators: neither qemu nor wine is needed by $*"
  exit 0
fi

as_root=()
if ((EUID != 0)); then
  as_root=(sudo)
fi
apt_get() { "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "$@" </dev/null; }

# Says what is about to change on the machine; false under --dry-run, where nothing does.
will() {
  if ((${#dry_run[@]} > 0)); then
    echo "emulators: would $1"
    return 1
  fi
  if ((EUID != 0)) && ! command -v sudo >/dev/null; then
    echo "emulators: root is needed to $1, and there is no sudo: run this as root, or install sudo" >&2
    exit 1
  fi
  echo "emulators: $1"
}

# Whether the kernel itself runs 32-bit x86 code. A 64-bit program's `int $0x80` reaches the kernel's
# 32-bit system calls (getpid is 20 there) only where it has them, and faults elsewhere; unlike
# running an i386 program, no binfmt_misc entry can answer for the kernel.
kernel_runs_i386() {
  case ${VYR_KERNEL_RUNS_I386:-} in
    yes | no)
      kernel_answer="VYR_KERNEL_RUNS_I386=$VYR_KERNEL_RUNS_I386"
      [[ $VYR_KERNEL_RUNS_I386 == yes ]]
      return
      ;;
    "") ;;
    *)
      echo "emulators: VYR_KERNEL_RUNS_I386 is yes or no, not '$VYR_KERNEL_RUNS_I386'" >&2
      exit 1
      ;;
  esac
  kernel_answer="probed with int \$0x80"
  if ! command -v gcc >/dev/null; then
    if ((${#dry_run[@]} > 0)); then
      echo "emulators: the kernel probe needs gcc; install it, or set VYR_KERNEL_RUNS_I386=yes or no" >&2
      exit 1
    fi
    "$here/install-packages.sh" gcc
  fi
  local dir status=0
  dir=$(mktemp -d)
  gcc -x c -o "$dir/probe" - <<'PROBE'
#include <sys/syscall.h>
#include <unistd.h>
int main(void) {
  long pid = 20;
  __asm__ volatile("int $0x80" : "+a"(pid) : : "r8", "r9", "r10", "r11", "memory");
  return pid == syscall(SYS_getpid) ? 0 : 1;
}
PROBE
  ("$dir/probe" && true) 2>/dev/null || status=$?  # the subshell keeps the segfault's report quiet
  rm -rf "$dir"
  ((status == 0))
}

# "major minor" of qemu-i386, empty when there is none.
qemu_version() {
  { qemu-i386 --version 2>/dev/null || true; } | sed -n 's/^qemu-i386 version \([0-9]*\)\.\([0-9]*\).*/\1 \2/p'
}
qemu_new_enough() {
  local major minor
  read -r major minor <<<"$(qemu_version) "
  [[ -n $major ]] && ((major > 8 || (major == 8 && minor >= 1)))
}

binfmt=/proc/sys/fs/binfmt_misc
# Stops where binfmt_misc cannot be used: $1 says why.
no_binfmt() {
  echo "emulators: binfmt_misc $1. Here 32-bit wine needs qemu-i386 registered there for i386" \
    "programs: run this as root on the machine itself (not in an unprivileged container), or register" \
    "qemu-i386 for i386 programs on the host with the F flag and make its binfmt_misc visible here" >&2
  exit 1
}

# Adds bookworm-backports unless apt's sources have it already, in whichever file and format.
add_backports() {
  local targets
  if ! targets=$(apt-get indextargets --no-release-info --format '$(TARGET_OF) $(RELEASE) $(SITE)'); then
    echo "emulators: apt cannot read its sources; mend them first" >&2
    exit 1
  fi
  if awk '$1 == "deb" && $2 == "bookworm-backports" {known = 1} END {exit !known}' <<<"$targets"; then
    echo "emulators: apt knows bookworm-backports already"
    return
  fi
  local mirror parts file
  mirror=$(awk '$1 == "deb" && $2 == "bookworm" {print $3; exit}' <<<"$targets")
  mirror=${mirror:-http://deb.debian.org/debian}
  eval "$(apt-config shell parts Dir::Etc::sourceparts/d)"
  file=${parts}bookworm-backports.sources
  if [[ -e $file ]]; then
    echo "emulators: apt uses no bookworm-backports from $file; mend or remove that file" >&2
    exit 1
  fi
  if will "add bookworm-backports from $mirror in $file"; then
    printf 'Types: deb\nURIs: %s\nSuites: bookworm-backports\nComponents: main\nSigned-By: %s\n' \
      "$mirror" /usr/share/keyrings/debian-archive-keyring.gpg | "${as_root[@]}" tee "$file" >/dev/null
    if ! apt-get indextargets --no-release-info >/dev/null; then
      "${as_root[@]}" rm -f "$file"
      echo "emulators: apt refused $file, so it is removed again" >&2
      exit 1
    fi
  fi
}

# The file with the registration line for qemu-i386 that Debian's qemu-user or qemu-user-binfmt ships
# (which one, and where, depends on the version), when the interpreter it names is there too.
registration_file() {
  local package conf
  for package in qemu-user qemu-user-binfmt; do
    conf=$({ dpkg -L "$package" 2>/dev/null || true; } | grep -m 1 '/binfmt\.d/qemu-i386\.conf$' || true)
    if [[ -n $conf && -x $(interpreter "$conf") ]]; then
      echo "$conf"
      return
    fi
  done
}
interpreter() { head -n 1 "$1" | cut -d: -f7; }

# 32-bit wine where the kernel runs no 32-bit code: qemu-i386 8.1 or later, registered in binfmt_misc.
qemu_for_wine() {
  local mounted=1
  if ! mountpoint -q "$binfmt"; then
    mounted=""
    if will "mount binfmt_misc on $binfmt"; then
      "${as_root[@]}" mount -t binfmt_misc binfmt_misc "$binfmt" || no_binfmt "cannot be mounted on $binfmt"
      mounted=1
    fi
  fi

  if ! qemu_new_enough; then
    local old
    old=$(qemu_version | tr ' ' .)
    add_backports
    if will "install qemu-user and qemu-user-binfmt from bookworm-backports (qemu-i386 ${old:-is absent}${old:+ is older than 8.1})"; then
      apt_get update -q
      apt_get install -y -q -t bookworm-backports qemu-user qemu-user-binfmt
      if ! qemu_new_enough; then
        echo "emulators: qemu-i386 $(qemu_version | tr ' ' .) is older than 8.1" >&2
        exit 1
      fi
    else
      qemu_planned=1
    fi
  fi

  local conf
  conf=$(registration_file)
  if [[ -z $conf && -z $qemu_planned ]]; then
    local version
    version=$(dpkg-query -W -f='${Version}' qemu-user 2>/dev/null || true)
    if will "install qemu-user-binfmt ${version:-from apt} (qemu-user ships no qemu-i386 registration)"; then
      apt_get install -y -q "qemu-user-binfmt${version:+=$version}"
      conf=$(registration_file)
      if [[ -z $conf ]]; then
        echo "emulators: neither qemu-user nor qemu-user-binfmt ships a qemu-i386 registration" >&2
        exit 1
      fi
    fi
  fi
  if [[ -z $conf ]]; then
    will "register qemu-i386 for i386 programs in binfmt_misc" || true
    return
  fi

  # An entry for another interpreter (an older qemu's), or a disabled one, is replaced.
  local interpreter entry=$binfmt/qemu-i386
  interpreter=$(interpreter "$conf")
  if [[ -n $mounted && -e $entry ]]; then
    if grep -qx enabled "$entry" && grep -qx "interpreter $interpreter" "$entry"; then
      echo "emulators: $interpreter is registered for i386 programs"
      return
    fi
    if will "remove the qemu-i386 entry of binfmt_misc, which is not $interpreter or not enabled"; then
      echo -1 | "${as_root[@]}" tee "$entry" >/dev/null || no_binfmt "cannot be written"
    fi
  fi
  if will "register $interpreter for i386 programs in binfmt_misc"; then
    head -n 1 "$conf" | tr -d '\n' | "${as_root[@]}" tee "$binfmt/register" >/dev/null || no_binfmt "cannot be written"
  fi
}

packages=()
qemu_planned=""  # under --dry-run: qemu-user from bookworm-backports would be installed
if [[ -n $wine32 ]]; then
  if kernel_runs_i386; then
    echo "emulators: the kernel runs 32-bit x86 code ($kernel_answer): Debian's own wine32, nothing in binfmt_misc"
  else
    echo "emulators: the kernel runs no 32-bit x86 code ($kernel_answer): wine32 under qemu-i386 8.1 or later, registered in binfmt_misc"
    qemu_for_wine
  fi
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    if will "add the i386 architecture"; then
      "${as_root[@]}" dpkg --add-architecture i386
    fi
  fi
  packages+=(wine wine64 wine32:i386)
elif [[ -n $wine ]]; then
  packages+=(wine wine64)
fi
# The i386 tests name qemu-i386 themselves, so any version serves, registered or not.
if [[ -n $qemu ]]; then
  if [[ -n $(qemu_version) ]]; then
    echo "emulators: qemu-i386 $(qemu_version | tr ' ' .) for the i386 tests"
  elif [[ -z $qemu_planned ]]; then
    packages=(qemu-user "${packages[@]}")
  fi
fi
if ((${#packages[@]} > 0)); then
  "$here/install-packages.sh" "${dry_run[@]}" "${packages[@]}"
fi
