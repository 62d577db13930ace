#!/usr/bin/env bash
# Installs what the given targets build and run with: their Debian packages, without recommendations,
# and for win32 what 32-bit wine needs on this kernel. `release` names what scripts/build-modules.sh
# builds with (win32 without wine). Only what is missing; with --dry-run first, it only says what it
# would install or change. Root, or sudo, only for the changes themselves.
#
# VYR_KERNEL_RUNS_I386=yes|no answers for the kernel instead of the probe. VYR_QEMU_DIR is where the
# project keeps its qemu-i386 folder (default ~/.cache/vyr-blocks); VYR_BINFMT_MISC is binfmt_misc
# (default /proc/sys/fs/binfmt_misc).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dry_run=""
if [[ ${1:-} == --dry-run ]]; then
  dry_run=1
  shift
fi

stop() {
  echo "$1" >&2
  exit 1
}
# What this run leaves behind when it stops: the kernel probe, the work folder of the qemu download.
probe="" work=""
trap 'rm -rf -- ${probe:+"$probe"} ${work:+"$work"}' EXIT
for tool in dpkg dpkg-query apt-get; do
  command -v "$tool" >/dev/null || stop "set-up: there is no $tool here: the scripts need Debian 12"
done

# Each target's packages: CMake and Ninja, its compiler, GoogleTest, and what its tests run under.
packages=(cmake ninja-build)
i386_tests="" wine32=""
for target in "$@"; do
  case $target in
    native | tsan) packages+=(g++ googletest) ;;
    i386)
      packages+=(g++ g++-multilib googletest)
      i386_tests=1
      ;;
    win64) packages+=(g++-mingw-w64-x86-64 googletest wine wine64) ;;
    win32 | release)
      packages+=(g++-mingw-w64-i686 binutils-mingw-w64-i686 googletest)
      if [[ $target == win32 ]]; then
        packages+=(wine wine64 wine32:i386)
        wine32=1
      fi
      ;;
    fuzz) packages+=(clang libclang-rt-14-dev) ;;
    bench) packages+=(g++ libbenchmark-dev) ;;
    *) stop "set-up: no target '$target'" ;;
  esac
done

# Says what is about to change; false under --dry-run, where nothing does. Before a change that needs
# root, that root is at hand: this user's, or sudo's without a password (with one where a terminal
# can give it).
plan() {
  if [[ -n $dry_run ]]; then
    echo "$1: would $2"
    return 1
  fi
  echo "$1: $2"
}
root_ready=""
will() {
  [[ -n $dry_run || -n $root_ready || $(id -u) == 0 ]] || {
    command -v sudo >/dev/null ||
      stop "$1: root is needed to $2, and there is no sudo: run this as root, or install sudo"
    sudo -n true 2>/dev/null || { [[ -t 0 ]] && sudo -v; } ||
      stop "$1: root is needed to $2, and sudo asks for a password that no terminal here can give: run 'sudo -v' first, or run this as root"
    root_ready=1
  }
  plan "$@"
}
as_root() {
  if [[ $(id -u) == 0 ]]; then
    "$@"
  else
    sudo -n "$@"
  fi
}

# "major.minor" of a qemu-i386 (empty when it gives none). argv[0] is set, since a qemu named
# *-binfmt-P refuses to run outside binfmt_misc.
qemu_version() {
  { (exec -a qemu-i386 "$1" --version) 2>/dev/null || true; } |
    sed -n 's/^qemu-i386 version \([0-9]*\.[0-9]*\).*/\1/p' | head -n 1
}
# Whether a version is 8.1 or later, the first qemu-i386 that starts wine.
new_enough() {
  [[ $1 =~ ^([0-9]+)\.([0-9]+)$ ]] &&
    ((BASH_REMATCH[1] > 8 || (BASH_REMATCH[1] == 8 && BASH_REMATCH[2] >= 1)))
}

# Whether the kernel itself runs 32-bit x86 code. A 64-bit program's `int $0x80` reaches the kernel's
# 32-bit system calls only where it has them (getpid is 20 there); elsewhere it dies of SIGSEGV. No
# binfmt_misc entry can answer for the kernel, as it can for an i386 program. The probe is written
# byte by byte, so that it needs no compiler, in the tree, where programs may run (a temporary folder
# may be mounted noexec); any outcome but the two stops the run.
probe_bytes() {
  local hex=(
    # ELF header: 64-bit, little-endian, an x86-64 executable, entry 0x400078, one program header
    7f 45 4c 46 02 01 01 00 00 00 00 00 00 00 00 00 02 00 3e 00 01 00 00 00 78 00 40 00 00 00 00 00
    40 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 40 00 38 00 01 00 00 00 00 00 00 00
    # program header: the file's 151 bytes loaded at 0x400000, readable and executable
    01 00 00 00 05 00 00 00 00 00 00 00 00 00 00 00 00 00 40 00 00 00 00 00 00 00 40 00 00 00 00 00
    97 00 00 00 00 00 00 00 97 00 00 00 00 00 00 00 00 10 00 00 00 00 00 00
    # mov $20,%eax; int $0x80; mov %eax,%ebx
    b8 14 00 00 00 cd 80 89 c3
    # mov $39,%eax; syscall (getpid); xor %edi,%edi; cmp %ebx,%eax; setne %dil
    b8 27 00 00 00 0f 05 31 ff 39 d8 40 0f 95 c7
    # mov $60,%eax; syscall (exit with %edi)
    b8 3c 00 00 00 0f 05
  )
  # shellcheck disable=SC2059
  printf "$(printf '\\x%s' "${hex[@]}")"
}
kernel_runs_i386() {
  case ${VYR_KERNEL_RUNS_I386:-} in
    yes | no)
      kernel_answer="VYR_KERNEL_RUNS_I386=$VYR_KERNEL_RUNS_I386"
      [[ $VYR_KERNEL_RUNS_I386 == yes ]]
      return
      ;;
    "") ;;
    *) stop "emulators: VYR_KERNEL_RUNS_I386 is yes or no, not '$VYR_KERNEL_RUNS_I386'" ;;
  esac
  local folder=$root/build/probe status=0
  local override="set VYR_KERNEL_RUNS_I386=yes or no to answer for the kernel"
  kernel_answer="probed with int \$0x80"
  # A file of this run's own (runs beside it write theirs), removed once it has answered.
  { mkdir -p "$folder" && probe=$(mktemp "$folder/kernel-probe.XXXXXX") && probe_bytes >"$probe" && chmod 755 "$probe"; } 2>/dev/null ||
    stop "emulators: the kernel probe cannot be written in $folder; $override"
  # The subshell keeps the segfault's report quiet; it dumps no core into the working folder.
  (ulimit -c 0 && "$probe" && true) 2>/dev/null || status=$?
  rm -f -- "$probe"
  case $status in
    0) return 0 ;;
    139) return 1 ;; # 128 + SIGSEGV
    126 | 127) stop "emulators: the kernel probe cannot be run in $folder (status $status: a noexec mount?); $override" ;;
    *) stop "emulators: the kernel probe in $folder ended with status $status, which answers nothing; $override" ;;
  esac
}

binfmt=${VYR_BINFMT_MISC:-/proc/sys/fs/binfmt_misc}
entry=$binfmt/qemu-i386
advice="32-bit wine here needs a qemu-i386 8.1 or later registered for i386 programs with the F flag, as Debian's qemu-user-binfmt 10.x (Debian 13, or bookworm-backports) registers it: run this as root on the machine itself, or, in a container, register it so on the host and make the host's binfmt_misc visible here at $binfmt (read-only serves)"

# Whether binfmt_misc's qemu-i386 entry serves 32-bit wine, whoever registered it: enabled, with the F
# flag (the kernel opened the interpreter at registration, so it serves every mount namespace), and an
# interpreter of 8.1 or later where it can be run here. Sets `served` or `unserved` to say why.
entry_line() { sed -n "s/^$1 //p" "$entry" 2>/dev/null | head -n 1; }
entry_serves() {
  local interpreter flags version
  interpreter=$(entry_line interpreter) flags=$(entry_line flags:)
  if [[ ! -e $entry ]]; then
    unserved="binfmt_misc has no qemu-i386 entry"
  elif ! grep -qx enabled "$entry" 2>/dev/null; then
    unserved="the qemu-i386 entry of binfmt_misc, for $interpreter, is disabled"
  elif [[ $flags != *F* ]]; then
    unserved="the qemu-i386 entry of binfmt_misc, for $interpreter, lacks the F flag (flags $flags)"
  elif [[ ! -x $interpreter ]]; then
    served="$interpreter (flags $flags), which cannot be run from here"
    return 0
  else
    version=$(qemu_version "$interpreter")
    if new_enough "$version"; then
      served="$interpreter, qemu-i386 $version (flags $flags)"
      return 0
    fi
    unserved="the qemu-i386 entry of binfmt_misc is for $interpreter, qemu-i386 ${version:-of no version it tells}, older than 8.1"
  fi
  return 1
}

# The project's own qemu-i386: $qemu_home/qemu-i386/, with its registration line and the name it is
# registered under. It is the static qemu-i386 of bookworm-backports' qemu-user (10.x), fetched by apt
# with sources, lists, cache and status of its own from every site the machine's apt names (those
# that give no bookworm-backports signed by Debian's archive keyring are passed over), unpacked in a
# work folder beside it and put in place by one rename: a run beside this one sees all of it or none.
# A folder that a user filled serves with a static qemu-i386 of 8.1 or later alone.
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
own_qemu() {
  if new_enough "$(qemu_version "$qemu/qemu-i386")"; then
    echo "emulators: qemu-i386 $(qemu_version "$qemu/qemu-i386") of the project's own, in $qemu"
    return
  fi
  [[ ! -e $qemu ]] || stop "emulators: $qemu holds no qemu-i386 8.1 or later: remove it, or set VYR_QEMU_DIR to another folder"
  plan emulators "download qemu-user of bookworm-backports and unpack its qemu-i386 into $qemu, with apt's own configuration and sources untouched" ||
    return 0
  [[ -r $keyring ]] || stop "emulators: $keyring is missing: install debian-archive-keyring"
  local sites
  # shellcheck disable=SC2016
  sites=$(apt-get indextargets --no-release-info --format '$(TARGET_OF) $(SITE)' 2>/dev/null |
    sed -n 's/^deb \([a-z+]*:.*\)/\1/p' | grep -v '^cdrom:' | sort -u || true)
  [[ -n $sites ]] || stop "emulators: apt's sources name no site: add a Debian mirror to them"

  mkdir -p "$qemu_home"
  work=$(mktemp -d "$qemu_home/.qemu-i386.XXXXXX")
  mkdir -p "$work/apt/sources.list.d" "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/deb"
  touch "$work/apt/status"
  sed "s|.*|deb [signed-by=$keyring] & bookworm-backports main|" <<<"$sites" >"$work/apt/sources.list"
  local apt=(apt-get -q -o "Dir::Etc::SourceList=$work/apt/sources.list" -o "Dir::Etc::SourceParts=$work/apt/sources.list.d"
    -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache" -o "Dir::State::status=$work/apt/status")
  [[ $(id -u) != 0 ]] || apt+=(-o APT::Sandbox::User=root) # the private folders are root's
  "${apt[@]}" update </dev/null >"$work/update.log" 2>&1 || true
  if ! (cd "$work/deb" && "${apt[@]}" download qemu-user/bookworm-backports </dev/null >"$work/download.log" 2>&1); then
    echo "emulators: no site of apt's sources gave qemu-user of bookworm-backports signed by Debian's archive keyring. Sites tried:" >&2
    sed 's/^/  /' <<<"$sites" >&2
    grep -h '^[EW]:' "$work/update.log" "$work/download.log" | sed 's/^/  /' >&2 || true
    stop "Add a Debian mirror to apt's sources (a line 'deb <mirror> bookworm main' in /etc/apt/sources.list.d/), or put a static qemu-i386 8.1 or later at $qemu/qemu-i386 yourself"
  fi
  local deb
  deb=$(find "$work/deb" -name 'qemu-user_*.deb' -print -quit)
  [[ -n $deb ]] || stop "emulators: apt's download of qemu-user gave no package"
  mkdir -p "$work/unpacked" "$work/qemu-i386"
  dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$work/unpacked" ./usr/bin/qemu-i386 ./usr/share/qemu/binfmt.d/qemu-i386.conf ||
    stop "emulators: ${deb##*/} holds no static qemu-i386 with its registration line"
  mv "$work/unpacked/usr/bin/qemu-i386" "$work/unpacked/usr/share/qemu/binfmt.d/qemu-i386.conf" "$work/qemu-i386/"
  new_enough "$(qemu_version "$work/qemu-i386/qemu-i386")" ||
    stop "emulators: the qemu-i386 of ${deb##*/} is not 8.1 or later"
  ln -s qemu-i386 "$work/qemu-i386/i386-binfmt-P" # registered under this name, it keeps each program's argv[0]
  if mv -T "$work/qemu-i386" "$qemu" 2>/dev/null; then
    echo "emulators: qemu-i386 $(qemu_version "$qemu/qemu-i386") of bookworm-backports, in $qemu"
  else
    new_enough "$(qemu_version "$qemu/qemu-i386")" || stop "emulators: cannot put qemu-i386 in place at $qemu"
    echo "emulators: qemu-i386 $(qemu_version "$qemu/qemu-i386") put in $qemu meanwhile by another run"
  fi
  rm -rf -- "$work"
  work=""
}

# The line that registers the project's qemu-i386: Debian's, from the folder or, where it has none, as
# Debian's qemu-user 10.x writes it, with the folder's interpreter (i386-binfmt-P where it has one;
# elsewhere qemu-i386 itself, which learns of the P flag from the kernel) and the F flag.
debian_line=':qemu-i386:M::\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\xfc\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/libexec/qemu-binfmt/i386-binfmt-P:OPF'
own_interpreter() {
  if [[ -e $qemu/qemu-i386 && ! -e $qemu/i386-binfmt-P ]]; then
    echo "$qemu/qemu-i386"
  else
    echo "$qemu/i386-binfmt-P"
  fi
}
registration_line() {
  { cat "$qemu/qemu-i386.conf" 2>/dev/null || echo "$debian_line"; } |
    awk -F: -v OFS=: -v own="$(own_interpreter)" 'NR == 1 {$7 = own; if ($8 !~ /F/) $8 = $8 "F"; print}'
}

# Says one thing about binfmt_misc's entry, unless it was the last thing said.
said=""
say() {
  [[ $said == "$1" ]] || echo "emulators: $1"
  said=$1
}
registered_meanwhile() {
  entry_serves && say "binfmt_misc's qemu-i386 entry serves, registered meanwhile: $served"
}
# Whether root can write binfmt_misc, found out before anything is downloaded for it: its files open
# for writing (nothing is written).
takes_writes() {
  [[ ! -e $entry ]] || as_root tee -a "$entry" </dev/null >/dev/null || registered_meanwhile ||
    stop "emulators: $unserved; binfmt_misc's qemu-i386 entry cannot be removed at $entry. $advice"
  as_root tee -a "$binfmt/register" </dev/null >/dev/null || registered_meanwhile ||
    stop "emulators: $unserved; binfmt_misc cannot be written at $binfmt/register. $advice"
}

# 32-bit wine where the kernel runs no 32-bit code: the qemu-i386 entry of binfmt_misc serves, or is
# made to, with the project's qemu-i386. Before the packages, everything but the registration:
# binfmt_misc mounted, root found able to write it, the qemu at hand. After them, the registration,
# since a package install may have taken every entry away (systemd's binfmt service, restarted by
# its trigger). Every failed write checks again whether the entry serves: another run may have
# registered one meanwhile.
served_before="" qemu_ready=""
qemu_for_wine() {
  if ! mountpoint -q "$binfmt"; then
    if will emulators "mount binfmt_misc on $binfmt"; then
      as_root mount -t binfmt_misc binfmt_misc "$binfmt" ||
        stop "emulators: binfmt_misc is not mounted on $binfmt and cannot be mounted there. $advice"
    fi
  fi
  if entry_serves; then
    served_before=1
    say "binfmt_misc's qemu-i386 entry serves: $served"
    return
  fi
  say "$unserved"
  if [[ -z $dry_run ]]; then
    will emulators "register a qemu-i386 of the project's own in binfmt_misc" >/dev/null
    takes_writes
  fi
  qemu_home=${VYR_QEMU_DIR:-${XDG_CACHE_HOME:-${HOME:?"set HOME or VYR_QEMU_DIR for the project's qemu-i386"}/.cache}/vyr-blocks}
  qemu=$qemu_home/qemu-i386
  own_qemu
  qemu_ready=1
}
register_for_wine() {
  if entry_serves; then
    [[ -n $served_before ]] || say "binfmt_misc's qemu-i386 entry serves, registered meanwhile: $served"
    return
  fi
  if [[ -n $served_before ]]; then
    say "after the package install, $unserved"
    said=$unserved served_before=""
  fi
  [[ -n $qemu_ready ]] || qemu_for_wine
  [[ -z $served_before ]] || return 0
  if [[ -e $entry ]] && will emulators "remove binfmt_misc's qemu-i386 entry"; then
    if ! echo -1 | as_root tee "$entry" >/dev/null; then
      registered_meanwhile && return
      stop "emulators: $unserved; binfmt_misc's qemu-i386 entry cannot be removed at $entry. $advice"
    fi
  fi
  if will emulators "register $(own_interpreter) for i386 programs in binfmt_misc"; then
    registration_line | as_root tee "$binfmt/register" >/dev/null || registered_meanwhile ||
      stop "emulators: $unserved; binfmt_misc cannot be written at $binfmt/register. $advice"
  fi
}

if [[ -n $wine32 ]]; then
  wine_qemu=""
  if kernel_runs_i386; then
    echo "emulators: the kernel runs 32-bit x86 code ($kernel_answer): Debian's own wine32, nothing in binfmt_misc"
  else
    echo "emulators: the kernel runs no 32-bit x86 code ($kernel_answer): wine32 under a qemu-i386 in binfmt_misc"
    wine_qemu=1
    qemu_for_wine
  fi
  if ! dpkg --print-foreign-architectures | grep -qx i386 && will emulators "add the i386 architecture"; then
    as_root dpkg --add-architecture i386
  fi
fi
# The i386 tests name qemu-i386 themselves: any version serves, registered or not. Debian's qemu-user
# comes without its recommended qemu-user-binfmt, which would register every architecture.
if [[ -n $i386_tests ]]; then
  version=$(qemu_version qemu-i386)
  if [[ -n $version ]]; then
    echo "emulators: qemu-i386 $version for the i386 tests"
  else
    packages+=(qemu-user)
  fi
fi

# An installed package is installed whatever its selection (held, say, or marked for removal).
install_missing() {
  local missing=() package
  declare -A seen=()
  for package in "${packages[@]}"; do
    [[ -z ${seen[$package]:-} ]] || continue
    seen[$package]=1
    dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -qE '^[a-z]+ ok installed$' || missing+=("$package")
  done
  if ((${#missing[@]} == 0)); then
    echo "packages: all ${#seen[@]} installed"
    return
  fi
  will packages "install ${missing[*]}" || return 0
  # apt-get update waits for no lock (install waits for dpkg's itself): it is tried again.
  local tries log lock
  for ((tries = 1; ; tries++)); do
    log=$(as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q </dev/null 2>&1) && break
    lock=$(grep -m 1 '^E: Could not get lock' <<<"$log") && ((tries < 120)) || stop "$log"$'\n'"packages: apt-get update failed"
    ((tries > 1)) || echo "packages: waiting for apt's lock (${lock#E: })"
    sleep 5
  done
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o Dpkg::Use-Pty=0 -o DPkg::Lock::Timeout=600 \
    --no-install-recommends "${missing[@]}" </dev/null
}
install_missing
[[ -z ${wine_qemu:-} ]] || register_for_wine
