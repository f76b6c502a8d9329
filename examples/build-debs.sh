#!/bin/sh
# Builds the example package's .deb files, one per architecture, from the
# tree in examples/deb/offline-hello, and copies them into every
# offline-hello folder of the packages root given:
#
#   sh examples/build-debs.sh PACKAGES_ROOT
#
# Run it on a copy of examples/packages (the demo and the tests do) so that
# the examples themselves stay free of built files.
set -eu
root=${1:?usage: build-debs.sh PACKAGES_ROOT}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tolvik-debs.XXXXXX")
trap 'rm -rf "$work"' EXIT
version=$(sed -n 's/^Version: //p' "$here/deb/offline-hello/DEBIAN/control")
for arch in amd64 arm64; do
  rm -rf "$work/tree"
  cp -R "$here/deb/offline-hello" "$work/tree"
  chmod -R go-w "$work/tree"
  echo "Architecture: $arch" >>"$work/tree/DEBIAN/control"
  deb=$work/offline-hello_${version}_$arch.deb
  dpkg-deb --root-owner-group --build "$work/tree" "$deb" >/dev/null
  for folder in "$root"/*/offline-hello; do
    cp "$deb" "$folder/"
  done
done
