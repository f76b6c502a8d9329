#!/bin/sh
# Installs what `make dist` and `make dist-check` need beyond the test build:
# Debian's arm64 cross toolchain and arm64 libraries, qemu for running arm64
# programs, and a copy of Debian's arm64 bash for the arm64 checks (bash:arm64
# cannot be installed next to the host's bash, so its package is unpacked into
# a cache instead). Does nothing when everything is present.
set -eu
cache=${TOLVIK_DIST_CACHE:-/var/cache/tolvik-dist}
packages="g++-aarch64-linux-gnu binutils-aarch64-linux-gnu libyaml-dev:arm64 libutf8proc-dev:arm64 libssl-dev:arm64 libarchive-dev:arm64 libzstd-dev:arm64 liblzma-dev:arm64 zlib1g-dev:arm64 libtinfo6:arm64 qemu-user-static file gzip tar coreutils groff-base"

# shellcheck disable=SC2086 # the list is split into package names on purpose
sh "$(dirname "$0")/install-missing.sh" --no-install-recommends $packages
if [ ! -x "$cache/bash-arm64/bin/bash" ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "missing: Debian's arm64 bash in $cache (run as root to fetch it)" >&2
    exit 1
  fi
  mkdir -p "$cache/debs"
  (cd "$cache/debs" && apt-get download -qq bash:arm64)
  rm -rf "$cache/bash-arm64"
  dpkg-deb -x "$cache"/debs/bash_*_arm64.deb "$cache/bash-arm64"
fi
