#!/bin/bash
# Benchmarks tolvik against the floor each job has on this machine and prints
# one table of ratios. The two sides of a row are measured in the same
# hyperfine call, one after the other.
#
# Each ratio is given twice: by CPU time (user + system, children included;
# the mean over the runs), which other work on the machine hardly moves, and
# by wall time (the median), which is what a user waits. The verdict is taken
# on CPU time; the wall ratios are only as steady as the machine is quiet.
#
#   bench/run.sh        build directory: $BENCH_BUILD, default build-bench in the checkout
#
# Fixture roots are written under a fresh directory in /tmp and removed at the
# end. The plot of list time against package count goes to docs/list-scaling.svg.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$repo/build-bench}
svg=$repo/docs/list-scaling.svg

need_tools() {
  local missing=()
  command -v hyperfine >/dev/null || missing+=(hyperfine)
  [ -x /usr/bin/time ] || missing+=(time)
  command -v gnuplot >/dev/null || missing+=(gnuplot-nox)
  [ ${#missing[@]} -eq 0 ] && return
  echo "installing: ${missing[*]}" >&2
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

need_tools
echo "building tolvik (Release) in $build" >&2
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target tolvik >/dev/null
tolvik=$build/tolvik

work=$(mktemp -d /tmp/tolvik-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

echo "writing fixture roots under $work" >&2
gen=$repo/bench/gen-root.sh
for n in 1000 10000 50000 100000; do bash "$gen" "$work/chain$n" "$n" chain; done
bash "$gen" "$work/trivial300" 300 plain
bash "$gen" "$work/flood" 1 flood

# measure NAME RUNS WARMUPS [hyperfine options] COMMAND...: results into
# $work/NAME.csv, one line per command.
measure() {
  local name=$1 runs=$2 warmups=$3
  shift 3
  echo "measuring: $name" >&2
  hyperfine --style none --warmup "$warmups" --runs "$runs" --export-csv "$work/$name.csv" "$@" >/dev/null
}

# wall NAME N, cpu NAME N: seconds taken by the Nth command of NAME.
wall() { awk -F, -v n="$2" 'NR == n + 1 { print $4 }' "$work/$1.csv"; }
cpu() { awk -F, -v n="$2" 'NR == n + 1 { print $5 + $6 }' "$work/$1.csv"; }

# Peak resident set size of a command, in KiB.
peak_rss() {
  /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null
  cat "$work/rss"
}

list() { echo "$tolvik list -p $work/chain$1 --os kylin-v10"; }
dryrun() { echo "$tolvik install --dry-run -p $work/chain$1 --os kylin-v10 p000000"; }

# The freshly written roots are in the page cache already; one warm-up run
# per command keeps it so for the smaller ones.
measure list10k 5 1 "$(list 10000)" "find $work/chain10000 -name package.yaml -exec cat {} + >/dev/null"
measure list1k 10 1 "$(list 1000)"
measure list50k 3 1 "$(list 50000)"
measure resolve 3 1 "$(dryrun 100000)" "$(dryrun 10000)"
measure list100k 2 0 "$(list 100000)"

# The floor runs each script the way tolvik does: bash, in the package folder,
# stdin from /dev/null, output discarded.
measure install300 5 1 "$tolvik install --all -p $work/trivial300 --os kylin-v10" \
  "for d in $work/trivial300/kylin-v10/*/; do cd \"\$d\" && bash install.sh </dev/null >/dev/null 2>&1; done"

# No shell between hyperfine and the program: start-up is all there is.
measure startup 200 20 -N "$tolvik --help" /bin/true

echo "measuring: memory" >&2
rss_list=$(peak_rss "$tolvik" list -p "$work/chain10000" --os kylin-v10)
rss_flood=$(peak_rss "$tolvik" install --all -p "$work/flood" --os kylin-v10)

# The plot: list time against package count, with the line that a cost per
# package fixed at its 1,000-package value would give.
for n in 1000 10000 50000 100000; do
  echo "$n $(wall "list$((n / 1000))k" 1) $(cpu "list$((n / 1000))k" 1)"
done >"$work/list.dat"
mkdir -p "$(dirname "$svg")"
gnuplot <<GNUPLOT
set terminal svg size 640,400 dynamic font "sans,11"
set output "$svg"
set title "tolvik list: time against number of packages"
set xlabel "packages"
set ylabel "seconds"
set key top left
set grid
plot "$work/list.dat" using 1:3 with linespoints pointtype 7 title "CPU time (mean)", \
     "$work/list.dat" using 1:2 with linespoints pointtype 6 title "wall time (median)", \
     (x * $(cpu list1k 1) / 1000) with lines dashtype 2 title "linear from 1,000 packages (CPU)"
GNUPLOT

# The ratio rows: name, tolvik side, floor side (hyperfine results), what the
# floor is, unit of the ratio, target. Each becomes: name, wall and CPU seconds
# of tolvik, wall and CPU seconds of the floor, what the floor is, unit, target.
{
  echo "list, 10,000 packages|list10k 1|list10k 2|find+cat|×|2.0"
  echo "install --all, 300 trivial packages|install300 1|install300 2|bash loop|×|1.10"
  echo "resolution: dry-run of a chain, 100,000 against 10,000|resolve 1|resolve 2|||12"
  echo "start-up: --help|startup 1|startup 2|/bin/true|×|3"
} | while IFS='|' read -r name ours floor floorname unit target; do
  echo "$name|$(wall $ours)|$(cpu $ours)|$(wall $floor)|$(cpu $floor)|$floorname|$unit|$target"
done >"$work/rows"

awk -F'|' -v l1w="$(wall list1k 1)" -v l1c="$(cpu list1k 1)" -v l10w="$(wall list10k 1)" \
    -v l10c="$(cpu list10k 1)" -v l50w="$(wall list50k 1)" -v l50c="$(cpu list50k 1)" \
    -v rl="$rss_list" -v rf="$rss_flood" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" -v cores="$(nproc)" '
  function t(s) { return s < 1 ? sprintf("%.1f ms", s * 1000) : sprintf("%.2f s", s) }
  function times(w, c) { return t(w) " (CPU " t(c) ")" }
  function verdict(value, target) { return value <= target ? "met" : "MISSED" }
  BEGIN {
    printf "\n%d cores; load average at the end: %s\n\n", cores, load
    print "| row | tolvik | floor | measured, CPU time | measured, wall time | target | |"
    print "|---|---|---|---|---|---|---|"
  }
  {
    rc = $3 / $5; rw = $2 / $4
    printf "| %s | %s | %s%s | %.2f%s | %.2f%s | ≤ %s%s | %s |\n", $1, times($2, $3), times($4, $5),
      ($6 == "" ? "" : " " $6), rc, $7, rw, $7, $8, $7, verdict(rc, $8)
    if (NR == 1) {
      sc = (l50c / 50000) / (l1c / 1000); sw = (l50w / 50000) / (l1w / 1000)
      printf "| scaling of list: per-package cost, 50,000 against 1,000 | 1k: %s; 10k: %s; 50k: %s | linear | %.2f | %.2f | ≤ 1.5 | %s |\n",
        times(l1w, l1c), times(l10w, l10c), times(l50w, l50c), sc, sw, verdict(sc, 1.5)
    }
  }
  END {
    printf "| memory: peak RSS of list, 10,000 packages | %.1f MiB | — | %.1f MiB | | ≤ 64 MiB | %s |\n",
      rl / 1024, rl / 1024, verdict(rl / 1024, 64)
    printf "| memory: peak RSS of install, a script writing 1 GiB | %.1f MiB | — | %.1f MiB | | ≤ 32 MiB | %s |\n",
      rf / 1024, rf / 1024, verdict(rf / 1024, 32)
  }' "$work/rows"
echo
echo "plot: $svg"
