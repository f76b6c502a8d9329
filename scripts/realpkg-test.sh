#!/bin/bash
# Installs real Debian packages with the released tolvik binaries, as an
# operator would in the field:
#  - a fresh Debian 12 root per architecture, built by mmdebstrap from the
#    mirror and keys of this machine's own apt configuration (amd64 natively,
#    arm64 under qemu-user-static through binfmt_misc);
#  - a packages root with one folder per Debian package (the .deb files of both
#    architectures side by side, a manifest whose dependencies mirror Debian's,
#    an install script that runs `dpkg -i` on the .deb for $TOLVIK_ARCH);
#  - that packages root mounted read-only inside the fresh root, like a DVD;
#  - the static tolvik of `make dist` run inside the root with no network
#    (`unshare -n chroot`): every package installs and the programs work;
#  - a second run on another fresh root with one broken manifest and one
#    package whose script fails (dpkg refuses a missing dependency): the
#    skipped folder is reported on standard error and the failure shows why.
#
# Roots (as tarballs) and downloaded .deb files are cached between runs in
# $TOLVIK_REALPKG_CACHE (default /var/cache/tolvik-realpkg), keyed by the
# package list and the apt sources, so a warm run downloads nothing.
# Run as root (mmdebstrap, mounts, chroot).
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/binfmt.sh
source "$src/scripts/binfmt.sh"
# shellcheck source=scripts/checks.sh
source "$src/scripts/checks.sh"
out=${DIST_DIR:-$src/dist}
cache=${TOLVIK_REALPKG_CACHE:-/var/cache/tolvik-realpkg}
version=$(sh "$src/scripts/version.sh")
suite=bookworm
# The packages to install, each with its library dependencies; libc6 and the
# rest of the essential set come with the fresh root.
packages=(jq libjq1 libonig5 tree)
requested=(jq tree)
arches=(amd64 arm64)
mounts=()
work=""

cleanup() {
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" || true
  done
  binfmt_restore
  # Never delete through a mount that is still there.
  if [ -n "$work" ] && ! grep -q " $work/" /proc/mounts; then rm -rf "$work"; fi
}
trap cleanup EXIT

# expect NAME COMMAND...: a check that passes when COMMAND succeeds.
expect() {
  local name=$1
  shift
  if "$@"; then pass "$name"; else fail "$name"; fi
}

# --- What the test needs on this machine --------------------------------------

install_tools() {
  local wanted=(mmdebstrap arch-test qemu-user-static util-linux tar coreutils) missing=() p
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The machine's own apt sources (deb822 files), used as they are.
apt_sources() {
  local files=(/etc/apt/sources.list.d/*.sources)
  [ -e "${files[0]}" ] || { echo "realpkg: no /etc/apt/sources.list.d/*.sources on this machine" >&2; exit 1; }
  grep -qw "$suite" "${files[@]}" || { echo "realpkg: the apt sources name no $suite suite" >&2; exit 1; }
  printf '%s\n' "${files[@]}"
}

# cache_key WORDS...: a short hash of the words and of the apt sources, so a
# change of either leads to a fresh cache entry.
cache_key() {
  local sources
  mapfile -t sources < <(apt_sources)
  { printf '%s\n' "$@"; cat "${sources[@]}"; } | sha256sum | cut -c1-16
}

# --- Cached roots and downloads -----------------------------------------------

# root_tarball ARCH: prints the path of a cached fresh root of ARCH, built
# when missing; older roots of that architecture are removed.
root_tarball() {
  local arch=$1 key tarball sources
  key=$(cache_key root "$suite" essential "$arch")
  tarball=$cache/roots/debian-12-$arch-$key.tar
  if [ ! -s "$tarball" ]; then
    mkdir -p "$cache/roots"
    rm -f "$cache/roots/debian-12-$arch-"*.tar
    echo "realpkg: building a fresh Debian 12 $arch root (mmdebstrap)" >&2
    mapfile -t sources < <(apt_sources)
    mmdebstrap --quiet --mode=root --format=tar --variant=essential --architectures="$arch" \
      "$suite" "$tarball.part" "${sources[@]}" >&2
    mv "$tarball.part" "$tarball"
  fi
  echo "$tarball"
}

# download_debs: prints the cache folder holding the .deb files of every
# package for both architectures, downloading them when missing.
download_debs() {
  local key dir p arch
  key=$(cache_key debs "${packages[@]}" "${arches[@]}")
  dir=$cache/debs/$key
  if [ ! -e "$dir/.complete" ]; then
    rm -rf "$cache/debs"
    mkdir -p "$dir"
    dpkg --print-foreign-architectures | grep -qx arm64 || dpkg --add-architecture arm64
    local names=()
    for p in "${packages[@]}"; do
      for arch in "${arches[@]}"; do names+=("$p:$arch"); done
    done
    echo "realpkg: downloading ${names[*]}" >&2
    (cd "$dir" && apt-get download -qq "${names[@]}" 2>/dev/null) ||
      { apt-get update -qq && (cd "$dir" && apt-get download -qq "${names[@]}"); }
    touch "$dir/.complete"
  fi
  echo "$dir"
}

# --- The packages root --------------------------------------------------------

# deb_dependencies DEB: the names in the .deb's Pre-Depends and Depends that
# are among the packages of this test (the first of each set of
# alternatives; version constraints and architecture qualifiers dropped).
deb_dependencies() {
  local field name p
  field=$(dpkg-deb -f "$1" Pre-Depends Depends | sed 's/^[A-Za-z-]*: //' | tr '\n' ',')
  tr ',' '\n' <<<"$field" | sed -e 's/|.*//' -e 's/(.*)//' -e 's/:.*//' -e 's/[[:space:]]//g' |
    while read -r name; do
      for p in "${packages[@]}"; do
        [ "$name" = "$p" ] && echo "$name"
      done
    done | awk '!seen[$0]++'
}

# write_package DEBS_DIR FOLDER NAME: a package folder for Debian package
# NAME holding its .deb files, a manifest and the install script.
write_package() {
  local debs=$1 folder=$2 name=$3 deb
  mkdir -p "$folder"
  cp "$debs/${name}_"*.deb "$folder/"
  deb=$(ls "$folder/${name}_"*_amd64.deb)
  {
    echo "# Debian's $name, installed with dpkg."
    echo "name: $name"
    echo "version: \"$(dpkg-deb -f "$deb" Version)\""
    echo "description: \"$(dpkg-deb -f "$deb" Description | head -n 1 | sed 's/["\\]//g')\""
    echo "dependencies: [$(deb_dependencies "$deb" | paste -sd, - | sed 's/,/, /g')]"
  } >"$folder/package.yaml"
  install -m 0755 "$src/examples/packages/debian-12/offline-hello/install.sh" "$folder/install.sh"
}

# make_media DEBS_DIR DIR: DIR/packages/debian-12 with one folder per package.
make_media() {
  local debs=$1 dir=$2 p
  for p in "${packages[@]}"; do
    write_package "$debs" "$dir/packages/debian-12/$p" "$p"
  done
}

# --- Running tolvik in a fresh root -------------------------------------------

# fresh_root ARCH DIR MEDIA: unpacks a fresh root of ARCH into DIR, puts
# the static tolvik of ARCH into it and mounts MEDIA read-only at /media.
fresh_root() {
  local arch=$1 dir=$2 media=$3 tarball
  tarball=$(root_tarball "$arch")
  mkdir -p "$dir"
  tar -xf "$tarball" -C "$dir"
  tar -xzf "$out/tolvik-$version-linux-$arch.tar.gz" -C "$dir/usr/local/bin" \
    --strip-components=1 "tolvik-$version-linux-$arch/tolvik"
  mkdir -p "$dir/media"
  mount --bind "$media" "$dir/media"
  mounts+=("$dir/media")
  mount -o remount,bind,ro "$dir/media"
}

# in_root DIR OUT COMMAND...: runs COMMAND inside DIR with no network and a
# clean environment; stdout to OUT.out, stderr to OUT.err, status to OUT.status.
in_root() {
  local dir=$1 got=$2 status=0
  shift 2
  env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 NO_COLOR=1 \
    unshare -n chroot "$dir" "$@" >"$got.out" 2>"$got.err" </dev/null || status=$?
  echo "$status" >"$got.status"
}

# show NAME GOT: the captured run, for the log.
show() {
  echo "--- $1: exit status $(cat "$2.status")"
  sed 's/^/  | /' "$2.out"
  [ -s "$2.err" ] && sed 's/^/  ! /' "$2.err"
  return 0
}

status_is() { [ "$(cat "$1.status")" = "$2" ]; }
out_has() { grep -qF -- "$2" "$1.out"; }
err_has() { grep -qF -- "$2" "$1.err"; }
media_read_only() { findmnt -n -o OPTIONS "$1/media" | grep -qw ro; }

# install_all ARCH MEDIA: every package installs from the read-only media.
install_all() {
  local arch=$1
  local root=$work/root-$arch got=$work/$arch-install
  fresh_root "$arch" "$root" "$2"
  expect "$arch media mounted read-only" media_read_only "$root"
  in_root "$root" "$got" tolvik install "${requested[@]}" -p /media/packages
  show "$arch tolvik install ${requested[*]}" "$got"
  expect "$arch install exits 0" status_is "$got" 0
  expect "$arch install reports every package installed" out_has "$got" "全部安装完成"
  local p
  for p in "${packages[@]}"; do
    expect "$arch $p installed" out_has "$got" "✓ $p 安装成功"
  done
  in_root "$root" "$work/$arch-jq" jq --version
  expect "$arch jq --version works" out_has "$work/$arch-jq" "jq-"
  echo '{"tolvik":"ok"}' >"$root/tmp/in.json"
  in_root "$root" "$work/$arch-jq-run" jq -r .tolvik /tmp/in.json
  expect "$arch jq reads JSON" out_has "$work/$arch-jq-run" "ok"
  in_root "$root" "$work/$arch-tree" tree /media/packages
  expect "$arch tree lists the media" out_has "$work/$arch-tree" "install.sh"
  in_root "$root" "$work/$arch-dpkg" dpkg-query -W -f "\${Package} \${Architecture}\n" "${packages[@]}"
  expect "$arch dpkg knows the packages as $arch" \
    test "$(grep -c " $arch\$" "$work/$arch-dpkg.out")" = "${#packages[@]}"
}

# broken_media DEBS DIR: the same media with tree's manifest broken and jq's
# dependencies left out, so that dpkg refuses jq.
broken_media() {
  make_media "$1" "$2"
  printf 'name: tree\ndependencies: [libc6\n' >"$2/packages/debian-12/tree/package.yaml"
  sed -i 's/^dependencies: .*/dependencies: []/' "$2/packages/debian-12/jq/package.yaml"
}

# install_broken ARCH MEDIA: the second run shows what went wrong and why.
install_broken() {
  local arch=$1
  local root=$work/root-$arch-broken got=$work/$arch-broken
  fresh_root "$arch" "$root" "$2"
  in_root "$root" "$got" tolvik install jq -p /media/packages
  show "$arch tolvik install jq (broken media)" "$got"
  expect "$arch failed install exits 1" status_is "$got" 1
  expect "$arch jq reported failed" out_has "$got" "✗ jq 安装失败"
  expect "$arch skipped folder reported on stderr" err_has "$got" "tolvik check"
  expect "$arch failure shows dpkg's reason" out_has "$got" "Package libjq1 is not installed"
}

check_arch() {
  local arch=$1 debs=$2
  echo "== $arch"
  if [ "$arch" = arm64 ] && ! binfmt_arm64; then
    fail "arm64: binfmt_misc cannot start arm64 programs through qemu"
    return
  fi
  mkdir -p "$work/media-good" "$work/media-broken"
  [ -d "$work/media-good/packages" ] || make_media "$debs" "$work/media-good"
  [ -d "$work/media-broken/packages" ] || broken_media "$debs" "$work/media-broken"
  install_all "$arch" "$work/media-good"
  install_broken "$arch" "$work/media-broken"
}

if [ "$(id -u)" != 0 ]; then
  echo "realpkg: run as root (mmdebstrap, mounts and chroot need it)" >&2
  exit 1
fi
for arch in "${arches[@]}"; do
  [ -f "$out/tolvik-$version-linux-$arch.tar.gz" ] || { echo "realpkg: run make dist first" >&2; exit 1; }
done
install_tools
apt_sources >/dev/null
work=$(mktemp -d /tmp/tolvik-realpkg.XXXXXX)
debs=$(download_debs)
for arch in "${arches[@]}"; do
  check_arch "$arch" "$debs"
done
checks_done realpkg
