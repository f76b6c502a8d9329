#!/bin/bash
# Builds the release of the current commit twice, in two different output
# folders, and checks that the tarballs and SHA256SUMS come out byte for byte
# the same.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/tolvik-dist-repro.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Both runs build the same commit, even when HEAD moves meanwhile.
commit=$(git -C "$src" rev-parse --verify HEAD)
for run in first second; do
  DIST_DIR=$work/$run DIST_COMMIT=$commit bash "$src/scripts/dist.sh"
done
status=0
for file in "$work"/first/*; do
  name=$(basename "$file")
  if cmp "$file" "$work/second/$name"; then
    echo "reproducible: $name $(sha256sum <"$file" | cut -c1-16)"
  else
    status=1
  fi
done
exit "$status"
