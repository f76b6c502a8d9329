#!/bin/sh
# Shows what tolvik does on this machine.
set -eu
tolvik=${1:-build/tolvik}
"$tolvik" --help
"$tolvik" detect
