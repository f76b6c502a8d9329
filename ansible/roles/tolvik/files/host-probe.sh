#!/bin/sh
# The host's side of the rollout steps that need no Python, run by the
# tolvik_rollout action through the host's shell: one SSH exchange, with no
# module payload to build and no Python to start. POSIX sh, for every host
# the role supports.
#
#   - Names the machine (`uname -m`, unless machine= gives it).
#   - With unpack=yes: checks the binary's release tarball that the
#     controller has just put in REMOTE/transfer against its SHA-256, unpacks
#     its tolvik into REMOTE/bin/SUM/, and removes older binaries.
#   - When the machine's binary is in place: prints the Python the install
#     step will run on (python= when given, else the first of python3,
#     platform-python, python2.7 and python found), the checksums of the
#     tarballs last unpacked into the shipped packages root, then what
#     `tolvik detect --json` says of the host for the packages root: the root
#     already on the host (root=), or else an empty copy of the layout of the
#     controller's root (one empty folder per dir=), which names the OS
#     directory tolvik would use without shipping any.
#
# Arguments, NAME=VALUE each: remote=DIR (what tolvik keeps on the host),
# machine=M, binary.M=SUM/TOP for each machine the release has a binary for
# (TOP is the tarball's name without .tar.gz), unpack=yes, mkdir=yes (make
# the folders the controller's transfers go to), root=DIR, python=PATH,
# dir=NAME (any number).
# Output: NAME=VALUE lines (machine=, binary=present, python=, stamp.FILE=SUM), then a
# line "detect" and detect's JSON. A failure is one line on stderr, status 3.
set -u

remote='' machine='' unpack='' mkdirs='' root='' python=''
for arg; do
  case $arg in
    remote=*) remote=${arg#*=} ;;
    machine=*) machine=${arg#*=} ;;
    unpack=*) unpack=${arg#*=} ;;
    mkdir=*) mkdirs=${arg#*=} ;;
    root=*) root=${arg#*=} ;;
    python=*) python=${arg#*=} ;;
  esac
done
[ -n "$machine" ] || machine=$(uname -m)
echo "machine=$machine"

fail() {
  echo "$1" >&2
  exit 3
}

if [ "$mkdirs" = yes ]; then
  mkdir -p "$remote/transfer" "$remote/bin" || fail "cannot make $remote/transfer and $remote/bin"
fi

binary=''
for arg; do
  case $arg in "binary.$machine="*) binary=${arg#*=} ;; esac
done
# No binary for this machine: the controller says so.
[ -n "$binary" ] || exit 0
sum=${binary%%/*}
top=${binary#*/}
tolvik=$remote/bin/$binary/tolvik

# unpack_binary: the release tarball in transfer/, checked, its tolvik put
# in place whole (a half-unpacked directory is never at bin/SUM).
unpack_binary() {
  staged=$remote/transfer/$top.tar.gz
  if ! printf '%s  %s\n' "$sum" "$staged" | sha256sum -c --status; then
    rm -f "$staged"
    fail "$top.tar.gz does not match its checksum after the transfer"
  fi
  work=$(mktemp -d "$remote/bin/.unpack-XXXXXX") || fail "cannot unpack $top.tar.gz: no scratch directory in $remote/bin"
  if tar -xzf "$staged" -C "$work" "$top/tolvik" && [ -f "$work/$top/tolvik" ] && [ ! -h "$work/$top/tolvik" ] &&
    chmod 0755 "$work/$top/tolvik" && rm -rf "${remote:?}/bin/$sum" && mv "$work" "$remote/bin/$sum"; then
    rm -f "$staged"
  else
    rm -rf "$work"
    fail "cannot unpack $top.tar.gz: no regular file $top/tolvik in it"
  fi
  for old in "$remote"/bin/* "$remote"/bin/.unpack-*; do
    [ "$old" = "$remote/bin/$sum" ] || [ ! -e "$old" ] || rm -rf "$old"
  done
}

[ "$unpack" != yes ] || unpack_binary
[ -x "$tolvik" ] || exit 0
echo "binary=present"

if [ -z "$python" ]; then
  for candidate in python3 /usr/libexec/platform-python python2.7 python; do
    python=$(command -v "$candidate") && break
  done
fi
[ -n "$python" ] || fail "no Python on the host (looked for python3, platform-python, python2.7, python)"
echo "python=$python"

for stamp in "$remote"/packages/.*.sha256 "$remote"/packages/.*.sum; do
  [ -f "$stamp" ] && echo "stamp.${stamp##*/}=$(cat "$stamp")"
done

skeleton=''
if [ -z "$root" ]; then
  skeleton=$(mktemp -d "${TMPDIR:-/tmp}/tolvik-layout-XXXXXX") || fail "cannot make a scratch directory for tolvik detect"
  root=$skeleton
  for arg; do
    case $arg in dir=*) mkdir "$skeleton/${arg#dir=}" || fail "cannot make the layout for tolvik detect" ;; esac
  done
fi
echo detect
NO_COLOR=1 "$tolvik" detect --json -p "$root"
status=$?
[ -z "$skeleton" ] || rm -rf "$skeleton"
[ "$status" = 0 ] || fail "tolvik detect failed (exit status $status)"
