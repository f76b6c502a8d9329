#!/bin/bash
# Installs real Debian packages with the released tolvik binaries, as an
# operator would in the field, from media sealed and signed as a site's
# packaging team would (a site CA and a signer certificate made here with
# openssl; each root trusts the CA through /etc/tolvik/keyring.pem):
#  - amd64, the large set: every .deb a fresh Debian 12 minbase root lacks
#    for vim-nox, tmux, htop, jq, tree, git and curl, downloaded once by
#    apt-get inside such a root, made into a packages root by `tolvik import`,
#    checked by `tolvik check`, sealed by `tolvik seal`, signed by `openssl
#    cms`, installed by `tolvik install --all` inside a second fresh root,
#    every program run, and the installed packages compared with a third
#    fresh root where apt-get installed the same programs from a local
#    repository of the same .debs;
#  - arm64 (under qemu-user-static through binfmt_misc), the small set: jq,
#    tree and their libraries in hand-written folders (the .deb files of both
#    architectures side by side, a manifest whose dependencies mirror
#    Debian's, a script that runs `dpkg -i` on the .deb for $TOLVIK_ARCH),
#    installed the same way, then a medium with one broken manifest and one
#    package whose script fails (dpkg refuses a missing dependency): the
#    skipped folder is reported on standard error and the failure shows why.
# Every medium is mounted read-only inside its root, like a DVD, and tolvik
# runs there with no network (`unshare -n chroot`). The figures of the large
# set (files, size, cycles merged, dependencies assumed present, times) are
# printed at the end.
#
# Roots (as tarballs) and downloaded .deb files are cached between runs in
# $TOLVIK_REALPKG_CACHE (default /var/cache/tolvik-realpkg), keyed by what
# they hold and the apt sources, so a warm run downloads nothing.
# Run as root (mmdebstrap, mounts, chroot).
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/binfmt.sh
source "$src/scripts/binfmt.sh"
# shellcheck source=scripts/checks.sh
source "$src/scripts/checks.sh"
# shellcheck source=scripts/debroots.sh
source "$src/scripts/debroots.sh"
out=${DIST_DIR:-$src/dist}
version=$(sh "$src/scripts/version.sh")
# The small set, each package with its library dependencies; libc6 and the
# rest of the essential set come with the fresh root.
packages=(jq libjq1 libonig5 tree)
requested=(jq tree)
arches=(amd64 arm64)
work=""

cleanup() {
  unmount_all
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
  local wanted=(mmdebstrap arch-test qemu-user-static util-linux tar coreutils apt-utils openssl) missing=() p
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# --- Cached downloads of the small set ----------------------------------------

# download_debs: prints the cache folder holding the .deb files of every
# package of the small set for both architectures, downloading them when missing.
download_debs() {
  local key dir p arch
  key=$(cache_key debs "${packages[@]}" "${arches[@]}")
  dir=$realpkg_cache/debs/$key
  if [ ! -e "$dir/.complete" ]; then
    rm -rf "$realpkg_cache/debs"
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

# --- Signing ------------------------------------------------------------------

# make_signer DIR: a site CA (DIR/site-ca.pem, the keyring of every root) and
# the packaging team's signer certificate it issued, with the key usage
# digitalSignature, made as docs/PACKAGING.md shows.
make_signer() {
  local dir=$1
  mkdir -p "$dir"
  cat >"$dir/site.cnf" <<'CNF'
[req]
distinguished_name = dn
[dn]
[ca_ext]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
[signer_ext]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
CNF
  (
    cd "$dir"
    openssl req -x509 -config site.cnf -extensions ca_ext -newkey rsa:3072 -nodes \
      -keyout site-ca.key -out site-ca.pem -subj "/O=Example Site/CN=Example Site CA" -days 30
    openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out packaging.key
    openssl req -config site.cnf -new -key packaging.key -out packaging.csr \
      -subj "/O=Example Site/CN=Packaging team"
    openssl x509 -req -in packaging.csr -CA site-ca.pem -CAkey site-ca.key -CAcreateserial \
      -extfile site.cnf -extensions signer_ext -days 30 -out packaging.pem
  ) >/dev/null 2>&1
}

# seal_and_sign ROOT GOT: `tolvik seal` writes ROOT/SHA256SUMS, which the
# signer signs with openssl into ROOT/SHA256SUMS.p7s.
seal_and_sign() {
  capture "$2" "$host_tolvik" seal -p "$1"
  expect "${2##*/}: seal exits 0" status_is "$2" 0
  expect "${2##*/}: signed" openssl cms -sign -binary -in "$1/SHA256SUMS" -signer "$pki/packaging.pem" \
    -inkey "$pki/packaging.key" -outform DER -out "$1/SHA256SUMS.p7s"
}

# --- Running commands and tolvik in fresh roots -------------------------------

# capture OUT COMMAND...: runs COMMAND with a clean environment; stdout to
# OUT.out, stderr to OUT.err, status to OUT.status, its times to OUT.time.
capture() {
  local got=$1 status=0 TIMEFORMAT='%R s wall, %U s user + %S s system'
  shift
  { time env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 NO_COLOR=1 \
    "$@" >"$got.out" 2>"$got.err" </dev/null || status=$?; } 2>"$got.time"
  echo "$status" >"$got.status"
}

# in_root DIR OUT COMMAND...: captures COMMAND run inside DIR with no network.
in_root() {
  local dir=$1
  shift
  capture "$1" unshare -n chroot "$dir" "${@:2}"
}

# show NAME GOT: the captured run, for the log.
show() {
  echo "--- $1: exit status $(cat "$2.status"), $(cat "$2.time")"
  sed 's/^/  | /' "$2.out"
  [ -s "$2.err" ] && sed 's/^/  ! /' "$2.err"
  return 0
}

status_is() { [ "$(cat "$1.status")" = "$2" ]; }
out_has() { grep -qF -- "$2" "$1.out"; }
err_has() { grep -qF -- "$2" "$1.err"; }
media_read_only() { findmnt -n -o OPTIONS "$1/media" | grep -qw ro; }
signer_shown() { out_has "$1" "🔏 介质签名者: CN=Packaging team,O=Example Site"; }
cycle_merged() { grep -q "^🔁 .*ruby" "$1.out"; }

# installed ROOT OUT: every package the root's dpkg knows, as `dpkg -l`
# shows it: status, name, version and architecture.
installed() {
  in_root "$1" "$2" dpkg-query -W -f "\${db:Status-Abbrev} \${Package} \${Version} \${Architecture}\n"
}

# --- The large set (amd64) ----------------------------------------------------

# programs_work ROOT: each program of the large set runs in ROOT and says
# what it is (vim: with the ruby stack of the merged cycle linked in).
programs_work() {
  local root=$1 entry name
  for entry in "vim --version:+ruby" "tmux -V:tmux " "htop --version:htop " "jq --version:jq-" \
    "tree --version:tree v" "git --version:git version" "curl --version:curl "; do
    name=${entry%%:*}
    # shellcheck disable=SC2086 # the command's words
    in_root "$root" "$work/run" $name
    expect "amd64 $name works" out_has "$work/run" "${entry#*:}"
  done
}

# import_checked DEBS MEDIA: the .debs imported, checked, sealed and signed.
import_checked() {
  local debs=$1 media=$2 base=$work/root-baseline
  capture "$work/import" "$host_tolvik" import -p "$media" --os debian-12 "$debs"
  show "amd64 tolvik import" "$work/import"
  expect "amd64 import exits 0" status_is "$work/import" 0
  expect "amd64 import merges the ruby cycle into one folder" cycle_merged "$work/import"
  # Every dependency import assumed present is really in a fresh root.
  mkdir -p "$base"
  tar -xf "$(root_tarball minbase amd64)" -C "$base" ./var/lib/dpkg/status
  dpkg-query --admindir="$base/var/lib/dpkg" -W >"$work/baseline.txt"
  capture "$work/import-baseline" "$host_tolvik" import --dry-run -p "$media" --os debian-12 \
    --baseline "$work/baseline.txt" "$debs"
  expect "amd64 what import assumes present is in a fresh root" status_is "$work/import-baseline" 0
  capture "$work/check" "$host_tolvik" check -p "$media"
  show "amd64 tolvik check" "$work/check"
  expect "amd64 check exits 0" status_is "$work/check" 0
  seal_and_sign "$media" "$work/amd64-seal"
  capture "$work/check-signed" "$host_tolvik" check -p "$media" --keyring "$pki/site-ca.pem"
  expect "amd64 check of the signed root exits 0" status_is "$work/check-signed" 0
}

# install_large MEDIA: tolvik installs the signed root in a fresh root, twice.
install_large() {
  local root=$work/root-large got=$work/amd64-install
  fresh_root minbase amd64 "$root" "$work/bin/amd64/tolvik" "$1" "$pki/site-ca.pem"
  expect "amd64 media mounted read-only" media_read_only "$root"
  in_root "$root" "$got" tolvik install --all -p /media/packages
  show "amd64 tolvik install --all" "$got"
  expect "amd64 install exits 0" status_is "$got" 0
  expect "amd64 install reports every package installed" out_has "$got" "全部安装完成"
  expect "amd64 install names the medium's signer" signer_shown "$got"
  programs_work "$root"
  # -v shows the scripts' own words, which say what they skipped.
  in_root "$root" "$work/amd64-again" tolvik install --all -v -p /media/packages
  expect "amd64 a second install exits 0" status_is "$work/amd64-again" 0
  expect "amd64 a second install skips what is installed" out_has "$work/amd64-again" "已安装，跳过"
  installed "$root" "$work/tolvik-dpkg"
}

# install_with_apt DEBS: apt-get installs the same programs in a fresh root
# from a local repository of the same .debs.
install_with_apt() {
  local root=$work/root-apt got=$work/apt-install
  local_repository "$1" "$work/repo"
  fresh_root minbase amd64 "$root" "$work/bin/amd64/tolvik" "$work/repo"
  use_local_repository "$root" /media
  in_root "$root" "$got" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${closure_programs[@]}"
  expect "amd64 apt-get install from the local repository exits 0" status_is "$got" 0
  installed "$root" "$work/apt-dpkg"
}

same_packages() {
  if cmp -s "$work/tolvik-dpkg.out" "$work/apt-dpkg.out"; then return 0; fi
  diff "$work/apt-dpkg.out" "$work/tolvik-dpkg.out" | sed 's/^/  /' >&2
  return 1
}

# figures DEBS: what the closing note reports about the large set.
figures() {
  local debs=$1
  echo "== figures of the large set"
  echo "files: $(find "$debs" -name '*.deb' | wc -l) .deb, $(du -cb "$debs"/*.deb | awk 'END { printf "%.1f MB", $1 / 1e6 }')"
  echo "import: $(cat "$work/import.time"); check: $(cat "$work/check.time")"
  echo "tolvik install --all: $(cat "$work/amd64-install.time"); again: $(cat "$work/amd64-again.time")"
  echo "apt-get install: $(cat "$work/apt-install.time")"
  echo "cycles merged:"
  grep '^🔁 ' "$work/import.out" | sed 's/^/  /'
  # The lines under import's heading of assumed dependencies, up to the blank line.
  awk '/^假定/ { on = 1; next } /^$/ { on = 0 } on { n++; sub(/^ +/, ""); sub(/ .*/, ""); names[$0] }
    END { m = 0; for (k in names) m++; print "dependencies assumed present: " n " (on " m " packages)" }' \
    "$work/import.out"
}

large_set() {
  local debs
  echo "== amd64: ${closure_programs[*]}"
  debs=$(closure_debs)
  mkdir -p "$work/media-large"
  import_checked "$debs" "$work/media-large/packages"
  install_large "$work/media-large"
  install_with_apt "$debs"
  expect "amd64 dpkg -l is the same as after apt-get" same_packages
  figures "$debs"
}

# --- The small set (arm64) ----------------------------------------------------

# install_small ARCH MEDIA: every package installs from the signed media.
install_small() {
  local arch=$1
  local root=$work/root-$arch got=$work/$arch-install
  fresh_root essential "$arch" "$root" "$work/bin/$arch/tolvik" "$2" "$pki/site-ca.pem"
  expect "$arch media mounted read-only" media_read_only "$root"
  in_root "$root" "$got" tolvik install "${requested[@]}" -p /media/packages
  show "$arch tolvik install ${requested[*]}" "$got"
  expect "$arch install exits 0" status_is "$got" 0
  expect "$arch install reports every package installed" out_has "$got" "全部安装完成"
  expect "$arch install names the medium's signer" signer_shown "$got"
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
  fresh_root essential "$arch" "$root" "$work/bin/$arch/tolvik" "$2" "$pki/site-ca.pem"
  in_root "$root" "$got" tolvik install jq -p /media/packages
  show "$arch tolvik install jq (broken media)" "$got"
  expect "$arch failed install exits 1" status_is "$got" 1
  expect "$arch jq reported failed" out_has "$got" "✗ jq 安装失败"
  expect "$arch skipped folder reported on stderr" err_has "$got" "tolvik check"
  expect "$arch failure shows dpkg's reason" out_has "$got" "Package libjq1 is not installed"
}

small_set() {
  local arch=$1 debs
  echo "== $arch: ${requested[*]}"
  if [ "$arch" = arm64 ] && ! binfmt_arm64; then
    fail "arm64: binfmt_misc cannot start arm64 programs through qemu"
    return
  fi
  debs=$(download_debs)
  make_media "$debs" "$work/media-good"
  broken_media "$debs" "$work/media-broken"
  seal_and_sign "$work/media-good/packages" "$work/$arch-seal-good"
  seal_and_sign "$work/media-broken/packages" "$work/$arch-seal-broken"
  install_small "$arch" "$work/media-good"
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
for arch in "${arches[@]}"; do
  mkdir -p "$work/bin/$arch"
  tar -xzf "$out/tolvik-$version-linux-$arch.tar.gz" -C "$work/bin/$arch" \
    --strip-components=1 "tolvik-$version-linux-$arch/tolvik"
done
host_tolvik=$work/bin/amd64/tolvik
pki=$work/pki
make_signer "$pki"
large_set
small_set arm64
checks_done realpkg
