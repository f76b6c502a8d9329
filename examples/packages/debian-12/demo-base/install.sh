#!/bin/sh
# Installs the demo library under the demo prefix. Runs under bash, in this folder.
set -eu
prefix="${TOLVIK_DEMO_PREFIX:-/tmp/tolvik-demo}"
mkdir -p "$prefix/lib/$TOLVIK_PKG_NAME"
echo "$TOLVIK_PKG_VERSION" > "$prefix/lib/$TOLVIK_PKG_NAME/VERSION"
echo "$DEMO_LIB_NAME built for $TOLVIK_OS_ID/$TOLVIK_ARCH" > "$prefix/lib/$TOLVIK_PKG_NAME/$DEMO_LIB_NAME.txt"
echo "$TOLVIK_PKG_NAME $TOLVIK_PKG_VERSION ($TOLVIK_OS_ID, $TOLVIK_PKG_MANAGER, $TOLVIK_ARCH)" >> "$prefix/installed.log"
echo "demo-base installed into $prefix/lib/$TOLVIK_PKG_NAME"
