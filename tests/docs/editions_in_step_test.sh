#!/bin/bash
# Runs editions_in_step.sh on small pairs of files and compares its exact
# output and exit status: a pair in step passes silently; options and
# commands that one file of a pair lacks are named, in either direction,
# while prose and shell comments that mention tolvik are not commands.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0

# expect NAME STATUS OUTPUT FILES...: the check over FILES ends with STATUS
# and prints exactly OUTPUT.
expect() {
  local name=$1 status=$2 want=$3 got rc=0
  shift 3
  got=$(bash "$here/editions_in_step.sh" "$@") || rc=$?
  if [ "$rc" != "$status" ] || [ "$got" != "$want" ]; then
    printf 'FAIL %s: status %s, output:\n%s\nwant status %s, output:\n%s\n' "$name" "$rc" "$got" "$status" "$want"
    failures=$((failures + 1))
  fi
}

cat >en.md <<'MD'
Run `tolvik list --os ID` first; tolvik does nothing else.

```sh
sudo ./tolvik install --all   # then tolvik waits
tolvik seal -p DIR
```

`--expires DATE` ends it.
MD
cat >zh.md <<'MD'
先运行 `tolvik list --os ID`。

```sh
sudo ./tolvik install --all   # 然后等它结束
```

`--only-zh` 只在中文版里。
MD
cat >en.1 <<'MAN'
.\" tolvik writes this page
.SY "tolvik import"
.RB [ \-\-baseline
.IR file ]
.YS
Then tolvik runs \fB\-\-os\fR.
.EX
tolvik detect
.EE
MAN
cat >zh.1 <<'MAN'
.\" tolvik 的手册页
.SY "tolvik import"
.YS
然后 tolvik 使用 \fB\-\-os\fR。
.EX
tolvik detect
.EE
MAN
cp en.md same.md
cp en.1 same.1

expect "files in step" 0 "" en.md same.md en.1 same.1
expect "each side names what it alone has" 1 "en.md names what zh.md lacks:
  command tolvik seal
  option --expires
zh.md names what en.md lacks:
  option --only-zh
en.1 names what zh.1 lacks:
  option --baseline" en.md zh.md en.1 zh.1

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "editions_in_step: all cases passed"
