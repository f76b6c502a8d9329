# Writes the manual; the working directory is the package folder ($TOLVIK_PKG_DIR).
set -eu
prefix="${TOLVIK_DEMO_PREFIX:-/tmp/tolvik-demo}"
mkdir -p "$prefix/share/doc/demo-tool"
{
  echo "demo-tool 使用手册"
  echo "运行 $prefix/bin/demo-tool 查看问候语。"
  echo "安装自: $TOLVIK_PKG_DIR"
} > "$prefix/share/doc/demo-tool/README"
echo "$TOLVIK_PKG_NAME $TOLVIK_PKG_VERSION ($TOLVIK_OS_ID, $TOLVIK_PKG_MANAGER, $TOLVIK_ARCH)" >> "$prefix/installed.log"
