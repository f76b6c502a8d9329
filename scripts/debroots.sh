# shellcheck shell=bash
# Fresh Debian 12 roots and real .deb files (sourced by realpkg-test and the
# benchmarks):
#  - roots built by mmdebstrap from the mirror and keys of this machine's own
#    apt configuration, kept as tarballs;
#  - the closure of a few programs: every .deb a fresh minbase root lacks for
#    them, downloaded once by apt-get inside such a root.
# Both are cached in $TOLVIK_REALPKG_CACHE (default /var/cache/tolvik-realpkg),
# keyed by what they are made of and by the apt sources, so a warm run
# downloads nothing. Mounts made here are listed in $mounts; unmount_all takes
# them back. Needs root (mmdebstrap, mounts, chroot).

realpkg_cache=${TOLVIK_REALPKG_CACHE:-/var/cache/tolvik-realpkg}
suite=bookworm
# The large set: what a fresh amd64 minbase root lacks for these programs.
closure_programs=(vim-nox tmux htop jq tree git curl)
mounts=()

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

# root_tarball VARIANT ARCH: prints the path of a cached fresh root of
# mmdebstrap's VARIANT (essential, or minbase, which adds apt) for ARCH,
# built when missing; older roots of that variant and architecture are removed.
root_tarball() {
  local variant=$1 arch=$2 key tarball sources
  key=$(cache_key root "$suite" "$variant" "$arch")
  tarball=$realpkg_cache/roots/debian-12-$variant-$arch-$key.tar
  if [ ! -s "$tarball" ]; then
    mkdir -p "$realpkg_cache/roots"
    rm -f "$realpkg_cache/roots/debian-12-$variant-$arch-"*.tar
    echo "realpkg: building a fresh Debian 12 $variant $arch root (mmdebstrap)" >&2
    mapfile -t sources < <(apt_sources)
    mmdebstrap --quiet --mode=root --format=tar --variant="$variant" --architectures="$arch" \
      "$suite" "$tarball.part" "${sources[@]}" >&2
    mv "$tarball.part" "$tarball"
  fi
  echo "$tarball"
}

# closure_debs: prints the cache folder holding every .deb that a fresh amd64
# minbase root lacks for $closure_programs, downloaded when missing by
# `apt-get install --download-only` inside such a root (with network).
closure_debs() {
  local key dir root
  key=$(cache_key closure "$suite" minbase amd64 "${closure_programs[@]}")
  dir=$realpkg_cache/closure/$key
  if [ ! -e "$dir/.complete" ]; then
    rm -rf "$realpkg_cache/closure"
    root=$(mktemp -d /tmp/tolvik-closure.XXXXXX)
    tar -xf "$(root_tarball minbase amd64)" -C "$root"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    echo "realpkg: downloading what a fresh root lacks for ${closure_programs[*]}" >&2
    chroot "$root" apt-get update -qq >&2
    chroot "$root" apt-get install --download-only -y -qq "${closure_programs[@]}" >&2
    mkdir -p "$dir"
    mv "$root"/var/cache/apt/archives/*.deb "$dir/"
    rm -rf "$root"
    touch "$dir/.complete"
  fi
  echo "$dir"
}

# mount_ro FROM TO: FROM bind-mounted read-only at TO (made when missing).
mount_ro() {
  mkdir -p "$2"
  mount --bind "$1" "$2"
  mounts+=("$2")
  mount -o remount,bind,ro "$2"
}

unmount_all() {
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" || true
  done
  mounts=()
}

# fresh_root VARIANT ARCH DIR TOLVIK MEDIA [KEYRING]: unpacks a fresh root
# into DIR, puts the static binary TOLVIK into its /usr/local/bin, mounts
# MEDIA read-only at /media, like a DVD, and makes KEYRING the root's
# /etc/tolvik/keyring.pem when given.
fresh_root() {
  local variant=$1 arch=$2 dir=$3 tolvik=$4 media=$5 keyring=${6:-}
  mkdir -p "$dir"
  tar -xf "$(root_tarball "$variant" "$arch")" -C "$dir"
  install -m 0755 "$tolvik" "$dir/usr/local/bin/tolvik"
  [ -z "$keyring" ] || install -D -m 0644 "$keyring" "$dir/etc/tolvik/keyring.pem"
  mount_ro "$media" "$dir/media"
}

# local_repository DEBS DIR: DIR becomes an apt repository of the .deb files
# in DEBS (copied, with an index by apt-ftparchive), as an author would put
# one on a medium.
local_repository() {
  mkdir -p "$2"
  cp "$1"/*.deb "$2/"
  (cd "$2" && apt-ftparchive packages . >Packages)
}

# use_local_repository ROOT DIR: ROOT's apt reads only the repository at DIR
# inside it (no network source, no signature asked), and has read its index.
use_local_repository() {
  rm -f "$1"/etc/apt/sources.list.d/* "$1/etc/apt/sources.list"
  echo "deb [trusted=yes] file:$2 ./" >"$1/etc/apt/sources.list"
  unshare -n chroot "$1" apt-get update -qq
}
