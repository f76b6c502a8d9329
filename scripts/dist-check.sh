#!/bin/bash
# Checks the release built by scripts/dist.sh, as an operator would meet it:
#  - SHA256SUMS matches, each tarball holds the expected files, owned by 0/0;
#  - the Ansible role's tarball is listed in SHA256SUMS and holds the
#    repository's ansible/ folder; its module compiles and the example
#    playbook passes ansible-playbook's syntax check (when ansible is there);
#  - each binary is statically linked, with no program interpreter, and stripped;
#  - each binary runs in an otherwise empty root (itself, bash, bash's
#    libraries, /dev/null, an os-release file and a small packages root) and passes the
#    same end-to-end cases with exact stdout, stderr and exit status: help
#    texts, a parser error, detect, --os listing, a dry run, a real install
#    whose script effects are checked, and a failing install.
# The amd64 root uses the host's bash. The arm64 root uses Debian's arm64
# bash under qemu-aarch64 through binfmt_misc (registered here when missing);
# when binfmt_misc cannot be used, tolvik runs under qemu-aarch64 directly and
# its children use the host's amd64 bash instead.
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
out=${DIST_DIR:-$src/dist}
cache=${TOLVIK_DIST_CACHE:-/var/cache/tolvik-dist}
here=$src/scripts/dist-check
version=$(sh "$src/scripts/version.sh")
work=$(mktemp -d /tmp/tolvik-dist-check.XXXXXX)
# shellcheck source=scripts/binfmt.sh
source "$src/scripts/binfmt.sh"
# shellcheck source=scripts/checks.sh
source "$src/scripts/checks.sh"

cleanup() {
  binfmt_restore
  rm -rf "$work"
}
trap cleanup EXIT

# --- The tarballs -------------------------------------------------------------

check_sums() {
  if (cd "$out" && sha256sum --check --quiet SHA256SUMS); then
    pass "SHA256SUMS"
  else
    fail "SHA256SUMS does not match the tarballs"
  fi
}

# check_owners TARBALL WHAT: every entry of the tarball is owned by 0/0.
check_owners() {
  if tar -tvzf "$1" --numeric-owner | awk '$2 != "0/0" { bad = 1 } END { exit bad }'; then
    pass "$2 tarball entries owned by 0/0"
  else
    fail "$2 tarball has entries not owned by 0/0"
  fi
}

# check_contents ARCH: the files and owners of the tarball; unpacks it and
# compares the shipped examples with the source tree's.
check_contents() {
  local name=tolvik-$version-linux-$1
  local tarball=$out/$name.tar.gz want got
  want=$(printf "$name/%s\n" tolvik README.md README.zh-CN.md tolvik.1 tolvik.zh_CN.1 completions completions/_tolvik \
    completions/tolvik.bash completions/tolvik.fish examples examples/packages | sort)
  got=$(tar -tzf "$tarball" | sed 's|/$||' |
    awk -F/ 'NF == 2 || (NF == 3 && ($2 == "completions" || $2 == "examples"))' | sort)
  if [ "$got" = "$want" ]; then pass "$1 tarball lists its files"; else
    fail "$1 tarball files:"$'\n'"$got"$'\n'"want:"$'\n'"$want"
  fi
  check_owners "$tarball" "$1"
  mkdir -p "$work/$1"
  tar -xzf "$tarball" -C "$work/$1"
  ln -s "$name/tolvik" "$work/$1/tolvik"
  if diff -r -x '*.deb' "$src/examples/packages" "$work/$1/$name/examples/packages" >/dev/null &&
    ls "$work/$1/$name"/examples/packages/*/offline-hello/offline-hello_*_"$1".deb >/dev/null 2>&1; then
    pass "$1 tarball ships examples/packages with the example .deb built"
  else
    fail "$1 tarball examples/packages differ from the source tree's"
  fi
}

# check_role: the role's tarball, as an air-gapped controller receives it.
check_role() {
  local name=tolvik-$version-ansible
  local tarball=$out/$name.tar.gz
  if grep -q "  $name.tar.gz\$" "$out/SHA256SUMS"; then pass "SHA256SUMS lists the role"; else
    fail "SHA256SUMS does not list $name.tar.gz"
  fi
  check_owners "$tarball" role
  mkdir -p "$work/role"
  tar -xzf "$tarball" -C "$work/role"
  local role=$work/role/$name
  if diff -r -x __pycache__ "$src/ansible" "$role" >/dev/null; then pass "role tarball holds ansible/"; else
    fail "role tarball differs from the source tree's ansible/"
  fi
  local module
  for module in "$role"/roles/tolvik/library/*.py "$role"/roles/tolvik/files/*.py; do
    if python3 -c 'import ast, sys; ast.parse(open(sys.argv[1]).read(), feature_version=(3, 5))' "$module"; then
      pass "role module $(basename "$module") parses as Python 3.5"
    else
      fail "role module $(basename "$module") does not parse as Python 3.5"
    fi
  done
  if command -v ansible-playbook >/dev/null; then
    if (cd "$role" && ANSIBLE_CONFIG="$role/ansible.cfg" ANSIBLE_HOME="$work/ansible-home" \
      ansible-playbook -i inventory.ini --syntax-check site.yml >"$work/role-syntax.log" 2>&1); then
      pass "example playbook syntax"
    else
      fail "example playbook syntax:"$'\n'"$(cat "$work/role-syntax.log")"
    fi
  else
    echo "dist-check: ansible-playbook not installed; playbook syntax not checked"
  fi
}

# check_static ARCH MACHINE: `file` says statically linked, no interpreter, stripped.
check_static() {
  local description
  description=$(file -L "$work/$1/tolvik")
  case $description in
    *"statically linked"*"$2"* | *"$2"*"statically linked"*) ;;
    *) fail "$1 binary is not a static $2 executable: $description"; return ;;
  esac
  case $description in
    *interpreter* | *"not stripped"*) fail "$1 binary: $description"; return ;;
  esac
  if readelf -l "$work/$1/tolvik" | grep -q INTERP; then
    fail "$1 binary has a program interpreter"
    return
  fi
  pass "$1 binary is static and stripped"
}

# check_man FILE: the shipped man page FILE (English or Chinese) formats
# without warnings and names every command and option that the program's help
# texts list.
check_man() {
  local page=$work/amd64/tolvik-$version-linux-amd64/$1 warnings
  warnings=$(LC_ALL=C.UTF-8 groff -k -man -Tutf8 -ww -z "$page" 2>&1)
  if [ -z "$warnings" ]; then pass "$1 formats cleanly"; else fail "$1: $warnings"; fi
  if grep -qF ".TH TOLVIK 1 \"\" \"tolvik $version\"" "$page"; then pass "$1 names version $version"; else
    fail "$1: its .TH line does not name tolvik $version"
  fi
  local text word missing=""
  text=$(LC_ALL=C.UTF-8 groff -k -man -Tutf8 -P-cbou "$page" 2>/dev/null)
  for word in $( (env -i "$work/amd64/tolvik" --help; env -i "$work/amd64/tolvik" install --help) |
    sed -n -e 's/^  \([a-z][a-z]*\)  .*/\1/p' -e 's/.*\(--[a-z-]*\).*/\1/p' | sort -u); do
    grep -qe "$word" <<<"$text" || missing="$missing $word"
  done
  if [ -z "$missing" ]; then pass "$1 names every command and option"; else
    fail "$1 lacks:$missing"
  fi
}

# --- A root holding only tolvik, bash and what bash needs ---------------------

# copy_with_libraries ROOT FILE DEST LIBDIRS: FILE at ROOT/DEST, with its
# program interpreter and shared libraries (recursively) at their own paths.
copy_with_libraries() {
  local root=$1 file=$2 dest=$3 libdirs=$4
  mkdir -p "$root/$(dirname "$dest")"
  cp -L "$file" "$root/$dest"
  local interp
  interp=$(readelf -l "$file" | sed -n 's/.*Requesting program interpreter: \(.*\)]/\1/p')
  if [ -n "$interp" ] && [ ! -e "$root$interp" ]; then
    mkdir -p "$root$(dirname "$interp")"
    cp -L "$interp" "$root$interp"
  fi
  local lib dir
  for lib in $(readelf -d "$file" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'); do
    for dir in $libdirs; do
      if [ -e "$dir/$lib" ]; then
        [ -e "$root$dir/$lib" ] || copy_with_libraries "$root" "$dir/$lib" "$dir/$lib" "$libdirs"
        continue 2
      fi
    done
    fail "no $lib for $file in $libdirs"
  done
}

# make_root ROOT TOLVIK BASH LIBDIRS. Besides the programs the root holds the
# null device (children read from it), /tmp (where a real install takes its
# lock when there is no /run/lock), /var/log (where it keeps its history), an
# os-release file and the fixture.
make_root() {
  local root=$1
  mkdir -p "$root/etc" "$root/out" "$root/dev" "$root/var/log"
  install -d -m 1777 "$root/tmp"
  mknod -m 666 "$root/dev/null" c 1 3
  cp "$2" "$root/tolvik"
  copy_with_libraries "$root" "$3" /bin/bash "$4"
  cp "$here/os-release" "$root/etc/os-release"
  cp -R "$here/packages" "$root/pkgs"
}

# --- binfmt_misc for arm64 programs -------------------------------------------

# The interpreter path of the registered entry, copied into ROOT, so that the
# entry works in a chroot whether or not it was registered with the F flag.
add_binfmt_interpreter() {
  local interpreter
  interpreter=$(sed -n 's/^interpreter //p' "$binfmt_dir/qemu-aarch64")
  mkdir -p "$1$(dirname "$interpreter")"
  cp -L "$interpreter" "$1$interpreter"
}

# --- End-to-end cases ---------------------------------------------------------

# run_case ARCH ROOT NAME STATUS ARGS...: runs tolvik in ROOT and compares its
# stdout and stderr with expected/NAME.out and expected/NAME.err (@ARCH@
# stands for the architecture, @VERSION@ for tolvik's version; install
# durations are compared as N.N).
run_case() {
  local arch=$1 root=$2 name=$3 want_status=$4
  shift 4
  local got=$work/got-$arch-$name status=0
  env -i PATH=/bin /usr/sbin/chroot "$root" "${launcher[@]}" /tolvik "$@" >"$got.out" 2>"$got.err" || status=$?
  sed -i -E 's/\([0-9]+\.[0-9]s\)/(N.Ns)/' "$got.out"
  local ok=yes stream
  for stream in out err; do
    sed -e "s/@ARCH@/$arch/g" -e "s/@VERSION@/$version/g" "$here/expected/$name.$stream" >"$got.want-$stream"
    if ! diff -u --label "want $name.$stream" --label "got" "$got.want-$stream" "$got.$stream" >"$got.diff-$stream"; then
      ok=no
      fail "$arch $name: $stream differs"$'\n'"$(cat "$got.diff-$stream")"
    fi
  done
  if [ "$status" != "$want_status" ]; then
    ok=no
    fail "$arch $name: exit status $status, want $want_status"
  fi
  if [ "$ok" = yes ]; then pass "$arch $name"; fi
}

# expect_file ARCH ROOT FILE EXPECTED: ROOT/out/FILE, written by the fixture's
# scripts and commands, equals expected/EXPECTED with @ARCH@ filled in.
expect_file() {
  local want got
  want=$(sed "s/@ARCH@/$1/g" "$here/expected/$4")
  got=$(cat "$2/out/$3" 2>&1) || true
  if [ "$got" = "$want" ]; then pass "$1 script effects in /out/$3"; else
    fail "$1 /out/$3:"$'\n'"$got"$'\n'"want:"$'\n'"$want"
  fi
}

run_suite() {
  local arch=$1 root=$2
  run_case "$arch" "$root" root-help 0 --help
  run_case "$arch" "$root" install-help 0 install --help
  run_case "$arch" "$root" unknown-command 1 lst
  run_case "$arch" "$root" missing-value 1 list -p
  run_case "$arch" "$root" detect 0 detect
  run_case "$arch" "$root" list-os 0 list --os Ubuntu-22.04 -p /pkgs
  run_case "$arch" "$root" dry-run 0 install app --dry-run -p /pkgs
  if [ -e "$root/out/steps" ]; then fail "$arch dry run ran something"; fi
  run_case "$arch" "$root" install 0 install app -p /pkgs
  expect_file "$arch" "$root" steps install.steps
  expect_file "$arch" "$root" env install.env
  local machtype
  machtype=$(cat "$root/out/machtype" 2>/dev/null) || true
  case $machtype in
    "$bash_machine"-*) pass "$arch scripts ran under bash for $machtype" ;;
    *) fail "$arch scripts ran under bash for '$machtype', want $bash_machine" ;;
  esac
  if [ "$(stat -c %a "$root/pkgs/kylin-v10/app/install.sh")" = 755 ]; then pass "$arch script mode 0755"; else
    fail "$arch install script mode not set to 0755"
  fi
  rm -f "$root/out/steps"
  run_case "$arch" "$root" install-failing 1 install BROKEN lib --os KYLIN-V10 -p /pkgs
  expect_file "$arch" "$root" steps install-failing.steps
}

check_amd64() {
  local root=$work/root-amd64
  make_root "$root" "$work/amd64/tolvik" /bin/bash "/lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu /lib64"
  launcher=()
  bash_machine=x86_64
  echo "amd64: host bash $(bash -c 'echo $BASH_VERSION')"
  run_suite amd64 "$root"
}

check_arm64() {
  local root=$work/root-arm64
  if binfmt_arm64 && [ -x "$cache/bash-arm64/bin/bash" ]; then
    make_root "$root" "$work/arm64/tolvik" "$cache/bash-arm64/bin/bash" \
      "/lib/aarch64-linux-gnu /usr/lib/aarch64-linux-gnu"
    add_binfmt_interpreter "$root"
    launcher=()
    bash_machine=aarch64
    echo "arm64: Debian's arm64 bash under qemu-aarch64 (binfmt_misc)"
  else
    make_root "$root" "$work/arm64/tolvik" /bin/bash "/lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu /lib64"
    cp -L "$(command -v qemu-aarch64-static)" "$root/qemu-aarch64"
    launcher=(/qemu-aarch64)
    bash_machine=x86_64
    echo "arm64: tolvik under qemu-aarch64, children run the host's amd64 bash (no binfmt_misc)"
  fi
  run_suite arm64 "$root"
}

for tarball in linux-amd64 linux-arm64 ansible; do
  [ -f "$out/tolvik-$version-$tarball.tar.gz" ] || { echo "dist-check: run make dist first" >&2; exit 1; }
done
check_sums
check_contents amd64
check_contents arm64
check_role
check_static amd64 x86-64
check_static arm64 "ARM aarch64"
check_man tolvik.1
check_man tolvik.zh_CN.1
check_amd64
check_arm64
checks_done dist-check
