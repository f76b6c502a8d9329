#!/bin/bash
# Installs the .deb in this folder that is built for this machine's
# architecture (tolvik hands it over as TOLVIK_ARCH: amd64, arm64, ...),
# or an architecture-independent one. dpkg installs the same .deb again
# without harm, so the script is safe to run twice.
set -euo pipefail
shopt -s nullglob
debs=(./*_"$TOLVIK_ARCH".deb ./*_all.deb)
if [ "${#debs[@]}" -eq 0 ]; then
  echo "no .deb for $TOLVIK_ARCH in $PWD" >&2
  exit 1
fi
dpkg -i "${debs[@]}"
