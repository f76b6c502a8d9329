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

status=0
while [ $# -ge 2 ]; do
  english=$1 chinese=$2
  shift 2
  only_english=$(comm -23 <(names "$english" | sort -u) <(names "$chinese" | sort -u))
  only_chinese=$(comm -13 <(names "$english" | sort -u) <(names "$chinese" | sort -u))
  if [ -n "$only_english" ]; then
    printf '%s names what %s lacks:\n%s\n' "$english" "$chinese" "$(sed 's/^/  /' <<<"$only_english")"
    status=1
  fi
  if [ -n "$only_chinese" ]; then
    printf '%s names what %s lacks:\n%s\n' "$chinese" "$english" "$(sed 's/^/  /' <<<"$only_chinese")"
    status=1
  fi
done
exit "$status"
