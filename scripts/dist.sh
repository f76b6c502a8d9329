#!/bin/bash
# Builds the release: dist/tolvik-VERSION-linux-amd64.tar.gz,
# dist/tolvik-VERSION-linux-arm64.tar.gz, the Ansible role as
# dist/tolvik-VERSION-ansible.tar.gz (air-gapped controllers cannot reach
# Galaxy) and dist/SHA256SUMS.
#
# Each tarball holds one directory, tolvik-VERSION-linux-ARCH/, with the fully
# static stripped binary, README.md and README.zh-CN.md, the man page in
# English and Chinese, the bash/zsh/fish completion
# scripts and the example packages root. The amd64 binary is built natively,
# the arm64 one with Debian's cross toolchain (scripts/dist-deps.sh installs it).
#
# The release is built from a clean tree: the last commit, exported with
# `git archive`, so neither build folders, stray files nor local changes (such
# as permission bits changed by a demo run) reach it.
#
# Two runs over the same commit give byte-identical tarballs: fresh build
# folders, source and build paths mapped away in the objects, every file's
# time set to the commit's, owner 0/0, names sorted, gzip without name or time.
set -euo pipefail

checkout=$(cd "$(dirname "$0")/.." && pwd)
out=${DIST_DIR:-$checkout/dist}
work=$out/.work
src=$work/src
if [ "$(uname -m)" != x86_64 ]; then
  echo "dist: the release is built on an x86-64 machine (arm64 is cross-built)" >&2
  exit 1
fi
# DIST_COMMIT picks another commit than the checked-out one.
commit=$(git -C "$checkout" rev-parse --verify "${DIST_COMMIT:-HEAD}^{commit}") ||
  { echo "dist: needs a git checkout with a commit" >&2; exit 1; }
epoch=$(git -C "$checkout" log -1 --format=%ct "$commit")
export SOURCE_DATE_EPOCH=$epoch LC_ALL=C TZ=UTC

# build_binary ARCH [CMAKE ARGS...]: a stripped static tolvik in $work/ARCH/tolvik,
# optimised at -O2 like the distributions' own packages.
build_binary() {
  local arch=$1 build=$work/build-$1
  shift
  rm -rf "$build"
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$src=tolvik -ffile-prefix-map=$build=build" \
    "$@"
  cmake --build "$build" --target tolvik
  mkdir -p "$work/$arch"
  "$(strip_for "$arch")" --strip-all -o "$work/$arch/tolvik" "$build/tolvik"
}

strip_for() {
  case $1 in
    amd64) echo strip ;;
    arm64) echo aarch64-linux-gnu-strip ;;
  esac
}

# The completion scripts come from the host binary; they are the same for
# every architecture.
generate_completions() {
  sh "$src/scripts/completions.sh" "$work/amd64/tolvik" "$work/completions"
}

# pack_tree NAME: dist/NAME.tar.gz from $work/stage/NAME, reproducibly.
pack_tree() {
  tar --create --format=gnu --sort=name --owner=0 --group=0 --numeric-owner \
    --mtime="@$epoch" --mode='u+rwX,go=rX' -C "$work/stage" "$1" |
    gzip -n -9 >"$out/$1.tar.gz"
}

# stage_role: dist/tolvik-VERSION-ansible.tar.gz, the ansible/ folder (role,
# example playbook, inventory and ansible.cfg) in tolvik-VERSION-ansible/.
stage_role() {
  local name=tolvik-$version-ansible
  rm -rf "$work/stage/$name"
  mkdir -p "$work/stage"
  cp -R "$src/ansible" "$work/stage/$name"
  pack_tree "$name"
}

# stage_and_pack ARCH: dist/tolvik-VERSION-linux-ARCH.tar.gz
stage_and_pack() {
  local arch=$1 name=tolvik-$version-linux-$1
  local stage=$work/stage/$name
  rm -rf "$stage"
  mkdir -p "$stage/examples"
  cp "$work/$arch/tolvik" "$stage/tolvik"
  cp "$src/README.md" "$src/README.zh-CN.md" "$src/docs/tolvik.1" "$src/docs/tolvik.zh_CN.1" "$stage/"
  cp -R "$work/completions" "$stage/completions"
  cp -R "$src/examples/packages" "$stage/examples/packages"
  # The example .deb package ships built, so that the released examples
  # install as they are (SOURCE_DATE_EPOCH keeps the .deb files reproducible).
  sh "$src/examples/build-debs.sh" "$stage/examples/packages"
  pack_tree "$name"
}

rm -rf "$work"
mkdir -p "$src"
git -C "$checkout" archive --format=tar "$commit" | tar -x -C "$src"
git -C "$checkout" diff --quiet "$commit" -- || echo "dist: building commit ${commit:0:12}; other changes are left out" >&2
version=$(sh "$src/scripts/version.sh")
[ -n "$version" ] || { echo "dist: no project VERSION in CMakeLists.txt" >&2; exit 1; }
rm -f "$out"/tolvik-*.tar.gz "$out/SHA256SUMS"

echo "dist: building tolvik $version for amd64"
build_binary amd64
echo "dist: building tolvik $version for arm64"
build_binary arm64 -DCMAKE_TOOLCHAIN_FILE="$src/cmake/aarch64-linux-gnu.cmake"
generate_completions
for arch in amd64 arm64; do
  stage_and_pack "$arch"
done
stage_role
(cd "$out" && sha256sum tolvik-"$version"-linux-*.tar.gz tolvik-"$version"-ansible.tar.gz >SHA256SUMS)
rm -rf "$work"
echo "dist: wrote"
(cd "$out" && ls -l tolvik-"$version"-*.tar.gz SHA256SUMS)
