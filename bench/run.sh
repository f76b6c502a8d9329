#!/bin/bash
# Benchmarks tolvik against the floor each job has on this machine and prints
# one table of ratios. The two sides of a row run in turns, round after round,
# so that both meet the same load on the machine.
#
# Each ratio is given twice, from medians over the runs: by CPU time (user +
# system, children included), which other work on the machine moves less, and
# by wall time, which is what a user waits. The verdict is taken on CPU time;
# the wall ratios are only as steady as the machine is quiet.
#
#   bench/run.sh        build directory: $BENCH_BUILD, default build-bench in the checkout
#
# Fixture roots are written under /tmp/tolvik-bench-roots and kept for the next
# run. The plot of list time against package count goes to docs/list-scaling.svg.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$repo/build-bench}
svg=$repo/docs/list-scaling.svg

sh "$repo/scripts/install-missing.sh" hyperfine time gnuplot-nox mmdebstrap apt-utils openssl >&2
echo "building tolvik (Release) in $build" >&2
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target tolvik read_floor stage_root >/dev/null
tolvik=$build/tolvik
floor=$build/read_floor

work=$(mktemp -d /tmp/tolvik-bench.XXXXXX)
# shellcheck source=scripts/debroots.sh
source "$repo/scripts/debroots.sh"
cleanup() {
  unmount_all
  # Never delete through a mount that is still there.
  if ! grep -q " $work/" /proc/mounts; then rm -rf "$work"; fi
}
trap cleanup EXIT

# The fixture roots (1,161,000 package folders) are kept for the next run: on
# some file systems removing them takes longer than all the measuring. They
# are written again when the generator has changed or an earlier writing did
# not finish.
roots=/tmp/tolvik-bench-roots
gen=$repo/bench/gen-root.sh
stamp=$(sha256sum <"$gen")
if [ "$(cat "$roots/stamp" 2>/dev/null)" != "$stamp" ]; then
  echo "writing fixture roots under $roots" >&2
  rm -rf "$roots"
  for n in 1000 10000 50000 100000; do bash "$gen" "$roots/chain$n" "$n" chain; done
  bash "$gen" "$roots/trivial300" 300 plain
  bash "$gen" "$roots/flood" 1 flood
  bash "$gen" "$roots/chatty1000" 1000 chatty
  bash "$gen" "$roots/empty1m" 1000000 empty
  echo "$stamp" >"$roots/stamp"
else
  echo "reading the fixture roots kept in $roots" >&2
  find "$roots" -type f -exec cat {} + >/dev/null  # into the page cache, as if just written
fi

fail() {
  echo "bench: this command failed: $*" >&2
  exit 1
}

clear_import() { rm -rf "$imported"; }
# A fresh Debian 12 root with the signed medium (an imported root and an apt
# repository of the same files) at /media, trusting the medium's signer.
fresh_install_root() {
  fresh_root minbase amd64 "$fresh" "$tolvik" "$medium" "$signed/keyring.pem" >/dev/null
  use_local_repository "$fresh" /media/repo
}
drop_install_root() {
  unmount_all
  rm -rf "$fresh"
}

# sample NAME ROUNDS COMMAND...: runs the commands (bash -c) in turn, ROUNDS
# times. Each run adds "WALL CPU" (seconds; CPU is user + system of the command
# and its children) to $work/NAME.K for the Kth command. The fixture roots have
# just been written or read and the program just built, so the caches are warm.
# When set, the functions named by $before and $after run, unmeasured, before
# and after each run (a fresh root for each turn, say).
sample() {
  local name=$1 rounds=$2 round k command TIMEFORMAT='%3R %3U %3S'
  shift 2
  echo "measuring: $name" >&2
  for ((round = 0; round < rounds; round++)); do
    k=0
    for command in "$@"; do
      k=$((k + 1))
      [ -z "${before:-}" ] || "$before"
      { time bash -c "$command" >/dev/null 2>&1; } 2>"$work/time" || fail "$command"
      [ -z "${after:-}" ] || "$after"
      awk '{ print $1, $2 + $3 }' "$work/time" >>"$work/$name.$k"
    done
  done
}

# wall NAME K, cpu NAME K: median seconds of the Kth command of NAME.
median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
wall() { cut -d' ' -f1 "$work/$1.$2" | median; }
cpu() { cut -d' ' -f2 "$work/$1.$2" | median; }

# Peak resident set size of a command, in KiB.
peak_rss() {
  /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null || fail "$*"
  cat "$work/rss"
}

list() { echo "$tolvik list -p $roots/chain$1 --os kylin-v10"; }
dryrun() { echo "$tolvik install --dry-run -p $roots/chain$1 --os kylin-v10 p000000"; }
check() { echo "$tolvik check -p $roots/chain$1 --os kylin-v10"; }

# The floor of list: a program that only opens, reads and closes every
# manifest and stats every script. find+cat, which a user would write, is
# shown for comparison.
sample list10k 9 "$(list 10000)" "$floor $roots/chain10000/kylin-v10" \
  "find $roots/chain10000 -name package.yaml -exec cat {} + >/dev/null"
sample list1k 10 "$(list 1000)"
sample list50k 3 "$(list 50000)"
sample list100k 3 "$(list 100000)" "$(list 10000)"
# What a TAB press after "install " asks on a large root: every package name.
sample complete10k 9 "$tolvik __complete -- install -p $roots/chain10000 --os kylin-v10 ''"
sample resolve 3 "$(dryrun 100000)" "$(dryrun 10000)"
sample check10k 9 "$(check 10000)" "$(list 10000)"

# The floor runs each script the way tolvik does: bash, in the package folder,
# stdin from /dev/null, output discarded. The loop runs in bash; the same loop
# in dash, whose fork is cheaper, is a stricter floor shown for comparison.
loop="for d in $roots/trivial300/kylin-v10/*/; do cd \"\$d\" && bash install.sh </dev/null >/dev/null 2>&1; done"
sample install300 5 "$tolvik install --all -p $roots/trivial300 --os kylin-v10" "$loop" "sh -c '$loop'"

# Verifying a signed medium: one package of 1 GiB (16 files of 64 MiB) sealed
# and signed with a throwaway key; the dry run verifies every file of the
# package against the list. The floor is sha256sum -c on the same list.
signed=$work/signed
mkdir -p "$signed/root/kylin-v10/big"
printf 'name: big\n' >"$signed/root/kylin-v10/big/package.yaml"
echo true >"$signed/root/kylin-v10/big/install.sh"
for i in $(seq 16); do head -c 64M /dev/urandom >"$signed/root/kylin-v10/big/part$i"; done
"$tolvik" seal -p "$signed/root" --serial 1 >/dev/null
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$signed/key.pem" \
  -out "$signed/keyring.pem" -subj /CN=bench -days 2 -addext keyUsage=digitalSignature 2>/dev/null
openssl cms -sign -binary -in "$signed/root/SHA256SUMS" -signer "$signed/keyring.pem" -inkey "$signed/key.pem" \
  -outform DER -out "$signed/root/SHA256SUMS.p7s"
export TOLVIK_STATE_DIR=$signed/state
sample verify1g 5 "$tolvik install --dry-run big -p $signed/root --os kylin-v10 --keyring $signed/keyring.pem" \
  "cd $signed/root && sha256sum -c --quiet SHA256SUMS"

# Real packages: the 89 .deb files a fresh Debian 12 minbase root lacks for
# vim-nox, tmux, htop, jq, tree, git and curl (scripts/debroots.sh; downloaded
# once, then cached). Importing them is compared with indexing the same
# directory for apt; installing the imported, signed root with installing the
# same programs by apt-get from a local repository of the same files, each in
# a fresh root (unpacked, given the medium and, for apt, its index read, all
# unmeasured) with no network, CPU counted for everything run inside.
debs=$(closure_debs)
imported=$work/imported
before=clear_import sample import 5 "$tolvik import -p $imported --os debian-12 $debs" \
  "apt-ftparchive packages $debs"
medium=$work/medium
mkdir -p "$medium"
"$tolvik" import -p "$medium/packages" --os debian-12 "$debs" >/dev/null
"$tolvik" seal -p "$medium/packages" --serial 1 >/dev/null
openssl cms -sign -binary -in "$medium/packages/SHA256SUMS" -signer "$signed/keyring.pem" \
  -inkey "$signed/key.pem" -outform DER -out "$medium/packages/SHA256SUMS.p7s"
local_repository "$debs" "$medium/repo"
fresh=$work/fresh
inside="env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 unshare -n chroot $fresh"
before=fresh_install_root after=drop_install_root sample install89 3 \
  "$inside tolvik install --all -p /media/packages" \
  "$inside env DEBIAN_FRONTEND=noninteractive apt-get install -y -q ${closure_programs[*]}"

# Start-up takes milliseconds: hyperfine runs the programs without a shell in
# between, with microsecond clocks, in rounds of 40 runs each so that the two
# sides still take turns. Each round's median wall time and mean CPU time go
# where sample puts its runs.
echo "measuring: start-up" >&2
for ((round = 0; round < 5; round++)); do
  hyperfine --style none -N --warmup 10 --runs 40 --export-csv "$work/startup.csv" \
    "$tolvik --help" /bin/true >/dev/null
  awk -F, -v dir="$work" 'NR > 1 { print $4, $5 + $6 >> (dir "/startup." (NR - 1)) }' "$work/startup.csv"
done

# Staging a verified root: 40 packages of a 2.5 MB payload and 25 small files
# each (about 100 MiB, 1,120 files), copied into a fresh staging directory and
# checked against the sums of every file, then removed; the floor copies the
# same root with cp -a and removes the copy. The list is made beforehand.
stage=$work/stage
mkdir -p "$stage/root/kylin-v10" "$stage/parent"
chmod 700 "$stage/parent"
for ((i = 0; i < 40; i++)); do
  d=$stage/root/kylin-v10/p$i
  mkdir -p "$d/lib"
  printf 'name: p%s\n' "$i" >"$d/package.yaml"
  echo : >"$d/install.sh"
  head -c 2500000 /dev/urandom >"$d/payload.bin"
  for ((j = 0; j < 25; j++)); do head -c 3000 /dev/urandom >"$d/lib/f$j"; done
done
(cd "$stage/root" && find . -type f -printf '%P\n' | sort | xargs -d '\n' sha256sum) >"$stage/list"
sample stage 7 "$build/stage_root $stage/root $stage/list $stage/parent" \
  "cp -a $stage/root $stage/copy && rm -rf $stage/copy"

echo "measuring: memory" >&2
rss_list=$(peak_rss "$tolvik" list -p "$roots/chain10000" --os kylin-v10)
# A root of empty folders: every folder is skipped, so what each command keeps
# per folder (its records and findings) is all that grows.
rss_list_empty=$(peak_rss "$tolvik" list -p "$roots/empty1m" --os kylin-v10)
rss_check_empty=$(peak_rss "$tolvik" check -p "$roots/empty1m" --os kylin-v10)
rss_flood=$(peak_rss "$tolvik" install --all -p "$roots/flood" --os kylin-v10)
# Half of these fail, so their output tails are kept for the report; the run
# as a whole fails, which is expected here (time then writes a line about the
# status before the figure).
rss_chatty=$(/usr/bin/time -f %M -o "$work/rss" "$tolvik" install --all -p "$roots/chatty1000" --os kylin-v10 \
  >/dev/null 2>&1; tail -n 1 "$work/rss")

# The plot: list time against package count, with the line that a cost per
# package fixed at its 1,000-package value would give.
for n in 1 10 50; do echo "${n}000 $(wall "list${n}k" 1) $(cpu "list${n}k" 1)"; done >"$work/list.dat"
mkdir -p "$(dirname "$svg")"
gnuplot <<GNUPLOT
set terminal svg size 640,400 dynamic font "sans,11"
set output "$svg"
set title "tolvik list: time against number of packages"
set xlabel "packages"
set ylabel "seconds"
set key top left
set grid
plot "$work/list.dat" using 1:3 with linespoints pointtype 7 title "CPU time (median)", \
     "$work/list.dat" using 1:2 with linespoints pointtype 6 title "wall time (median)", \
     (x * $(cpu list1k 1) / 1000) with lines dashtype 2 title "linear from 1,000 packages (CPU)"
GNUPLOT

# row NAME TOLVIK-CELL FLOOR-CELL CPU-VALUE WALL-VALUE UNIT TARGET [wall]: one
# line of the table; the verdict compares the CPU value with the target, or
# the wall value when the last word is "wall" (a target on what a user waits).
row() {
  awk -v name="$1" -v ours="$2" -v floor="$3" -v c="$4" -v w="$5" -v unit="$6" -v target="$7" -v by="${8:-cpu}" 'BEGIN {
    judged = by == "wall" ? w : c
    verdict = target == "" ? "" : judged <= target ? "met" : "MISSED"
    printf "| %s | %s | %s | %.2f%s | %s | %s | %s |\n", name, ours, floor, c, unit,
      (w == "" ? "" : sprintf("%.2f%s", w, unit)), (target == "" ? "—" : "≤ " target unit), verdict
  }'
}
# times NAME K: the wall and CPU time of a side, for a cell.
times() {
  awk -v w="$(wall "$1" "$2")" -v c="$(cpu "$1" "$2")" 'function t(s) {
    return s < 1 ? sprintf("%.1f ms", s * 1000) : sprintf("%.2f s", s) }
    BEGIN { print t(w) " (CPU " t(c) ")" }'
}
# ratio CLOCK A K B L: time (CLOCK: cpu or wall) of A's Kth command over B's Lth.
ratio() { awk -v a="$($1 "$2" "$3")" -v b="$($1 "$4" "$5")" 'BEGIN { print a / b }'; }
# scaling CLOCK: cost per package at 50,000 over that at 1,000.
scaling() { awk -v a="$($1 list50k 1)" -v b="$($1 list1k 1)" 'BEGIN { print (a / 50000) / (b / 1000) }'; }
# mib KIB: one decimal.
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

echo
echo "$(nproc) cores; load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| row | tolvik | floor | measured, CPU time | measured, wall time | target | |"
echo "|---|---|---|---|---|---|---|"
row "list, 10,000 packages" "$(times list10k 1)" "$(times list10k 2) read_floor" \
  "$(ratio cpu list10k 1 list10k 2)" "$(ratio wall list10k 1 list10k 2)" × 2.0
row "list, 10,000 packages, against find+cat" "$(times list10k 1)" "$(times list10k 3) find+cat" \
  "$(ratio cpu list10k 1 list10k 3)" "$(ratio wall list10k 1 list10k 3)" × ""
row "list, 100,000 packages against 10,000" "$(times list100k 1)" "$(times list100k 2)" \
  "$(ratio cpu list100k 1 list100k 2)" "$(ratio wall list100k 1 list100k 2)" "" 10.5
row "completion request for install, 10,000 packages" "$(times complete10k 1)" — \
  "$(awk -v s="$(cpu complete10k 1)" 'BEGIN { print s * 1000 }')" \
  "$(awk -v s="$(wall complete10k 1)" 'BEGIN { print s * 1000 }')" " ms" 100 wall
row "scaling of list: per-package cost, 50,000 against 1,000" \
  "1k: $(times list1k 1); 10k: $(times list10k 1); 50k: $(times list50k 1)" linear \
  "$(scaling cpu)" "$(scaling wall)" "" 1.5
row "check, 10,000 packages, against list" "$(times check10k 1)" "$(times check10k 2) list" \
  "$(ratio cpu check10k 1 check10k 2)" "$(ratio wall check10k 1 check10k 2)" × 2.0
row "install --all, 300 trivial packages" "$(times install300 1)" "$(times install300 2) bash loop" \
  "$(ratio cpu install300 1 install300 2)" "$(ratio wall install300 1 install300 2)" × 1.10
row "install --all, 300 trivial packages, against the loop in dash" "$(times install300 1)" \
  "$(times install300 3) dash loop" "$(ratio cpu install300 1 install300 3)" "$(ratio wall install300 1 install300 3)" × ""
row "resolution: dry-run of a chain, 100,000 against 10,000" "$(times resolve 1)" "$(times resolve 2)" \
  "$(ratio cpu resolve 1 resolve 2)" "$(ratio wall resolve 1 resolve 2)" "" 12
row "verifying a signed 1 GiB package, against sha256sum -c" "$(times verify1g 1)" "$(times verify1g 2) sha256sum -c" \
  "$(ratio cpu verify1g 1 verify1g 2)" "$(ratio wall verify1g 1 verify1g 2)" × 1.0
row "importing 89 real .deb files, against apt-ftparchive packages" "$(times import 1)" \
  "$(times import 2) apt-ftparchive" "$(ratio cpu import 1 import 2)" "$(ratio wall import 1 import 2)" × 1.0
row "installing the imported root (89 .debs, signed), against apt-get install" "$(times install89 1)" \
  "$(times install89 2) apt-get" "$(ratio cpu install89 1 install89 2)" "$(ratio wall install89 1 install89 2)" × 1.3
row "start-up: --help" "$(times startup 1)" "$(times startup 2) /bin/true" \
  "$(ratio cpu startup 1 startup 2)" "$(ratio wall startup 1 startup 2)" × 3
row "staging a verified root, 100 MiB in 1,120 files" "$(times stage 1)" "$(times stage 2) cp -a" \
  "$(ratio cpu stage 1 stage 2)" "$(ratio wall stage 1 stage 2)" × 1.5
row "memory: peak RSS of list, 10,000 packages" "$(mib "$rss_list") MiB" — "$(mib "$rss_list")" "" " MiB" 64
row "memory: peak RSS of check against list, 1,000,000 empty folders" "$(mib "$rss_check_empty") MiB" \
  "$(mib "$rss_list_empty") MiB list" "$(awk -v a="$rss_check_empty" -v b="$rss_list_empty" 'BEGIN { print a / b }')" "" × 1.2
row "memory: peak RSS of install, a script writing 1 GiB" "$(mib "$rss_flood") MiB" — "$(mib "$rss_flood")" "" " MiB" 32
row "memory: peak RSS of install --all, 1,000 packages writing 2 MB each" "$(mib "$rss_chatty") MiB" — \
  "$(mib "$rss_chatty")" "" " MiB" 32
echo
echo "plot: $svg"
echo "fixture roots kept for the next run: $roots (remove with: rm -rf $roots)"
