#!/usr/bin/env bash
# Checks what scripts/run-tests.sh would install and change, on fake Debian 12 machines: dpkg,
# qemu-i386, mountpoint, mount and apt-get's changes are stubs, apt reads a throwaway configuration
# (APT_CONFIG), the kernel probe's answer is forced. Runs that would change something run as nobody.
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
for tool in bash env dirname sed awk grep cut head tr cat mktemp rm tee apt-config; do
  ln -s "$(command -v "$tool")" "$work/tools/$tool"
done

# A bare machine in $work/$1: nothing installed, no foreign architecture, binfmt_misc not mounted,
# apt sources as Debian 12 installs them. Its files: installed ("package version" lines),
# qemu-version, files/<package> (what dpkg -L lists), changes (what the stubs were asked to change).
machine() {
  m=$work/$1
  mkdir -p "$m/bin" "$m/files" "$m/etc/apt/sources.list.d" "$m/etc/apt/apt.conf.d" "$m/apt-lists"
  touch "$m/installed" "$m/changes" "$m/dpkg-status"
  chmod 777 "$m/changes"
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
  --print-foreign-architectures) ;;
  -L) cat "$m/files/\$2" 2>/dev/null || exit 1 ;;
  *) echo "dpkg \$*" >>"$m/changes"; exit 1 ;;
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
  stub apt-get <<EOF
[[ \$1 == indextargets ]] && exec "$(command -v apt-get)" "\$@"
echo "apt-get \$*" >>"$m/changes"
exit 100
EOF
}

stub() {
  local body
  body=$(</dev/stdin)
  printf '#!/bin/bash\n%s\n' "$body" >"$m/bin/$1"
  chmod 755 "$m/bin/$1"
}

# Runs a script of the tree on machine $m with the probe's answer $1; its output (both streams)
# goes to $m/out, its exit status to $m/status.
on_machine() {
  local probe=$1
  shift
  local status=0
  env -i PATH="$m/bin:$work/tools" APT_CONFIG="$m/apt.conf" VYR_KERNEL_RUNS_I386="$probe" "$@" >"$m/out" 2>&1 || status=$?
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

# The plans on a bare machine, by targets and the probe's answer.
emulators=$root/scripts/install-emulators.sh
plan_bare() {
  local targets=$1 probe=$2 expected=$3 name="plan for '$1', kernel runs i386: $2"
  machine "plan-${targets// /-}-$probe"
  expected=${expected//@/$m}
  # shellcheck disable=SC2086
  on_machine "$probe" "$emulators" --dry-run $targets
  expect_status 0 "$name"
  [[ $(cat "$m/out") == "$expected" ]] || fail "$name:"$'\n'"$(diff <(echo "$expected") "$m/out")"
  expect_unchanged "$name"
}
none='emulators: neither qemu nor wine is needed by native tsan fuzz bench'
plan_bare "native tsan fuzz bench" yes "$none"
plan_bare "native tsan fuzz bench" no "$none"
plan_bare i386 yes 'packages: would install qemu-user'
plan_bare i386 no 'packages: would install qemu-user'
plan_bare win64 yes 'packages: would install wine wine64'
plan_bare win64 no 'packages: would install wine wine64'
yes_path="emulators: the kernel runs 32-bit x86 code (VYR_KERNEL_RUNS_I386=yes): Debian's own wine32, nothing in binfmt_misc
emulators: would add the i386 architecture"
no_path='emulators: the kernel runs no 32-bit x86 code (VYR_KERNEL_RUNS_I386=no): wine32 under qemu-i386 8.1 or later, registered in binfmt_misc
emulators: would mount binfmt_misc on /proc/sys/fs/binfmt_misc
emulators: would add bookworm-backports from http://deb.debian.org/debian in @/etc/apt/sources.list.d/bookworm-backports.sources
emulators: would install qemu-user and qemu-user-binfmt from bookworm-backports (qemu-i386 is absent)
emulators: would register qemu-i386 for i386 programs in binfmt_misc
emulators: would add the i386 architecture'
plan_bare win32 yes "$yes_path
packages: would install wine wine64 wine32:i386"
plan_bare win32 no "$no_path
packages: would install wine wine64 wine32:i386"
all="native i386 win64 win32 tsan fuzz bench"
plan_bare "$all" yes "$yes_path
packages: would install qemu-user wine wine64 wine32:i386"
plan_bare "$all" no "$no_path
packages: would install wine wine64 wine32:i386"

# bookworm-backports in the apt sources: reused from any file in either format, else added once.
backports() {
  local name=$1 file=$2 content=$3 verdict=$4
  machine "backports-$name"
  printf '%s\n' "$content" >"$m/etc/apt/$file"
  on_machine no "$emulators" --dry-run win32
  expect_status 0 "backports $name"
  if [[ $verdict == reused ]]; then
    expect_out "emulators: apt knows bookworm-backports already" "backports $name"
    expect_no_out "would add bookworm-backports" "backports $name"
  else
    expect_out "emulators: would add bookworm-backports from $verdict in" "backports $name"
  fi
}
backports sources.list sources.list \
  'deb [signed-by=/usr/share/keyrings/other-keyring.gpg] http://deb.debian.org/debian bookworm-backports main' reused
backports list-file sources.list.d/backports.list 'deb http://ftp.de.debian.org/debian/ bookworm-backports main contrib' reused
backports deb822 sources.list.d/mirror.sources \
  $'Types: deb deb-src\nURIs: http://ftp.at.debian.org/debian\nSuites: bookworm bookworm-backports\nComponents: main' reused
backports commented sources.list '# deb http://deb.debian.org/debian bookworm-backports main' http://deb.debian.org/debian
backports disabled sources.list.d/off.sources \
  $'Types: deb\nURIs: http://deb.debian.org/debian\nSuites: bookworm-backports\nComponents: main\nEnabled: no' \
  http://deb.debian.org/debian
backports sources-only sources.list 'deb-src http://deb.debian.org/debian bookworm-backports main' http://deb.debian.org/debian
# The mirror of the machine's own bookworm source.
machine backports-mirror
rm "$m/etc/apt/sources.list.d/debian.sources"
echo 'deb http://ftp.fr.debian.org/debian bookworm main' >"$m/etc/apt/sources.list"
on_machine no "$emulators" --dry-run win32
expect_out "would add bookworm-backports from http://ftp.fr.debian.org/debian in" "backports mirror"

# What is there already: a new enough qemu without a usable registration (none, or one whose
# interpreter is missing), with one, or Debian 12's own qemu.
qemu_10() {
  machine "qemu-10-$1"
  echo 'qemu-user 1:10.0.2+ds-2' >"$m/installed"
  echo 10.0.2 >"$m/qemu-version"
  mkdir -p "$m/binfmt.d"
}
for registration in none no-interpreter; do
  qemu_10 "$registration"
  if [[ $registration == no-interpreter ]]; then
    echo ":qemu-i386:M::\x7fELF\x01:\xff\xff\xff\xff\xff:$m/no/i386-binfmt-P:OPF" >"$m/binfmt.d/qemu-i386.conf"
    echo "$m/binfmt.d/qemu-i386.conf" >"$m/files/qemu-user"
  fi
  on_machine no "$emulators" --dry-run win32 i386
  expect_out "would install qemu-user-binfmt 1:10.0.2+ds-2 (qemu-user ships no qemu-i386 registration)" "qemu 10, $registration"
  expect_out "emulators: qemu-i386 10.0 for the i386 tests" "qemu 10, $registration"
  expect_no_out "backports" "qemu 10, $registration"
done
qemu_10 registration-file
stub i386-binfmt-P <<<'exit 0'
echo ":qemu-i386:M::\x7fELF\x01:\xff\xff\xff\xff\xff:$m/bin/i386-binfmt-P:OPF" >"$m/binfmt.d/qemu-i386.conf"
printf '%s\n' /usr/share/doc/qemu-user-binfmt "$m/binfmt.d/qemu-i386.conf" >"$m/files/qemu-user-binfmt"
on_machine no "$emulators" --dry-run win32
expect_out "would register $m/bin/i386-binfmt-P for i386 programs" "qemu 10, registration file"
expect_no_out "install qemu|backports" "qemu 10, registration file"
for probe in yes no; do
  machine "qemu-7-$probe"
  echo 'qemu-user 1:7.2+dfsg-7' >"$m/installed"
  echo 7.2.0 >"$m/qemu-version"
  on_machine "$probe" "$emulators" --dry-run i386 win32
  expect_out "emulators: qemu-i386 7.2 for the i386 tests" "qemu 7.2, kernel runs i386: $probe"
  if [[ $probe == no ]]; then
    expect_out "would install qemu-user and qemu-user-binfmt from bookworm-backports (qemu-i386 7.2 is older than 8.1)" \
      "qemu 7.2, kernel runs i386: no"
  else
    expect_no_out "backports|binfmt_misc on|register" "qemu 7.2, kernel runs i386: yes"
  fi
done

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
expect_out "root is needed to mount binfmt_misc on /proc/sys/fs/binfmt_misc, and there is no sudo: run this as root, or install sudo" "no root"
expect_unchanged "no root"
as_nobody no "$root/scripts/run-tests.sh" native
expect_status 1 "no root, run-tests.sh"
expect_out "packages: root is needed to install cmake ninja-build" "no root, run-tests.sh"
expect_unchanged "no root, run-tests.sh"
machine no-root-nothing-to-do
printf 'wine 8\nwine64 8\n' >"$m/installed"
as_nobody no "$emulators" win64 native
expect_status 0 "no root, nothing to do"

# binfmt_misc that cannot be mounted (an unprivileged container): a message, and nothing installed.
machine container
stub sudo <<<'exec "$@"'
as_nobody no "$emulators" win32
expect_status 1 "container"
expect_out "emulators: binfmt_misc cannot be mounted on /proc/sys/fs/binfmt_misc." "container"
expect_out "register qemu-i386 for i386 programs on the host" "container"
expect_no_out "would|apt-get" "container"
[[ $(cat "$m/changes") == "mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc" ]] ||
  fail "container: changes other than the mount:"$'\n'"$(cat "$m/changes")"

# The source it adds, as apt reads it; the stubbed apt-get update after it stops the run.
machine add-backports
stub sudo <<<'exec "$@"'
stub mount <<<"echo \"mount \$*\" >>$m/changes"
chmod 777 "$m/etc/apt/sources.list.d"
as_nobody no "$emulators" win32
expect_out "emulators: add bookworm-backports from http://deb.debian.org/debian in $m/etc/apt/sources.list.d/bookworm-backports.sources" \
  "add backports"
sources=$(APT_CONFIG=$m/apt.conf apt-get indextargets --no-release-info --format '$(TARGET_OF) $(RELEASE) $(SITE)' | sort -u)
[[ $sources == "deb bookworm http://deb.debian.org/debian
deb bookworm-backports http://deb.debian.org/debian
deb bookworm-updates http://deb.debian.org/debian" ]] || fail "add backports: apt's sources:"$'\n'"$sources"
grep -qx 'apt-get update -q' "$m/changes" || fail "add backports: no apt-get update:"$'\n'"$(cat "$m/changes")"

if ((failures > 0)); then
  echo "set-up: $failures failed"
  exit 1
fi
echo "set-up: all passed"
