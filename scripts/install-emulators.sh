#!/usr/bin/env bash
# Installs what the tests of the given targets run under: Debian's qemu-user (any version) for i386,
# 64-bit wine for win64, 32-bit wine for win32; native, tsan, fuzz and bench need none of them.
# Whether the kernel itself runs 32-bit x86 code decides how 32-bit wine runs: where it does, Debian's
# own wine32 with nothing else; where it does not, under a qemu-i386 8.1 or later of the project's own
# (Debian 12's 7.2 cannot start wine), unpacked from bookworm-backports' qemu-user without touching
# apt's sources, and registered in binfmt_misc for i386 programs. Running it again does no extra work.
# With --dry-run first, it only says what it would change.
#
# VYR_KERNEL_RUNS_I386=yes|no answers for the kernel instead of the probe. VYR_QEMU_DIR is the folder
# of the project's qemu-i386 (default ~/.cache/vyr-blocks/qemu-i386, shared by clones and builds);
# VYR_BINFMT_MISC the binfmt_misc folder (default /proc/sys/fs/binfmt_misc).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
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
  echo "emulators: none needed"
  exit 0
fi

binfmt=${VYR_BINFMT_MISC:-/proc/sys/fs/binfmt_misc}
qemu_dir=${VYR_QEMU_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/vyr-blocks/qemu-i386}
keyring=/usr/share/keyrings/debian-archive-keyring.gpg

as_root=()
if ((EUID != 0)); then
  as_root=(sudo)
fi

# Says what is about to happen; false under --dry-run, where nothing does.
plan() {
  if ((${#dry_run[@]} > 0)); then
    echo "emulators: would $1"
    return 1
  fi
  echo "emulators: $1"
}
# The same for a change that needs root.
will() {
  if ((${#dry_run[@]} == 0 && EUID != 0)) && ! command -v sudo >/dev/null; then
    echo "emulators: root is needed to $1, and there is no sudo: run this as root, or install sudo" >&2
    exit 1
  fi
  plan "$1"
}
stop() {
  echo "emulators: $1" >&2
  exit 1
}

# Whether the kernel itself runs 32-bit x86 code. A 64-bit program's `int $0x80` reaches the kernel's
# 32-bit system calls (getpid is 20 there) only where it has them; elsewhere it dies of SIGSEGV. No
# binfmt_misc entry can answer for the kernel, as it can for an i386 program. Any other outcome is the
# probe's own failure and stops the run.
kernel_runs_i386() {
  case ${VYR_KERNEL_RUNS_I386:-} in
    yes | no)
      kernel_answer="VYR_KERNEL_RUNS_I386=$VYR_KERNEL_RUNS_I386"
      [[ $VYR_KERNEL_RUNS_I386 == yes ]]
      return
      ;;
    "") ;;
    *) stop "VYR_KERNEL_RUNS_I386 is yes or no, not '$VYR_KERNEL_RUNS_I386'" ;;
  esac
  local override="set VYR_KERNEL_RUNS_I386=yes or no to answer for the kernel"
  kernel_answer="probed with int \$0x80"
  if ! command -v gcc >/dev/null; then
    ((${#dry_run[@]} == 0)) || stop "the kernel probe needs gcc; install it, or $override"
    "$here/install-packages.sh" gcc
  fi
  # Built in the tree, where programs may run (a temporary folder may be mounted noexec).
  local dir=$root/build/probe status=0
  mkdir -p "$dir" || stop "cannot make $dir for the kernel probe; $override"
  gcc -x c -o "$dir/probe" - <<'PROBE' || stop "gcc could not build the kernel probe in $dir; $override"
#include <sys/syscall.h>
#include <unistd.h>
int main(void) {
  long pid = 20;
  __asm__ volatile("int $0x80" : "+a"(pid) : : "r8", "r9", "r10", "r11", "memory");
  return pid == syscall(SYS_getpid) ? 0 : 1;
}
PROBE
  ("$dir/probe" && true) 2>/dev/null || status=$?  # the subshell keeps the segfault's report quiet
  case $status in
    0) return 0 ;;
    139) return 1 ;;  # 128 + SIGSEGV
    126 | 127) stop "the kernel probe $dir/probe cannot be run here (status $status: a noexec mount?); $override" ;;
    *) stop "the kernel probe $dir/probe ended with status $status, which answers nothing; $override" ;;
  esac
}

# "major minor" of a qemu-i386 ($1, default the one on PATH), empty when there is none.
qemu_version() {
  { "${1:-qemu-i386}" --version 2>/dev/null || true; } |
    sed -n 's/^qemu-i386 version \([0-9]*\)\.\([0-9]*\).*/\1 \2/p'
}
new_enough() {
  local major minor
  read -r major minor <<<"$(qemu_version "$1") "
  [[ -n $major ]] && ((major > 8 || (major == 8 && minor >= 1)))
}

# The project's own qemu-i386 in $qemu_dir: qemu-user of bookworm-backports (10.x, whose qemu-i386 is
# static and runs as unpacked), fetched by apt with a configuration, lists and cache of its own. Only a
# site that passes Debian's archive keyring serves: the machine's own Debian mirror, else Debian's.
own_qemu() {
  if new_enough "$qemu_dir/qemu-i386"; then
    echo "emulators: qemu-i386 $(qemu_version "$qemu_dir/qemu-i386" | tr ' ' .) of the project's own, in $qemu_dir"
    return
  fi
  plan "download qemu-user from bookworm-backports into $qemu_dir, with apt's own configuration and sources untouched" ||
    return 0
  [[ -r $keyring ]] || stop "$keyring is missing: install debian-archive-keyring"

  local sites
  sites=$({ apt-get indextargets --no-release-info --format '$(TARGET_OF) $(RELEASE) $(SITE)' 2>/dev/null || true; } |
    awk '$1 == "deb" && $2 == "bookworm" && !seen[$3]++ {print $3}')
  sites=$(printf '%s\nhttp://deb.debian.org/debian\n' "$sites" | awk 'NF && !seen[$0]++')

  mkdir -p "$(dirname "$qemu_dir")"
  local work
  work=$(mktemp -d "$qemu_dir.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/apt/sources.list.d" "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/deb"
  touch "$work/apt/status"
  local apt=(apt-get -q -o "Dir::Etc::SourceList=$work/apt/sources.list" -o "Dir::Etc::SourceParts=$work/apt/sources.list.d"
    -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache" -o "Dir::State::status=$work/apt/status"
    -o APT::Update::Error-Mode=any)
  if ((EUID == 0)); then
    apt+=(-o APT::Sandbox::User=root)  # the private folders are root's
  fi
  local site found="" log=$work/apt.log
  while IFS= read -r site; do
    echo "deb [signed-by=$keyring] $site bookworm-backports main" >"$work/apt/sources.list"
    rm -rf "$work/apt/lists"/*_*
    if ! "${apt[@]}" update </dev/null >"$log" 2>&1; then
      echo "emulators: $site gives no bookworm-backports signed by Debian's archive keyring: $(grep -m 1 '^E:' "$log" || tail -n 1 "$log")"
    elif ! (cd "$work/deb" && "${apt[@]}" download qemu-user/bookworm-backports </dev/null >"$log" 2>&1); then
      echo "emulators: $site gives no qemu-user of bookworm-backports: $(grep -m 1 '^E:' "$log" || tail -n 1 "$log")"
    else
      found=$site
      break
    fi
  done <<<"$sites"
  [[ -n $found ]] || stop "no Debian site gave qemu-user of bookworm-backports"

  local deb
  deb=$(find "$work/deb" -name 'qemu-user_*.deb' -print -quit)
  mkdir "$work/unpacked"
  dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$work/unpacked" ./usr/bin/qemu-i386 ./usr/share/qemu/binfmt.d/qemu-i386.conf ||
    stop "$deb holds no static qemu-i386 with its registration line"
  mkdir "$work/qemu-i386"
  mv "$work/unpacked/usr/bin/qemu-i386" "$work/unpacked/usr/share/qemu/binfmt.d/qemu-i386.conf" "$work/qemu-i386/"
  new_enough "$work/qemu-i386/qemu-i386" ||
    stop "the qemu-i386 of $deb is not 8.1 or later: $(qemu_version "$work/qemu-i386/qemu-i386")"
  # Registered under this name, it keeps each program's own argv[0] (the P flag).
  ln -s qemu-i386 "$work/qemu-i386/i386-binfmt-P"
  rm -rf "$qemu_dir"
  mv "$work/qemu-i386" "$qemu_dir"
  rm -rf "$work"
  trap - EXIT
  echo "emulators: qemu-i386 $(qemu_version "$qemu_dir/qemu-i386" | tr ' ' .) from $found, in $qemu_dir"
}

entry=$binfmt/qemu-i386
entry_line() { sed -n "s/^$1 //p" "$entry" 2>/dev/null | head -n 1; }
entry_enabled() { grep -qx enabled "$entry" 2>/dev/null; }
entry_with_f() { [[ $(entry_line flags:) == *F* ]]; }
# Whether binfmt_misc takes a registration here (read-only where a container shows the host's).
binfmt_writable() { "${as_root[@]}" test -w "$binfmt/register"; }

# Stops where binfmt_misc serves nothing: $1 says why.
advice="qemu-i386 8.1 or later must be registered for i386 programs with the F flag, as Debian's qemu-user-binfmt 10.x (Debian 13, or bookworm-backports) does: run this as root on the machine itself, or, in a container, register it so on the host and make the host's binfmt_misc visible here at $binfmt (read-only serves)"
no_binfmt() { stop "binfmt_misc $1. Here 32-bit wine needs a qemu-i386: $advice"; }

# 32-bit wine where the kernel runs no 32-bit code: a qemu-i386 8.1 or later, registered in binfmt_misc
# with the F flag (the kernel opens the interpreter at registration, so it serves every mount namespace).
qemu_for_wine() {
  local own=$qemu_dir/i386-binfmt-P
  if ! mountpoint -q "$binfmt"; then
    if will "mount binfmt_misc on $binfmt"; then
      "${as_root[@]}" mount -t binfmt_misc binfmt_misc "$binfmt" || no_binfmt "cannot be mounted on $binfmt"
    else
      own_qemu
      plan "register $own for i386 programs in binfmt_misc" || true
      return
    fi
  fi

  if entry_enabled && entry_with_f && [[ $(entry_line interpreter) == "$own" ]]; then
    echo "emulators: $own is registered for i386 programs"
    return
  fi
  # Without root and sudo, will() stops below with what is missing.
  if ((EUID == 0)) || command -v sudo >/dev/null; then
    if ! binfmt_writable; then
      if entry_enabled && entry_with_f; then
        echo "emulators: binfmt_misc cannot be written here; its enabled qemu-i386 entry for $(entry_line interpreter) (flags $(entry_line flags:)) serves as it is"
        return
      fi
      no_binfmt "cannot be written here and has no enabled qemu-i386 entry with the F flag"
    fi
  fi

  own_qemu
  # Another interpreter's entry, or a disabled one, makes way.
  if [[ -e $entry ]]; then
    local state=disabled
    entry_enabled && state=enabled
    if will "remove the qemu-i386 entry of binfmt_misc ($state, $(entry_line interpreter), flags $(entry_line flags:))"; then
      echo -1 | "${as_root[@]}" tee "$entry" >/dev/null || no_binfmt "cannot be written"
    fi
  fi
  if will "register $own for i386 programs in binfmt_misc"; then
    local line
    # Debian's line with the project's interpreter, and the F flag.
    line=$(head -n 1 "$qemu_dir/qemu-i386.conf" | awk -F: -v OFS=: -v own="$own" '{$7 = own; if ($8 !~ /F/) $8 = $8 "F"; print}')
    printf '%s' "$line" | "${as_root[@]}" tee "$binfmt/register" >/dev/null || no_binfmt "cannot be written"
  fi
}

packages=()
if [[ -n $wine32 ]]; then
  if kernel_runs_i386; then
    echo "emulators: the kernel runs 32-bit x86 code ($kernel_answer): Debian's own wine32, nothing in binfmt_misc"
  else
    echo "emulators: the kernel runs no 32-bit x86 code ($kernel_answer): wine32 under the project's own qemu-i386, registered in binfmt_misc"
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
# The i386 tests name qemu-i386 themselves, so any version serves, registered or not; Debian's
# qemu-user comes without its recommended qemu-user-binfmt, which would register every architecture.
if [[ -n $qemu ]]; then
  if [[ -n $(qemu_version) ]]; then
    echo "emulators: qemu-i386 $(qemu_version | tr ' ' .) for the i386 tests"
  else
    packages=(qemu-user "${packages[@]}")
  fi
fi
if ((${#packages[@]} > 0)); then
  "$here/install-packages.sh" "${dry_run[@]}" "${packages[@]}"
fi
