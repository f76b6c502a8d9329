#!/bin/sh
# install-missing.sh [APT OPTION...] PACKAGE...: installs the Debian packages
# that are not installed yet, which needs root; does nothing when all are.
# Options go to apt-get install. A package of another architecture (":arm64")
# has that architecture added to dpkg first.
set -eu
options=""
while [ $# -gt 0 ] && [ "${1#-}" != "$1" ]; do
  options="$options $1"
  shift
done
missing=""
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" != 0 ]; then
  echo "missing Debian packages:$missing (run as root to install them)" >&2
  exit 1
fi
echo "installing:$missing"
case $missing in
  *:arm64*) dpkg --print-foreign-architectures | grep -qx arm64 || dpkg --add-architecture arm64 ;;
esac
apt-get update -qq
# shellcheck disable=SC2086 # both lists are split into words on purpose
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $options $missing
