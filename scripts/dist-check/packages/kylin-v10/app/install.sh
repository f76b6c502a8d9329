#!/bin/sh
# The first line names a shell that this root does not have: bash runs it anyway.
echo script >> /out/steps
printf '%s\n' "PKG_DIR=$TOLVIK_PKG_DIR" "PKG_NAME=$TOLVIK_PKG_NAME" "PKG_VERSION=$TOLVIK_PKG_VERSION" \
  "OS_ID=$TOLVIK_OS_ID" "PKG_MANAGER=$TOLVIK_PKG_MANAGER" "ARCH=$TOLVIK_ARCH" "GREETING=$GREETING" \
  "PWD=$PWD" > /out/env
echo "$MACHTYPE" > /out/machtype
read -r line || echo "stdin empty" >> /out/steps
