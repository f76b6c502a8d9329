#!/bin/sh
# Shows tolvik's main job on the bundled packages root: the system it runs on,
# the packages made for it, a dry run, a real installation of everything
# available into a throw-away prefix under /tmp, and what that installed.
# The packages root is a copy of examples/packages with the example .deb
# files built into it, so the examples stay as they are.
set -eu
tolvik=${1:-build/tolvik}
examples=$(cd "$(dirname "$0")/../examples" && pwd)

# The example scripts install below this prefix and nowhere else; dpkg
# installs the example .deb into a dpkg root inside it (DPKG_ROOT).
TOLVIK_DEMO_PREFIX=${TOLVIK_DEMO_PREFIX:-$(mktemp -d /tmp/tolvik-demo.XXXXXX)}
export TOLVIK_DEMO_PREFIX
DPKG_ROOT=$TOLVIK_DEMO_PREFIX/dpkg-root
export DPKG_ROOT
[ "$(id -u)" = 0 ] || { DPKG_FORCE=not-root; export DPKG_FORCE; }
mkdir -p "$DPKG_ROOT/var/lib/dpkg/info" "$DPKG_ROOT/var/lib/dpkg/updates"
touch "$DPKG_ROOT/var/lib/dpkg/status"
root=$TOLVIK_DEMO_PREFIX/media/packages
mkdir -p "$root"
cp -R "$examples/packages/." "$root/"
sh "$examples/build-debs.sh" "$root"

step() { printf '\n==> %s\n' "$*"; }

step "tolvik detect"
"$tolvik" detect

# Use the detected system when the examples have a directory that fits it
# (tolvik's own choice of directory decides), else a bundled one.
if NO_COLOR=1 "$tolvik" list -p "$root" | grep -q '没有可用的离线安装包'; then
  echo "(the examples have no directory for this system; using --os ubuntu-22.04)"
  set -- -p "$root" --os ubuntu-22.04
else
  set -- -p "$root"
fi

step "tolvik list $*"
"$tolvik" list "$@"

step "tolvik info demo-tool $*"
"$tolvik" info demo-tool "$@"

step "tolvik install demo-docs --dry-run $*"
"$tolvik" install demo-docs --dry-run "$@"

step "tolvik install --all $*   (prefix: $TOLVIK_DEMO_PREFIX)"
"$tolvik" install --all "$@"

step "installed files"
find "$TOLVIK_DEMO_PREFIX" -path "$root" -prune -o -path "$DPKG_ROOT/var" -prune -o -type f -print | sort
step "$TOLVIK_DEMO_PREFIX/installed.log"
cat "$TOLVIK_DEMO_PREFIX/installed.log"
step "$TOLVIK_DEMO_PREFIX/bin/demo-tool"
"$TOLVIK_DEMO_PREFIX/bin/demo-tool"
step "$DPKG_ROOT/usr/bin/offline-hello   (installed by dpkg from the .deb for this architecture)"
"$DPKG_ROOT/usr/bin/offline-hello"

step "tolvik install legacy-driver $*   (its script is missing: this one fails, status 1)"
if "$tolvik" install legacy-driver "$@"; then
  echo "unexpected: legacy-driver installed" >&2
  exit 1
fi
echo "(exit status 1, as expected)"
