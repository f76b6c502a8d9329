# shellcheck shell=bash
# Bookkeeping of the release checks (sourced by dist-check, realpkg-test and
# the fleet test): each check reports "ok: WHAT" on standard output or
# "FAIL: WHAT" on standard error, and the failures are counted.

failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# checks_done NAME: the closing line; status 1 when a check failed.
checks_done() {
  if [ "$failures" -gt 0 ]; then
    echo "$1: $failures check(s) failed" >&2
    exit 1
  fi
  echo "$1: all checks passed"
}
