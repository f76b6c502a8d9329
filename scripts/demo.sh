#!/bin/sh
# Shows tolvik's main job on the bundled packages root: the system it runs on,
# the packages made for it, a dry run, a real installation of everything
# available into a throw-away prefix under /tmp, and what that installed.
set -eu
tolvik=${1:-build/tolvik}
root=$(cd "$(dirname "$0")/../examples/packages" && pwd)

# The example scripts install below this prefix and nowhere else.
TOLVIK_DEMO_PREFIX=${TOLVIK_DEMO_PREFIX:-$(mktemp -d /tmp/tolvik-demo.XXXXXX)}
export TOLVIK_DEMO_PREFIX

step() { printf '\n\033[1m==> %s\033[0m\n' "$*"; }

step "tolvik detect"
"$tolvik" detect

# Use the detected system when the examples have a directory for it, else a bundled one.
id=$(NO_COLOR=1 "$tolvik" detect | sed -n 's/^ *OS标识符: *//p')
if [ -n "$id" ] && [ -d "$root/$id" ]; then
  set -- -p "$root"
else
  echo "(no example packages for \"$id\"; using --os ubuntu-22.04)"
  set -- -p "$root" --os ubuntu-22.04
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
find "$TOLVIK_DEMO_PREFIX" -type f | sort
step "$TOLVIK_DEMO_PREFIX/installed.log"
cat "$TOLVIK_DEMO_PREFIX/installed.log"
step "$TOLVIK_DEMO_PREFIX/bin/demo-tool"
"$TOLVIK_DEMO_PREFIX/bin/demo-tool"

step "tolvik install legacy-driver $*   (its script is missing: this one fails, status 1)"
if "$tolvik" install legacy-driver "$@"; then
  echo "unexpected: legacy-driver installed" >&2
  exit 1
fi
echo "(exit status 1, as expected)"
