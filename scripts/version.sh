#!/bin/sh
# Prints tolvik's version, read from the project() line of CMakeLists.txt,
# the one place it is written.
set -eu
sed -n 's/^project(tolvik VERSION \([0-9][0-9.]*\).*/\1/p' "$(dirname "$0")/../CMakeLists.txt"
