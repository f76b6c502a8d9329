#!/bin/sh
# Writes the bash, zsh and fish completion scripts of the tolvik binary BIN
# into DIR as tolvik.bash, _tolvik and tolvik.fish: the one way `make install`
# and the release tarballs get them.
set -eu
bin=$1 dir=$2
mkdir -p "$dir"
env -i PATH=/usr/bin:/bin "$bin" completion bash >"$dir/tolvik.bash"
env -i PATH=/usr/bin:/bin "$bin" completion zsh >"$dir/_tolvik"
env -i PATH=/usr/bin:/bin "$bin" completion fish >"$dir/tolvik.fish"
