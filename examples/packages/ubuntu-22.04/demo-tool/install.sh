# Copies the tool from this folder into the demo prefix.
set -eu
prefix="${TOLVIK_DEMO_PREFIX:-/tmp/tolvik-demo}"
mkdir -p "$prefix/bin"
sed "s|@GREETING@|$DEMO_GREETING|" files/demo-tool > "$prefix/bin/demo-tool"
chmod 0755 "$prefix/bin/demo-tool"
echo "$TOLVIK_PKG_NAME $TOLVIK_PKG_VERSION ($TOLVIK_OS_ID, $TOLVIK_PKG_MANAGER, $TOLVIK_ARCH)" >> "$prefix/installed.log"
