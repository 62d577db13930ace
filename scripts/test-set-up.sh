#!/usr/bin/env bash
# Checks what scripts/set-up.sh installs and changes, on fake Debian 12 machines in a folder of its own
# in build/ (programs run there; a temporary folder may be mounted noexec): each machine has a copy of
# the scripts, stubs for id, sudo, dpkg, apt-get's changes, qemu-i386, mountpoint and mount, a
# throwaway apt configuration (APT_CONFIG), and binfmt_misc and the qemu folder as plain folders, with
# tee as the kernel that registers and removes entries. Who runs it, root or not, changes nothing: the
# stubbed `id` says who the scripts run as, and a binfmt_misc that refuses a write does so by the kind
# of its files.
set -euo pipefail

src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mkdir -p "$src/build"
work=$(mktemp -d "$src/build/test-set-up.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The real tools the scripts use, beside each machine's stubs; no compiler among them.
mkdir "$work/tools"
for tool in bash env dirname sed awk grep head cat mktemp rm tee dpkg-deb tar find mv ln mkdir touch sort \
  chmod cp true cmp nproc tr tail ls; do
  ln -s "$(type -P "$tool")" "$work/tools/$tool"
done
printf '#!/bin/bash\n' >"$work/tools/sleep" # waits for apt's lock without waiting
chmod 755 "$work/tools/sleep"

# What Debian's qemu-user 10.x brings that the scripts use: a static qemu-i386 and its registration line.
debian_line=':qemu-i386:M::\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\xfc\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/libexec/qemu-binfmt/i386-binfmt-P:OPF'
fake_qemu() { # $1: the file, $2: its version
  mkdir -p "${1%/*}"
  printf '#!/bin/bash\necho "qemu-i386 version %s (fake)"\n' "$2" >"$1"
  chmod 755 "$1"
}
fake_deb() { # $1: the package file, $2: the flags of its registration line
  local d=$work/deb-$2
  mkdir -p "$d/DEBIAN" "$d/usr/share/qemu/binfmt.d"
  printf 'Package: qemu-user\nVersion: 1:10.0.2+ds-2~bpo12+1\nArchitecture: amd64\nMaintainer: none\nDescription: fake\n' \
    >"$d/DEBIAN/control"
  fake_qemu "$d/usr/bin/qemu-i386" 10.0.2
  printf '%s\n' "${debian_line%:*}:$2" >"$d/usr/share/qemu/binfmt.d/qemu-i386.conf"
  dpkg-deb -b "$d" "$1" >/dev/null
}
fake_deb "$work/qemu-user_10.0.2_amd64.deb" OPF
mkdir "$work/op" && fake_deb "$work/op/qemu-user_10.0.2_amd64.deb" OP

stub() {
  local body
  body=$(</dev/stdin)
  printf '#!/bin/bash\n%s\n' "$body" >"$m/bin/$1"
  chmod 755 "$m/bin/$1"
}

# A bare machine $m: nothing installed, no foreign architecture, binfmt_misc not mounted, no qemu of
# the project's, apt sources as Debian 12 installs them, and root at the keyboard. Its files: uid,
# installed ("package version" lines), changes (what the stubs were asked to change), private-apt
# (what apt was asked with a configuration of its own), debian-sites (the sites whose
# bookworm-backports passes Debian's keyring), sudo-calls.
machine() {
  m=$work/$1
  mkdir -p "$m/bin" "$m/tree" "$m/home" "$m/etc/apt/sources.list.d" "$m/etc/apt/apt.conf.d" "$m/apt-lists" "$m/binfmt"
  cp -r "$src/scripts" "$src/CMakePresets.json" "$m/tree/"
  touch "$m/installed" "$m/changes" "$m/private-apt" "$m/dpkg-status" "$m/binfmt/register" "$m/sudo-calls"
  echo 0 >"$m/uid"
  echo http://debian.example/debian >"$m/debian-sites"
  printf 'Dir::Etc "%s/etc/apt";\nDir::State::status "%s/dpkg-status";\nDir::State::lists "%s/apt-lists";\n%s\n' \
    "$m" "$m" "$m" 'Dir::Cache::pkgcache ""; Dir::Cache::srcpkgcache "";' >"$m/apt.conf"
  sources 'Types: deb
URIs: http://debian.example/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://security.debian.example/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg'
  stub id <<<"[[ \$1 == -u ]] && cat '$m/uid'"
  stub dpkg-query <<EOF
[[ \$1 == -W ]] || exit 2
format=\${2#-f=}
read -r _ version selection < <(grep "^\$3 " "$m/installed") || exit 1
format=\${format//'\${Status}'/\${selection:-install} ok installed}
printf "\${format//'\${Version}'/\$version}"
EOF
  stub dpkg <<EOF
case \$1 in
  --print-foreign-architectures) cat "$m/foreign-architectures" 2>/dev/null ;;
  *) echo "dpkg \$*" >>"$m/changes" ;;
esac
EOF
  stub qemu-i386 <<EOF
[[ -f "$m/qemu-version" ]] || exit 127
echo "qemu-i386 version \$(cat "$m/qemu-version")"
EOF
  stub mountpoint <<<'exit 1'
  stub mount <<EOF
echo "mount \$*" >>"$m/changes"
echo "mount: permission denied" >&2
exit 32
EOF
  # apt with a configuration of its own (the private download): its update takes what the sites of
  # debian-sites give, as Debian's keyring would; its download gives the fake package where one did.
  # During the download another run puts its qemu (other-qemu/) where race-qemu says, or registers
# the entry race-entry; where interrupt is, Ctrl-C is pressed.
  # The machine's own apt: an update finds the lock held as many times as apt-lock says, then
  # whatever it is asked is recorded; where install-clears is, an install takes every entry of
  # binfmt_misc away, as systemd's binfmt service, restarted by its trigger, does.
  stub apt-get <<EOF
[[ \$1 == indextargets ]] && exec "$(command -v apt-get)" "\$@"
if [[ \$* == *Dir::Etc::SourceList=* ]]; then
  echo "apt-get \$*" >>"$m/private-apt"
  for arg; do
    case \$arg in
      Dir::Etc::SourceList=*) list=\${arg#*=} ;;
      Dir::State::Lists=*) lists=\${arg#*=} ;;
    esac
  done
  case " \$* " in
    *" update "*)
      cat "\$list" >>"$m/private-sources"
      status=0
      while read -r _ _ site _; do
        if grep -qxF "\$site" "$m/debian-sites"; then
          echo "\$site" >>"\$lists/served"
        else
          echo "E: The repository '\$site bookworm-backports InRelease' is not signed."
          status=100
        fi
      done <"\$list"
      exit \$status
      ;;
    *" download "*)
      [[ -s \$lists/served ]] || { echo "E: Can't find a source to download version of 'qemu-user'"; exit 100; }
      cp "\$(cat "$m/deb")" .
      if [[ -f "$m/race-qemu" ]]; then
        other=\$(cat "$m/race-qemu")
        mkdir -p "\$other"
        cp -P "$m/other-qemu/"* "\$other/"
      fi
      [[ ! -f "$m/race-entry" ]] || cp "$m/race-entry" "$m/binfmt/qemu-i386"
      [[ ! -f "$m/interrupt" ]] || kill -INT 0
      ;;
  esac
  exit 0
fi
if [[ \$* == *update* && \$(cat "$m/apt-lock" 2>/dev/null || echo 0) -gt 0 ]]; then
  echo \$((\$(cat "$m/apt-lock") - 1)) >"$m/apt-lock"
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)"
  exit 100
fi
echo "apt-get \$*" >>"$m/changes"
if [[ " \$* " == *" install "* && -f "$m/install-clears" ]]; then
  find "$m/binfmt" -mindepth 1 ! -name register ! -name status -delete
fi
EOF
  # The kernel behind binfmt_misc: a line written to register becomes an entry, unless one of its name
  # is there; -1 written to an entry removes it; where binfmt-read-only is, no file of binfmt_misc
  # opens for writing.
  stub tee <<EOF
[[ \$1 == -a ]] && append=1 && shift
[[ \$1 == "$m/binfmt/"* ]] || exec "$work/tools/tee" \${append:+-a} "\$@"
[[ ! -f "$m/binfmt-read-only" ]] || { echo "tee: \$1: Read-only file system" >&2; exit 1; }
input=\$(cat)
[[ -n \$input ]] || exit 0
if [[ \$1 == "$m/binfmt/register" ]]; then
  IFS=: read -r _ name _ _ _ _ interpreter flags <<<"\$input"
  [[ ! -e "$m/binfmt/\$name" ]] || { echo "tee: \$1: File exists" >&2; exit 1; }
  printf '%s\n' "\$input" >"\$1" || exit 1
  printf 'enabled\ninterpreter %s\nflags: %s\noffset 0\n' "\$interpreter" "\$flags" >"$m/binfmt/\$name"
elif [[ \$input == -1 ]]; then
  rm "\$1"
fi
EOF
  echo "$work/qemu-user_10.0.2_amd64.deb" >"$m/deb"
}
sources() { # the machine's apt sources, in the deb822 form
  rm -f "$m/etc/apt/sources.list" "$m/etc/apt/sources.list.d/"*
  printf '%s\n' "$1" >"$m/etc/apt/sources.list.d/debian.sources"
}
# The scripts run as a user (uid 1000), with sudo that runs anything, or that asks for a password.
as_user() { echo 1000 >"$m/uid"; }
sudo_runs() {
  stub sudo <<EOF
echo "sudo \$*" >>"$m/sudo-calls"
[[ \$1 == -n ]] && shift
exec "\$@"
EOF
}
sudo_asks() {
  stub sudo <<EOF
echo "sudo \$*" >>"$m/sudo-calls"
echo "sudo: a password is required" >&2
exit 1
EOF
}
# binfmt_misc mounted, with a qemu-i386 entry (state, interpreter, flags) unless $1 is none. Its
# writes fail, for anybody, where it is "read-only" (the files' own writes refused, as a read-only
# mount does) or "refused" (register on a full device, as the kernel refusing the line).
binfmt_entry() {
  stub mountpoint <<<"[[ \$2 == '$m/binfmt' ]]"
  [[ $1 == none ]] || printf '%s\ninterpreter %s\nflags: %s\noffset 0\n' "$1" "$2" "$3" >"$m/binfmt/qemu-i386"
}
binfmt_kind() {
  case $1 in
    writable) ;;
    read-only) touch "$m/binfmt-read-only" ;;
    refused) ln -sf /dev/full "$m/binfmt/register" ;;
  esac
}
# What win32 needs is installed already.
win32_installed() {
  echo i386 >"$m/foreign-architectures"
  printf '%s 1\n' cmake ninja-build g++-mingw-w64-i686 binutils-mingw-w64-i686 googletest wine wine64 wine32:i386 >"$m/installed"
}

# Runs a script of the machine's tree with the probe's answer $1 (empty: the probe runs), its output
# (both streams) in $m/out, its exit status in $m/status. For one run: extra_env (more variables),
# launcher (the command that starts it), no_home (HOME unset).
on_machine() {
  local probe=$1 script=$2
  shift 2
  local status=0 home=(HOME="$m/home")
  [[ -z $no_home ]] || home=()
  "${launcher[@]}" env -i PATH="$m/bin:$work/tools" "${home[@]}" APT_CONFIG="$m/apt.conf" VYR_KERNEL_RUNS_I386="$probe" \
    VYR_BINFMT_MISC="$m/binfmt" "${extra_env[@]}" "$m/tree/scripts/$script" "$@" </dev/null >"$m/out" 2>&1 || status=$?
  echo "$status" >"$m/status"
}
extra_env=() launcher=() no_home=""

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
expect_file() { # $1: file, $2: its expected content, $3: case
  [[ $(cat "$1" 2>/dev/null) == "$2" ]] || fail "$3: ${1#"$m"/} holds '$(cat "$1" 2>/dev/null)', not '$2'"
}
# The project's qemu, where the scripts put it, and nothing else of theirs left in its folder.
qemu=/home/.cache/vyr-blocks/qemu-i386
our_line=$(sed 's|/usr/libexec/qemu-binfmt/i386-binfmt-P|@/home/.cache/vyr-blocks/qemu-i386/i386-binfmt-P|' <<<"$debian_line")
expect_own_qemu() { # $1: the folder that holds it, $2: case
  [[ $("$1/qemu-i386/i386-binfmt-P" --version 2>/dev/null) == "qemu-i386 version 10.0.2 (fake)" ]] ||
    fail "$2: no qemu-i386 behind $1/qemu-i386/i386-binfmt-P"
  ! ls -d "$1"/.qemu-i386.* >/dev/null 2>&1 || fail "$2: a work folder is left: $(ls -d "$1"/.qemu-i386.*)"
}
expect_entry() { # $1: the interpreter, $2: case
  expect_file "$m/binfmt/qemu-i386" "enabled"$'\n'"interpreter $1"$'\n'"flags: OPF"$'\n'"offset 0" "$2"
}
expect_no_download() {
  expect_file "$m/private-apt" "" "$1"
  [[ ! -e $m$qemu ]] || fail "$1: $m$qemu is there"
}

# The plans on a bare machine, by targets and the probe's answer.
plan_bare() {
  local targets=$1 probe=$2 expected=$3 name="plan for '$1', kernel runs i386: $2"
  machine "plan-${targets// /-}-$probe"
  expected=${expected//@/$m}
  # shellcheck disable=SC2086
  on_machine "$probe" run-tests.sh --dry-run $targets
  expect_status 0 "$name"
  [[ $(cat "$m/out") == "$expected" ]] || fail "$name:"$'\n'"$(diff <(echo "$expected") "$m/out")"
  expect_unchanged "$name"
  expect_file "$m/sudo-calls" "" "$name"
}
install='packages: would install cmake ninja-build'
plan_bare native no "$install g++ googletest"
plan_bare tsan no "$install g++ googletest"
plan_bare fuzz no "$install clang libclang-rt-14-dev"
plan_bare bench no "$install g++ libbenchmark-dev"
plan_bare i386 no "$install g++ g++-multilib googletest qemu-user"
plan_bare win64 no "$install g++-mingw-w64-x86-64 googletest wine wine64"
yes_path="emulators: the kernel runs 32-bit x86 code (VYR_KERNEL_RUNS_I386=yes): Debian's own wine32, nothing in binfmt_misc
emulators: would add the i386 architecture"
no_path="emulators: the kernel runs no 32-bit x86 code (VYR_KERNEL_RUNS_I386=no): wine32 under a qemu-i386 in binfmt_misc
emulators: would mount binfmt_misc on @/binfmt
emulators: binfmt_misc has no qemu-i386 entry
emulators: would download qemu-user of bookworm-backports and unpack its qemu-i386 into @$qemu, with apt's own configuration and sources untouched
emulators: would add the i386 architecture"
register="emulators: would register @$qemu/i386-binfmt-P for i386 programs in binfmt_misc"
win32="$install g++-mingw-w64-i686 binutils-mingw-w64-i686 googletest wine wine64 wine32:i386"
plan_bare win32 yes "$yes_path
$win32"
plan_bare win32 no "$no_path
$win32
$register"
all="native i386 win64 win32 tsan fuzz bench"
everything="$install g++ googletest g++-multilib g++-mingw-w64-x86-64 wine wine64 g++-mingw-w64-i686 binutils-mingw-w64-i686 wine32:i386 clang libclang-rt-14-dev libbenchmark-dev qemu-user"
plan_bare "$all" yes "$yes_path
$everything"
plan_bare "$all" no "$no_path
$everything
$register"

# The release needs no wine; installs come without recommendations and wait for dpkg's lock, and an
# update that finds apt's lock held waits for it.
machine install
echo 2 >"$m/apt-lock"
on_machine no set-up.sh release
expect_status 0 "install"
expect_out "packages: waiting for apt's lock (Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get))" "install"
expect_file "$m/changes" "apt-get update -q
apt-get install -y -q -o Dpkg::Use-Pty=0 -o DPkg::Lock::Timeout=600 --no-install-recommends cmake ninja-build g++-mingw-w64-i686 binutils-mingw-w64-i686 googletest" "install"

# A machine that is not Debian: one line, nothing else.
machine not-debian
rm "$m/bin/dpkg" "$m/bin/dpkg-query" "$m/bin/apt-get"
on_machine no run-tests.sh --dry-run native
expect_status 1 "not Debian"
expect_file "$m/out" "set-up: there is no dpkg here: the scripts need Debian 12" "not Debian"

# The kernel probe needs no compiler: on a machine with none it answers, whatever this kernel is.
# Where it cannot be written or run, the run stops with what failed.
machine probe
on_machine "" run-tests.sh --dry-run win32
expect_status 0 "probe"
grep -qE '^emulators: the kernel runs (no )?32-bit x86 code \(probed with int \$0x80\)' "$m/out" ||
  fail "probe: no answer in"$'\n'"$(cat "$m/out")"
probe_stops() { # $1: case, $2: what spoils the probe, $3: the message
  machine "probe-$1"
  eval "$2"
  on_machine "" set-up.sh --dry-run win32
  expect_status 1 "probe $1"
  expect_out "$3; set VYR_KERNEL_RUNS_I386=yes or no to answer for the kernel" "probe $1"
  expect_no_out "the kernel runs" "probe $1"
}
probe_stops unwritable 'touch "$m/tree/build"' "the kernel probe cannot be written in $work/probe-unwritable/tree/build/probe"
probe_stops not-executable 'stub chmod <<<:' "the kernel probe cannot be run in $work/probe-not-executable/tree/build/probe (status 126: a noexec mount?)"

# binfmt_misc as it is found, by who runs the scripts and the kind of binfmt_misc: an enabled entry
# with the F flag for a qemu-i386 of 8.1 or later, or for one that cannot be run from here, serves
# and is kept; any other entry is replaced where binfmt_misc takes writes; where it takes none, the
# run stops, with the path that refused.
binfmt() {
  local name=$1 state=$2 interpreter=$3 flags=$4 kind=$5 who=$6 verdict=$7
  machine "binfmt-$name"
  win32_installed
  case $interpreter in
    new | old)
      fake_qemu "$m/host/qemu-$interpreter/i386-binfmt-P" "$([[ $interpreter == new ]] && echo 10.1.0 || echo 7.2.0)"
      interpreter=$m/host/qemu-$interpreter/i386-binfmt-P
      ;;
  esac
  binfmt_entry "$state" "$interpreter" "$flags"
  binfmt_kind "$kind"
  case $who in
    user) as_user ;;
    sudo) as_user && sudo_runs ;;
    password) as_user && sudo_asks ;;
  esac
  on_machine no set-up.sh win32
  expect_unchanged "binfmt $name"
  case $verdict in
    kept)
      expect_status 0 "binfmt $name"
      expect_out "emulators: binfmt_misc's qemu-i386 entry serves: $interpreter" "binfmt $name"
      expect_no_download "binfmt $name"
      expect_file "$m/binfmt/register" "" "binfmt $name"
      expect_file "$m/sudo-calls" "" "binfmt $name"
      ;;
    replaced | registered)
      expect_status 0 "binfmt $name"
      expect_own_qemu "$m/home/.cache/vyr-blocks" "binfmt $name"
      expect_file "$m/binfmt/register" "${our_line//@/$m}" "binfmt $name"
      expect_entry "$m$qemu/i386-binfmt-P" "binfmt $name"
      ;;
    *)
      expect_status 1 "binfmt $name"
      expect_out "$verdict" "binfmt $name"
      [[ $kind != read-only ]] || expect_no_download "binfmt $name"
      ;;
  esac
}
cannot_remove="binfmt_misc's qemu-i386 entry cannot be removed at"
cannot_register="binfmt_misc cannot be written at"
unreachable=/usr/libexec/qemu-binfmt.example/i386-binfmt-P
binfmt new-root enabled new OPF writable root kept
binfmt new-sudo enabled new POF read-only sudo kept
binfmt new-user enabled new OCF read-only user kept
binfmt unreachable enabled "$unreachable" OCF read-only user kept
binfmt none none - - writable root registered
binfmt none-sudo none - - writable sudo registered
binfmt old enabled old OPF writable root replaced
binfmt disabled disabled new OPF writable root replaced
binfmt without-f enabled new OP writable sudo replaced
binfmt old-read-only enabled old OCF read-only root "$cannot_remove $work/binfmt-old-read-only/binfmt/qemu-i386"
expect_out "the qemu-i386 entry of binfmt_misc is for $m/host/qemu-old/i386-binfmt-P, qemu-i386 7.2, older than 8.1; $cannot_remove" "binfmt old-read-only"
binfmt none-read-only none - - read-only root "$cannot_register $work/binfmt-none-read-only/binfmt/register"
binfmt refused none - - refused root "$cannot_register $work/binfmt-refused/binfmt/register"
binfmt unreachable-without-f enabled "$unreachable" OC read-only root "$cannot_remove"
binfmt none-user none - - writable user "root is needed to register a qemu-i386 of the project's own in binfmt_misc, and there is no sudo"
expect_no_download "binfmt none-user"
binfmt none-password none - - writable password "root is needed to register a qemu-i386 of the project's own in binfmt_misc, and sudo asks for a password that no terminal here can give: run 'sudo -v' first, or run this as root"
expect_no_download "binfmt none-password"
# A dry run never asks sudo.
: >"$m/sudo-calls"
on_machine no set-up.sh --dry-run win32
expect_status 0 "binfmt none-password, dry run"
expect_file "$m/sudo-calls" "" "binfmt none-password, dry run"

# Another run registers a serving entry meanwhile: during the download, or as this run's registration
# reaches the kernel, which then refuses it.
serving="enabled
interpreter $unreachable
flags: OCF"
machine race-download
win32_installed
binfmt_entry none
printf '%s\n' "$serving" >"$m/race-entry"
on_machine no set-up.sh win32
expect_status 0 "race during the download"
expect_out "emulators: binfmt_misc's qemu-i386 entry serves, registered meanwhile: $unreachable" "race during the download"
expect_file "$m/binfmt/register" "" "race during the download"
expect_file "$m/binfmt/qemu-i386" "$serving" "race during the download"
machine race-register
win32_installed
binfmt_entry none
stub tee <<EOF
[[ \$1 == "$m/binfmt/register" ]] || exec "$work/tools/tee" "\$@"
printf '%s\n' "$serving" >"$m/binfmt/qemu-i386"
echo "tee: \$1: File exists" >&2
exit 1
EOF
on_machine no set-up.sh win32
expect_status 0 "race at the registration"
expect_out "emulators: binfmt_misc's qemu-i386 entry serves, registered meanwhile: $unreachable" "race at the registration"

# A container whose binfmt_misc is not there: a stop with advice, nothing downloaded or installed;
# the advice followed (the host's entry visible, read-only), a user without sudo goes on.
machine container
win32_installed
on_machine no set-up.sh win32
expect_status 1 "container"
expect_out "emulators: binfmt_misc is not mounted on $m/binfmt and cannot be mounted there. 32-bit wine here needs" "container"
expect_out "register it so on the host and make the host's binfmt_misc visible here at $m/binfmt (read-only serves)" "container"
expect_no_download "container"
expect_file "$m/changes" "mount -t binfmt_misc binfmt_misc $m/binfmt" "container"
: >"$m/changes"
binfmt_entry enabled "$unreachable" OCF
binfmt_kind read-only
as_user
on_machine no set-up.sh win32
expect_status 0 "container, advice followed"
expect_out "serves: $unreachable (flags OCF), which cannot be run from here" "container, advice followed"
expect_no_download "container, advice followed"
expect_unchanged "container, advice followed"

# The private download: one sources list with every site of the machine's apt, whatever its suites,
# one update (the sites that fail Debian's keyring passed over) and one download; apt reads and
# writes only folders of its own; the qemu goes in by itself into a folder that may hold the user's
# files.
download() { # $1: case, $2: the machine's sources (one-line form), $3: the sites that pass, $4: the site expected to serve or none
  machine "download-$1"
  printf '%s\n' "$2" >"$m/etc/apt/sources.list"
  rm "$m/etc/apt/sources.list.d/debian.sources"
  printf '%s\n' "$3" >"$m/debian-sites"
  win32_installed
  binfmt_entry none
  mkdir -p "$m/qemu-home"
  echo mine >"$m/qemu-home/notes.txt"
  extra_env=(VYR_QEMU_DIR="$m/qemu-home")
  on_machine no set-up.sh win32
  extra_env=()
  expect_unchanged "download $1"
  expect_file "$m/qemu-home/notes.txt" mine "download $1"
  [[ $(grep -c ' update$' "$m/private-apt") == 1 ]] || fail "download $1: not one update:"$'\n'"$(cat "$m/private-apt")"
  local option
  for option in Dir::Etc::SourceList Dir::Etc::SourceParts Dir::State::Lists Dir::Cache Dir::State::status; do
    grep -v -- "-o $option=$m/qemu-home/\.qemu-i386\.[^ /]*/" "$m/private-apt" | grep -q . &&
      fail "download $1: apt without its own $option:"$'\n'"$(cat "$m/private-apt")"
  done
  if [[ $4 == none ]]; then
    expect_status 1 "download $1"
    expect_out "no site of apt's sources gave qemu-user of bookworm-backports signed by Debian's archive keyring. Sites tried:" "download $1"
    expect_out "Add a Debian mirror to apt's sources" "download $1"
    [[ $(ls -A "$m/qemu-home") == notes.txt ]] || fail "download $1: left in the qemu folder: $(ls -A "$m/qemu-home")"
  else
    expect_status 0 "download $1"
    [[ $(grep -c ' download ' "$m/private-apt") == 1 ]] || fail "download $1: not one download:"$'\n'"$(cat "$m/private-apt")"
    expect_own_qemu "$m/qemu-home" "download $1"
    expect_file "$m/binfmt/register" "$(sed "s|@$qemu|$m/qemu-home/qemu-i386|" <<<"$our_line")" "download $1"
  fi
}
download stable 'deb http://mirror.example/debian stable main' http://mirror.example/debian http://mirror.example/debian
download third-party $'deb http://apt.example/debian bookworm main\ndeb https://mirror.example/debian bookworm main' \
  https://mirror.example/debian https://mirror.example/debian
for site in http://apt.example/debian https://mirror.example/debian; do
  grep -qx "deb \[signed-by=/usr/share/keyrings/debian-archive-keyring.gpg\] $site bookworm-backports main" "$m/private-sources" ||
    fail "download third-party: $site not in the private sources:"$'\n'"$(cat "$m/private-sources")"
done
download nothing-signed $'deb http://apt.example/debian nodistro main\ndeb http://other.example/debian bookworm main' \
  http://nowhere.example none
expect_out "  http://apt.example/debian" "download nothing-signed"
expect_out "  http://other.example/debian" "download nothing-signed"
expect_out "E: The repository 'http://other.example/debian bookworm-backports InRelease' is not signed." "download nothing-signed"

# A Debian line without the F flag gets it.
machine line-without-f
win32_installed
binfmt_entry none
echo "$work/op/qemu-user_10.0.2_amd64.deb" >"$m/deb"
on_machine no set-up.sh win32
expect_status 0 "line without F"
expect_file "$m/binfmt/register" "${our_line//@/$m}" "line without F"

# Another run puts the qemu folder in place during this run's download: this run's goes.
machine race-qemu
win32_installed
binfmt_entry none
echo "$m/home/.cache/vyr-blocks/qemu-i386" >"$m/race-qemu"
mkdir "$m/other-qemu"
fake_qemu "$m/other-qemu/qemu-i386" 10.1.0
ln -s qemu-i386 "$m/other-qemu/i386-binfmt-P"
printf '%s\n' "$debian_line" >"$m/other-qemu/qemu-i386.conf"
on_machine no set-up.sh win32
expect_status 0 "qemu race"
expect_out "qemu-i386 10.1 put in $m$qemu meanwhile by another run" "qemu race"
[[ $("$m$qemu/qemu-i386" --version) == *10.1.0* ]] || fail "qemu race: the other run's qemu was replaced"
[[ $(ls -A "$m/home/.cache/vyr-blocks") == qemu-i386 ]] || fail "qemu race: left: $(ls -A "$m/home/.cache/vyr-blocks")"

# Ctrl-C during the download (its own session, so that only the script gets it) leaves no work folder.
machine interrupted
win32_installed
binfmt_entry none
touch "$m/interrupt"
launcher=(setsid --wait)
on_machine no set-up.sh win32
launcher=()
[[ $(cat "$m/status") != 0 ]] || fail "interrupted: exit status 0"
grep -q 'download qemu-user' "$m/private-apt" || fail "interrupted: no download started"$'\n'"$(cat "$m/out")"
[[ -z $(ls -A "$m/home/.cache/vyr-blocks" 2>/dev/null) ]] || fail "interrupted: left: $(ls -A "$m/home/.cache/vyr-blocks")"

# The project's qemu, once there, serves again without apt; a folder there that holds no serving qemu
# is not the scripts' to delete.
for version in 10.0.2 7.2.0; do
  machine "own-qemu-$version"
  win32_installed
  binfmt_entry none
  fake_qemu "$m$qemu/qemu-i386" "$version"
  ln -s qemu-i386 "$m$qemu/i386-binfmt-P"
  printf '%s\n' "$debian_line" >"$m$qemu/qemu-i386.conf"
  on_machine no set-up.sh win32
  expect_file "$m/private-apt" "" "own qemu $version"
  if [[ $version == 10.0.2 ]]; then
    expect_status 0 "own qemu $version"
    expect_out "qemu-i386 10.0 of the project's own, in $m$qemu" "own qemu $version"
    expect_file "$m/binfmt/register" "${our_line//@/$m}" "own qemu $version"
  else
    expect_status 1 "own qemu $version"
    expect_out "$m$qemu holds no qemu-i386 8.1 or later: remove it, or set VYR_QEMU_DIR to another folder" "own qemu $version"
    [[ $("$m$qemu/qemu-i386" --version) == *7.2.0* ]] || fail "own qemu $version: the folder was changed"
  fi
done

# A folder that holds a qemu-i386 of 8.1 or later alone, as the stop's advice asks, serves: registered
# itself, with Debian's line.
machine own-qemu-alone
win32_installed
binfmt_entry none
fake_qemu "$m$qemu/qemu-i386" 10.1.0
on_machine no set-up.sh win32
expect_status 0 "own qemu alone"
expect_file "$m/private-apt" "" "own qemu alone"
expect_file "$m/binfmt/register" "$(sed "s|@$qemu/i386-binfmt-P|$m$qemu/qemu-i386|" <<<"$our_line")" "own qemu alone"
expect_entry "$m$qemu/qemu-i386" "own qemu alone"

# A package install that takes every entry of binfmt_misc away (systemd's trigger does) comes before
# the registration: the entry serves at the end, whether there was none before or one that served.
for before in none serving; do
  machine "install-clears-$before"
  binfmt_entry none
  if [[ $before == serving ]]; then
    fake_qemu "$m/host/qemu-new/i386-binfmt-P" 10.1.0
    binfmt_entry enabled "$m/host/qemu-new/i386-binfmt-P" OPF
  fi
  touch "$m/install-clears"
  on_machine no set-up.sh win32
  expect_status 0 "install clears binfmt_misc, $before before"
  grep -q '^apt-get install' "$m/changes" || fail "install clears binfmt_misc, $before before: no install"
  expect_entry "$m$qemu/i386-binfmt-P" "install clears binfmt_misc, $before before"
done
expect_out "emulators: after the package install, binfmt_misc has no qemu-i386 entry" "install clears binfmt_misc, serving before"

# A held package is installed: nothing to install, and no root needed.
machine held
as_user
printf '%s 1 hold\n' cmake ninja-build g++-mingw-w64-i686 binutils-mingw-w64-i686 googletest >"$m/installed"
on_machine no set-up.sh release
expect_status 0 "held"
expect_out "packages: all 5 installed" "held"
expect_unchanged "held"

# Where core dumps are on, a probe that dies of SIGSEGV (a kernel without 32-bit calls) answers no,
# dumps no core into the working folder, where the user's core stays, and leaves no file of its own.
machine probe-core
stub chmod <<EOF
"$work/tools/chmod" "\$@"
printf '#!/bin/bash\nkill -SEGV \$\$\n' >"\${@: -1}"
EOF
mkdir "$m/cwd"
echo mine >"$m/cwd/core"
(cd "$m/cwd" && ulimit -S -c "$(ulimit -H -c)" && on_machine "" set-up.sh --dry-run win32)
expect_out "emulators: the kernel runs no 32-bit x86 code (probed with int \$0x80)" "probe core"
[[ $(ls -A "$m/cwd") == core ]] || fail "probe core: in the working folder: $(ls -A "$m/cwd")"
expect_file "$m/cwd/core" mine "probe core"
[[ -z $(ls -A "$m/tree/build/probe") ]] || fail "probe core: left: $(ls -A "$m/tree/build/probe")"

# cmake, ctest and wineboot as the scripts call them, in the environment they set: the configure of
# build/release reads the modules of $m/modules and its build gives each a DLL; a build of a preset
# takes every entry of binfmt_misc away where build-clears is; ctest passes and says in entry-at-test
# whether binfmt_misc had the qemu-i386 entry.
build_tools() {
  stub env <<EOF
[[ \$1 != -i ]] || shift 2 # the clean environment of build-modules.sh, with the machine's PATH
exec "$work/tools/env" "\$@"
EOF
  stub cmake <<EOF
case \$* in
  *" --fresh") mkdir -p build/release && echo "VYR_MODULE_NAMES:INTERNAL=\$(cat "$m/modules")" >build/release/CMakeCache.txt ;;
  "--preset "*) mkdir -p "build/\$2" ;;
  "--build build/release "*)
    mkdir -p build/release/bin
    for name in \$(tr ';' ' ' <"$m/modules"); do echo "\$name" >"build/release/bin/\$name.dll"; done
    ;;
  "--build --preset "*) [[ ! -f "$m/build-clears" ]] || find "$m/binfmt" -mindepth 1 ! -name register ! -name status -delete ;;
esac
EOF
  stub ctest <<EOF
if [[ -f "$m/binfmt/qemu-i386" ]]; then echo yes; else echo no; fi >"$m/entry-at-test"
echo "100% tests passed, 0 tests failed out of 1"
EOF
  stub wineboot <<<'exit 0'
}

# The entry taken away during the build (a package install on the machine meanwhile) is registered
# again before the win32 tests start.
machine build-clears
win32_installed
binfmt_entry none
build_tools
touch "$m/build-clears"
on_machine no run-tests.sh win32
expect_status 0 "entry gone during the build"
expect_file "$m/entry-at-test" yes "entry gone during the build"

# build-modules.sh: each module's DLL in dist/win32; of what else is there, a DLL that it put there
# for a module the list no longer has goes, named; the user's files, a DLL of theirs among them, stay.
machine modules
printf '%s 1\n' cmake ninja-build g++-mingw-w64-i686 binutils-mingw-w64-i686 googletest >"$m/installed"
build_tools
dist=$m/tree/dist/win32
mkdir -p "$dist"
for file in notes.txt signature.asc theirs.dll; do echo mine >"$dist/$file"; done
echo 'agent_split;project_sort' >"$m/modules"
on_machine no build-modules.sh
expect_status 0 "modules"
echo 'agent_split;payoff' >"$m/modules"
on_machine no build-modules.sh
expect_status 0 "modules, one left the list"
expect_out "build-modules: removed dist/win32/project_sort.dll, whose module the list no longer has" "modules, one left the list"
[[ $(ls "$dist" | tr '\n' ' ') == "agent_split.dll notes.txt payoff.dll signature.asc theirs.dll " ]] ||
  fail "modules, one left the list: dist/win32 holds $(ls "$dist" | tr '\n' ' ')"
for file in notes.txt signature.asc theirs.dll; do expect_file "$dist/$file" mine "modules, one left the list"; done

# Debian's own qemu-i386 of any version serves the i386 tests, and is not what wine runs under.
machine qemu-7
echo 'qemu-user 1:7.2+dfsg-7' >"$m/installed"
echo 7.2.0 >"$m/qemu-version"
on_machine no set-up.sh --dry-run i386 win32
expect_out "emulators: qemu-i386 7.2 for the i386 tests" "qemu 7.2"
expect_out "would download qemu-user of bookworm-backports" "qemu 7.2"
expect_no_out "install.*qemu-user" "qemu 7.2"

# Targets are checked against the presets before anything is installed.
for targets in nosuchtarget "native win" "native,i386" release; do
  machine "bad-target-${targets//[ ,]/-}"
  # shellcheck disable=SC2086
  on_machine no run-tests.sh $targets
  expect_status 1 "targets '$targets'"
  expect_out "the targets are: native i386 win64 win32 tsan fuzz bench" "targets '$targets'"
  expect_no_out "packages|emulators" "targets '$targets'"
  expect_unchanged "targets '$targets'"
done

# A user without sudo: a message before any change. Nothing to do: no error, and no HOME needed but
# where the project's qemu goes.
machine no-root
as_user
on_machine no run-tests.sh native
expect_status 1 "no root"
expect_out "packages: root is needed to install cmake ninja-build g++ googletest, and there is no sudo: run this as root, or install sudo" "no root"
expect_unchanged "no root"
printf '%s 1\n' cmake ninja-build g++-mingw-w64-x86-64 googletest wine wine64 >"$m/installed"
no_home=1
on_machine no run-tests.sh --dry-run win64
expect_status 0 "no HOME, win64"
binfmt_entry none
on_machine no set-up.sh --dry-run win32
no_home=""
expect_status 1 "no HOME, win32"
expect_out "set HOME or VYR_QEMU_DIR for the project's qemu-i386" "no HOME, win32"

if ((failures > 0)); then
  echo "set-up: $failures failed"
  exit 1
fi
echo "set-up: all passed"
