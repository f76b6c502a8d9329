#!/bin/sh
# Installs the Debian packages the build and the tests need, only when one is missing.
set -eu
exec sh "$(dirname "$0")/install-missing.sh" g++ cmake ninja-build pkg-config file libyaml-dev libutf8proc-dev libssl-dev libarchive-dev libzstd-dev liblzma-dev zlib1g-dev rpm \
  libgtest-dev ccache bash bash-completion zsh fish shellcheck clang-19 libclang-rt-19-dev groff-base
