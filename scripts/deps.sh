#!/bin/sh
# Installs the Debian packages the build and the tests need, only when one is missing.
set -eu
packages="g++ cmake ninja-build pkg-config file libyaml-dev libutf8proc-dev libgtest-dev bash bash-completion zsh fish shellcheck clang-19 libclang-rt-19-dev"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" != 0 ]; then
  echo "missing Debian packages:$missing (run as root to install them)" >&2
  exit 1
fi
echo "installing:$missing"
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
