#!/bin/bash
# Keeps the Chinese edition of the docs in step with the English one: each
# pair of files (README.md and README.zh-CN.md, docs/tolvik.1 and
# docs/tolvik.zh_CN.1) must name the same options and the same commands.
# An option is every --word token; a command is every `tolvik WORD` in code:
# Markdown code spans and blocks, man page request lines and examples.
# Prints what one file of a pair names and the other lacks, and ends with 1.
#
# Usage: editions_in_step.sh ENGLISH CHINESE [ENGLISH CHINESE ...]
set -euo pipefail

# plain FILE: the text of FILE, with a man page's escapes for '-' and for
# fonts taken out so that \-\-all reads --all.
plain() {
  case $1 in
    *.1) sed -e 's/\\-/-/g' -e 's/\\f[A-Z]//g' -e 's/\\f([A-Z][A-Z]//g' -e 's/\\f\[[^]]*\]//g' -e 's/\\[&%]//g' "$1" ;;
    *) cat "$1" ;;
  esac
}

# code FILE: the lines of FILE that show commands as typed: in Markdown the
# fenced blocks and the inline code spans, in a man page the request lines
# (not comments) and the .EX example blocks. Shell comments are prose.
code() {
  code_lines "$1" | sed -E 's/(^|[[:space:]])#.*//'
}

code_lines() {
  case $1 in
    *.1) plain "$1" | awk '/^\.EX/ { ex = 1 } /^\.EE/ { ex = 0 }
           ex || (/^[.'"'"']/ && !/^[.'"'"']\\"/)' ;;
    *) awk '/^[ \t]*```/ { fenced = !fenced; next }
           fenced { print; next }
           { n = split($0, part, "`"); for (i = 2; i <= n; i += 2) print part[i] }' "$1" ;;
  esac
}

# names FILE: one line per option and command that FILE names.
names() {
  plain "$1" | grep -oE -- '--[a-z][a-z0-9]*(-[a-z0-9]+)*' | sed 's/^/option /' || true
  code "$1" | grep -oE '(^|[^[:alnum:]_-])tolvik +[a-z][a-z-]*' | sed -E 's/.*tolvik +/command tolvik /' || true
}

# lacks FILE OTHER: reports what FILE names and OTHER does not; status 1 when
# there is anything.
lacks() {
  local missing
  missing=$(comm -23 <(names "$1" | sort -u) <(names "$2" | sort -u))
  [ -z "$missing" ] && return 0
  echo "$1 names what $2 lacks:"
  while IFS= read -r name; do echo "  $name"; done <<<"$missing"
  return 1
}

if [ $# -eq 0 ] || [ $(($# % 2)) -ne 0 ]; then
  echo "usage: editions_in_step.sh ENGLISH CHINESE [ENGLISH CHINESE ...]" >&2
  exit 2
fi
status=0
while [ $# -ge 2 ]; do
  lacks "$1" "$2" || status=1
  lacks "$2" "$1" || status=1
  shift 2
done
exit "$status"
