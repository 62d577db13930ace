#!/usr/bin/env bash
# Checks what scripts/run-tests.sh would install and change, on fake Debian 12 machines: dpkg,
# qemu-i386, gcc, mountpoint, mount and apt-get's changes are stubs, apt reads a throwaway configuration
# (APT_CONFIG), binfmt_misc and the project's qemu folder are folders of the machine. Runs that would
# change something run as nobody, unless the case needs a machine that lets them.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The real tools the scripts use, beside each machine's stubs.
mkdir "$work/tools"
for tool in bash env dirname sed awk grep cut head tr cat mktemp rm tee apt-config dpkg-deb tar find mv ln \
  mkdir touch test sort chmod cp; do
  ln -s "$(type -P "$tool")" "$work/tools/$tool"
done

# What Debian's qemu-user 10.x brings that the scripts use: a static qemu-i386 and its registration line.
debian_line=':qemu-i386:M::\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\xfc\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/libexec/qemu-binfmt/i386-binfmt-P:OPF'
fake_qemu() {  # $1: the file, $2: its version
  printf '#!/bin/bash\necho "qemu-i386 version %s (fake)"\n' "$2" >"$1"
  chmod 755 "$1"
}
mkdir -p "$work/deb/DEBIAN" "$work/deb/usr/bin" "$work/deb/usr/share/qemu/binfmt.d"
printf 'Package: qemu-user\nVersion: 1:10.0.2+ds-2~bpo12+1\nArchitecture: amd64\nMaintainer: none\nDescription: fake\n' \
  >"$work/deb/DEBIAN/control"
fake_qemu "$work/deb/usr/bin/qemu-i386" 10.0.2
printf '%s\n' "$debian_line" >"$work/deb/usr/share/qemu/binfmt.d/qemu-i386.conf"
dpkg-deb -b "$work/deb" "$work/qemu-user_10.0.2_amd64.deb" >/dev/null

# A bare machine in $work/$1: nothing installed, no foreign architecture, binfmt_misc ($m/binfmt) not
# mounted, no qemu of the project's ($m/qemu), apt sources as Debian 12 installs them. Its files:
# installed ("package version" lines), qemu-version, changes (what the stubs were asked to change),
# private-apt (what apt was asked with a configuration of its own), debian-sites (the sites that pass
# Debian's keyring).
machine() {
  m=$work/$1
  mkdir -p "$m/bin" "$m/etc/apt/sources.list.d" "$m/etc/apt/apt.conf.d" "$m/apt-lists" "$m/binfmt"
  touch "$m/installed" "$m/changes" "$m/private-apt" "$m/dpkg-status" "$m/binfmt/register"
  chmod 777 "$m/changes" "$m/private-apt"
  echo http://deb.debian.org/debian >"$m/debian-sites"
  printf 'Dir::Etc "%s/etc/apt";\nDir::State::status "%s/dpkg-status";\nDir::State::lists "%s/apt-lists";\n%s\n' \
    "$m" "$m" "$m" 'Dir::Cache::pkgcache ""; Dir::Cache::srcpkgcache "";' >"$m/apt.conf"
  printf 'Types: deb\nURIs: http://deb.debian.org/debian\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    >"$m/etc/apt/sources.list.d/debian.sources"
  stub dpkg-query <<EOF
[[ \$1 == -W ]] || exit 2
format=\${2#-f=}
line=\$(grep "^\$3 " "$m/installed") || exit 1
format=\${format//'\${Status}'/install ok installed}
printf "\${format//'\${Version}'/\${line#* }}"
EOF
  stub dpkg <<EOF
case \$1 in
  --print-foreign-architectures) cat "$m/foreign-architectures" 2>/dev/null ;;
  *) echo "dpkg \$*" >>"$m/changes" ;;
esac
EOF
  stub qemu-i386 <<EOF
[[ -f $m/qemu-version ]] || exit 127
echo "qemu-i386 version \$(cat "$m/qemu-version")"
EOF
  stub mountpoint <<<'exit 1'
  stub mount <<EOF
echo "mount \$*" >>"$m/changes"
echo "mount: permission denied" >&2
exit 32
EOF
  # apt with a configuration of its own (the scripts' private download): its update passes where the
  # site is one of debian-sites, as Debian's keyring would decide; its download gives the fake package.
  stub apt-get <<EOF
[[ \$1 == indextargets ]] && exec "$(command -v apt-get)" "\$@"
if [[ \$* == *Dir::Etc::SourceList=* ]]; then
  echo "apt-get \$*" >>"$m/private-apt"
  for arg; do [[ \$arg == Dir::Etc::SourceList=* ]] && list=\${arg#*=}; done
  site=\$(awk '{print \$3}' "\$list")
  case " \$* " in
    *" update "*)
      grep -qxF "\$site" "$m/debian-sites" && exit 0
      echo "E: The repository '\$site bookworm-backports InRelease' is not signed."
      exit 100
      ;;
    *" download "*) exec cp "$work/qemu-user_10.0.2_amd64.deb" . ;;
  esac
fi
echo "apt-get \$*" >>"$m/changes"
EOF
}

stub() {
  local body
  body=$(</dev/stdin)
  printf '#!/bin/bash\n%s\n' "$body" >"$m/bin/$1"
  chmod 755 "$m/bin/$1"
}

# binfmt_misc mounted, with a qemu-i386 entry (state, interpreter, flags) unless $1 is none.
binfmt_entry() {
  stub mountpoint <<<"[[ \$2 == $m/binfmt ]]"
  [[ $1 == none ]] && return
  printf '%s\ninterpreter %s\nflags: %s\noffset 0\n' "$1" "$2" "$3" >"$m/binfmt/qemu-i386"
}
# 32-bit wine is installed already.
wine_installed() {
  echo i386 >"$m/foreign-architectures"
  printf '%s 8.0\n' wine wine64 wine32:i386 >>"$m/installed"
}
# Whatever nobody may do there: root's sudo, binfmt_misc and the machine's files open to it.
open_to_nobody() {
  stub sudo <<<'exec "$@"'
  chmod -R a+rwX "$m"
}

# Runs a script of the tree on machine $m with the probe's answer $1 (empty: the probe runs); its
# output (both streams) goes to $m/out, its exit status to $m/status.
on_machine() {
  local probe=$1
  shift
  local status=0
  env -i PATH="$m/bin:$work/tools" HOME="$m/home" APT_CONFIG="$m/apt.conf" VYR_KERNEL_RUNS_I386="$probe" \
    VYR_BINFMT_MISC="$m/binfmt" VYR_QEMU_DIR="$m/qemu" "$@" >"$m/out" 2>&1 || status=$?
  echo "$status" >"$m/status"
}

# The same as nobody, which can change nothing here.
as_nobody() {
  if ((EUID == 0)); then
    on_machine "$1" "$(command -v setpriv)" --reuid=nobody --regid=nogroup --clear-groups "${@:2}"
  else
    on_machine "$@"
  fi
}

expect_status() {
  [[ $(cat "$m/status") == "$1" ]] || fail "$2: exit status $(cat "$m/status"), not $1"$'\n'"$(cat "$m/out")"
}
expect_out() {
  grep -qF -- "$1" "$m/out" || fail "$2: no line with '$1' in"$'\n'"$(cat "$m/out")"
}
expect_no_out() {
  ! grep -qiE -- "$1" "$m/out" || fail "$2: '$1' in"$'\n'"$(cat "$m/out")"
}
expect_unchanged() {
  [[ ! -s $m/changes ]] || fail "$1: the machine was changed:"$'\n'"$(cat "$m/changes")"
}
expect_file() {  # $1: file, $2: its expected content, $3: case
  [[ $(cat "$1" 2>/dev/null) == "$2" ]] || fail "$3: ${1#"$m"/} holds '$(cat "$1" 2>/dev/null)', not '$2'"
}

emulators=$root/scripts/install-emulators.sh

# The plans on a bare machine, by targets and the probe's answer: packages and emulators.
plan_bare() {
  local targets=$1 probe=$2 expected=$3 name="plan for '$1', kernel runs i386: $2"
  machine "plan-${targets// /-}-$probe"
  expected=${expected//@/$m}
  # shellcheck disable=SC2086
  on_machine "$probe" "$root/scripts/run-tests.sh" --dry-run $targets
  expect_status 0 "$name"
  [[ $(cat "$m/out") == "$expected" ]] || fail "$name:"$'\n'"$(diff <(echo "$expected") "$m/out")"
  expect_unchanged "$name"
}
toolchains='packages: would install cmake ninja-build'
none='emulators: none needed'
for target in native tsan; do
  plan_bare $target no "$toolchains g++ googletest
$none"
done
plan_bare fuzz no "$toolchains clang libclang-rt-14-dev
$none"
plan_bare bench no "$toolchains g++ libbenchmark-dev
$none"
plan_bare i386 no "$toolchains g++ g++-multilib googletest
packages: would install qemu-user"
plan_bare win64 no "$toolchains g++-mingw-w64-x86-64 googletest
packages: would install wine wine64"
win32="$toolchains g++-mingw-w64-i686 binutils-mingw-w64-i686 googletest"
yes_path="emulators: the kernel runs 32-bit x86 code (VYR_KERNEL_RUNS_I386=yes): Debian's own wine32, nothing in binfmt_misc
emulators: would add the i386 architecture"
no_path="emulators: the kernel runs no 32-bit x86 code (VYR_KERNEL_RUNS_I386=no): wine32 under the project's own qemu-i386, registered in binfmt_misc
emulators: would mount binfmt_misc on @/binfmt
emulators: would download qemu-user from bookworm-backports into @/qemu, with apt's own configuration and sources untouched
emulators: would register @/qemu/i386-binfmt-P for i386 programs in binfmt_misc
emulators: would add the i386 architecture"
plan_bare win32 yes "$win32
$yes_path
packages: would install wine wine64 wine32:i386"
plan_bare win32 no "$win32
$no_path
packages: would install wine wine64 wine32:i386"
all="native i386 win64 win32 tsan fuzz bench"
everything="$toolchains g++ googletest g++-multilib g++-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64-i686 clang libclang-rt-14-dev libbenchmark-dev"
plan_bare "$all" yes "$everything
$yes_path
packages: would install qemu-user wine wine64 wine32:i386"
plan_bare "$all" no "$everything
$no_path
packages: would install qemu-user wine wine64 wine32:i386"

# Packages come without their recommendations (qemu-user's would register every architecture).
machine no-recommends
open_to_nobody
as_nobody no "$root/scripts/install-packages.sh" qemu-user
grep -qx 'apt-get install -y -q -o Dpkg::Use-Pty=0 --no-install-recommends qemu-user' "$m/changes" ||
  fail "no recommends:"$'\n'"$(cat "$m/changes")"

# The kernel probe: only a probe that ran answers; its own failure stops the run. The stubbed gcc
# writes the "probe" as a script (or a file that cannot run, as on a noexec mount).
probe() {
  local name=$1 gcc=$2 verdict=$3
  machine "probe-$name"
  stub gcc <<EOF
while [[ \$1 != -o ]]; do shift; done
out=\$2
$gcc
EOF
  binfmt_entry enabled "$m/qemu/i386-binfmt-P" OPF
  on_machine "" "$emulators" --dry-run win32
  case $verdict in
    yes | no)
      expect_status 0 "probe $name"
      expect_out "the kernel runs $([[ $verdict == no ]] && echo "no ")32-bit x86 code (probed with int \$0x80)" "probe $name"
      ;;
    *)
      expect_status 1 "probe $name"
      expect_out "$verdict" "probe $name"
      expect_out "set VYR_KERNEL_RUNS_I386=yes or no" "probe $name"
      expect_no_out "the kernel runs" "probe $name"
      ;;
  esac
}
probe yes 'printf "#!/bin/bash\nexit 0\n" >"$out"; chmod 755 "$out"' yes
probe segfault 'printf "#!/bin/bash\nkill -SEGV \$\$\n" >"$out"; chmod 755 "$out"' no
probe gcc-fails 'echo "gcc: fatal error" >&2; exit 1' "gcc could not build the kernel probe"
probe noexec 'echo probe >"$out"; chmod 644 "$out"' "cannot be run here (status 126"
probe wrong-pid 'printf "#!/bin/bash\nexit 1\n" >"$out"; chmod 755 "$out"' "ended with status 1, which answers nothing"

# binfmt_misc as it is found: the project's entry, another or a disabled one, one that cannot be written.
own=/qemu/i386-binfmt-P
our_line=$(sed 's|/usr/libexec/qemu-binfmt/i386-binfmt-P|@/qemu/i386-binfmt-P|' <<<"$debian_line")
registration() {
  local name=$1 state=$2 interpreter=$3 flags=$4 writable=$5 verdict=$6
  machine "binfmt-$name"
  wine_installed
  binfmt_entry "$state" "$m$interpreter" "$flags"
  open_to_nobody
  [[ $writable == yes ]] || chmod 644 "$m/binfmt/register" "$m/binfmt/qemu-i386" 2>/dev/null || true
  as_nobody no "$emulators" win32
  expect_unchanged "binfmt $name"
  case $verdict in
    nothing)
      expect_status 0 "binfmt $name"
      expect_out "$m$own is registered for i386 programs" "binfmt $name"
      expect_file "$m/binfmt/register" "" "binfmt $name"
      expect_file "$m/private-apt" "" "binfmt $name"
      ;;
    replaced)
      expect_status 0 "binfmt $name"
      expect_out "remove the qemu-i386 entry of binfmt_misc ($state, $m$interpreter, flags $flags)" "binfmt $name"
      expect_file "$m/binfmt/qemu-i386" -1 "binfmt $name"
      expect_file "$m/binfmt/register" "${our_line//@/$m}" "binfmt $name"
      ;;
    registered)
      expect_status 0 "binfmt $name"
      expect_file "$m/binfmt/register" "${our_line//@/$m}" "binfmt $name"
      ;;
    used)
      expect_status 0 "binfmt $name"
      expect_out "binfmt_misc cannot be written here; its enabled qemu-i386 entry for $m$interpreter (flags $flags) serves as it is" \
        "binfmt $name"
      expect_file "$m/private-apt" "" "binfmt $name"
      ;;
    stop)
      expect_status 1 "binfmt $name"
      expect_out "binfmt_misc cannot be written here and has no enabled qemu-i386 entry with the F flag" "binfmt $name"
      expect_file "$m/private-apt" "" "binfmt $name"
      ;;
  esac
}
registration ours enabled "$own" OPF yes nothing
registration none none - - yes registered
registration other enabled /usr/libexec/qemu-binfmt/i386-binfmt-P OPF yes replaced
registration disabled disabled "$own" OPF yes replaced
registration ours-without-f enabled "$own" OP yes replaced
registration read-only none - - no stop
registration host-f enabled /usr/bin/qemu-i386-static OCF no used
registration host-without-f enabled /usr/bin/qemu-i386-static OC no stop
registration host-disabled disabled /usr/bin/qemu-i386-static OCF no stop

# A registration that the kernel refuses stops the run.
machine binfmt-refused
binfmt_entry none
open_to_nobody
ln -sf /dev/full "$m/binfmt/register"
as_nobody no "$emulators" win32
expect_status 1 "binfmt refused"
expect_out "binfmt_misc cannot be written" "binfmt refused"

# A container without binfmt_misc: a stop with advice, nothing downloaded or installed; followed (the
# host's F entry, visible and read-only), the advice is taken.
machine container
stub sudo <<<'exec "$@"'
as_nobody no "$emulators" win32
expect_status 1 "container"
expect_out "emulators: binfmt_misc cannot be mounted on $m/binfmt." "container"
expect_out "register it so on the host and make the host's binfmt_misc visible here at $m/binfmt (read-only serves)" "container"
expect_no_out "would|download" "container"
expect_file "$m/changes" "mount -t binfmt_misc binfmt_misc $m/binfmt" "container"
: >"$m/changes"
binfmt_entry enabled /usr/libexec/qemu-binfmt/i386-binfmt-P OPF
chmod 644 "$m/binfmt/register"
as_nobody no "$emulators" win32
expect_out "its enabled qemu-i386 entry for /usr/libexec/qemu-binfmt/i386-binfmt-P (flags OPF) serves as it is" "container, advice followed"
expect_no_out "cannot be mounted" "container, advice followed"
grep -qx 'apt-get install -y -q -o Dpkg::Use-Pty=0 --no-install-recommends wine wine64 wine32:i386' "$m/changes" ||
  fail "container, advice followed: wine32 not installed:"$'\n'"$(cat "$m/out")"

# The private download: the machine's own Debian mirror first, a site that fails Debian's keyring
# passed over, then Debian's own; nothing written under apt's configuration, lists or status.
download() {
  local name=$1 sources=$2 debian_sites=$3 expected=$4
  machine "download-$name"
  printf '%s\n' "$sources" >"$m/etc/apt/sources.list"
  rm "$m/etc/apt/sources.list.d/debian.sources"
  printf '%s\n' "$debian_sites" >"$m/debian-sites"
  wine_installed
  binfmt_entry none
  open_to_nobody
  as_nobody no "$emulators" win32
  expect_unchanged "download $name"
  if [[ $expected == none ]]; then
    expect_status 1 "download $name"
    expect_out "no Debian site gave qemu-user of bookworm-backports" "download $name"
    [[ ! -e $m/qemu ]] || fail "download $name: $m/qemu is there"
  else
    expect_status 0 "download $name"
    expect_out "qemu-i386 10.0 from $expected, in $m/qemu" "download $name"
    [[ $("$m/qemu/i386-binfmt-P" --version) == "qemu-i386 version 10.0.2 (fake)" ]] ||
      fail "download $name: no qemu-i386 behind $m/qemu/i386-binfmt-P"
    expect_file "$m/binfmt/register" "${our_line//@/$m}" "download $name"
  fi
  # apt read and wrote only folders of its own.
  local option
  for option in Dir::Etc::SourceList Dir::Etc::SourceParts Dir::State::Lists Dir::Cache Dir::State::status; do
    grep -v -- "-o $option=$m/qemu\.[^ /]*/" "$m/private-apt" | grep -q . &&
      fail "download $name: apt without its own $option:"$'\n'"$(cat "$m/private-apt")"
  done
  grep -q "download qemu-user/bookworm-backports" "$m/private-apt" || [[ $expected == none ]] ||
    fail "download $name: apt was asked"$'\n'"$(cat "$m/private-apt")"
  ! ls -d "$m"/qemu.* >/dev/null 2>&1 || fail "download $name: a work folder is left: $(ls -d "$m"/qemu.*)"
  return 0
}
download mirror 'deb http://ftp.fr.debian.org/debian bookworm main' \
  $'http://ftp.fr.debian.org/debian\nhttp://deb.debian.org/debian' http://ftp.fr.debian.org/debian
download third-party $'deb http://apt.example.com/debian bookworm main\ndeb http://ftp.fr.debian.org/debian bookworm main' \
  $'http://ftp.fr.debian.org/debian\nhttp://deb.debian.org/debian' http://ftp.fr.debian.org/debian
expect_out "http://apt.example.com/debian gives no bookworm-backports signed by Debian's archive keyring: E: The repository" \
  "download third-party"
download only-third-party 'deb http://apt.example.com/debian bookworm main' http://deb.debian.org/debian \
  http://deb.debian.org/debian
download nothing-signed 'deb http://apt.example.com/debian bookworm main' http://nowhere.example none

# The project's qemu, once there, is used again; one older than 8.1 is fetched anew.
for version in 10.0.2 7.2.0; do
  machine "own-qemu-$version"
  mkdir "$m/qemu"
  fake_qemu "$m/qemu/qemu-i386" "$version"
  ln -s qemu-i386 "$m/qemu/i386-binfmt-P"
  printf '%s\n' "$debian_line" >"$m/qemu/qemu-i386.conf"
  wine_installed
  binfmt_entry none
  open_to_nobody
  as_nobody no "$emulators" win32
  expect_status 0 "own qemu $version"
  if [[ $version == 10.0.2 ]]; then
    expect_out "qemu-i386 10.0 of the project's own, in $m/qemu" "own qemu $version"
    expect_file "$m/private-apt" "" "own qemu $version"
  else
    expect_out "qemu-i386 10.0 from http://deb.debian.org/debian, in $m/qemu" "own qemu $version"
  fi
  expect_file "$m/binfmt/register" "${our_line//@/$m}" "own qemu $version"
done

# Debian's own qemu-i386 of any version serves the i386 tests, and is not what wine runs under.
machine qemu-7
echo 'qemu-user 1:7.2+dfsg-7' >"$m/installed"
echo 7.2.0 >"$m/qemu-version"
on_machine no "$emulators" --dry-run i386 win32
expect_out "emulators: qemu-i386 7.2 for the i386 tests" "qemu 7.2"
expect_out "would download qemu-user from bookworm-backports into $m/qemu" "qemu 7.2"
expect_no_out "install qemu-user" "qemu 7.2"

# Targets are checked against the presets before anything is installed.
for targets in nosuchtarget "native win" "native,i386"; do
  machine "bad-target-${targets//[ ,]/-}"
  # shellcheck disable=SC2086
  as_nobody no "$root/scripts/run-tests.sh" $targets
  expect_status 1 "targets '$targets'"
  expect_out "the targets are: native i386 win64 win32 tsan fuzz bench" "targets '$targets'"
  expect_no_out "packages|emulators" "targets '$targets'"
  expect_unchanged "targets '$targets'"
done

# Without root and sudo: a message before any change, nothing changed; with nothing to do, no error.
machine no-root
as_nobody no "$emulators" win32
expect_status 1 "no root"
expect_out "root is needed to mount binfmt_misc on $m/binfmt, and there is no sudo: run this as root, or install sudo" "no root"
expect_unchanged "no root"
as_nobody no "$root/scripts/run-tests.sh" native
expect_status 1 "no root, run-tests.sh"
expect_out "packages: root is needed to install cmake ninja-build g++ googletest" "no root, run-tests.sh"
expect_unchanged "no root, run-tests.sh"
machine no-root-nothing-to-do
printf 'wine 8\nwine64 8\n' >"$m/installed"
as_nobody no "$emulators" win64 native
expect_status 0 "no root, nothing to do"

if ((failures > 0)); then
  echo "set-up: $failures failed"
  exit 1
fi
echo "set-up: all passed"
