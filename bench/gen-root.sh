#!/bin/bash
# Writes a packages root for the benchmarks.
#
#   gen-root.sh ROOT COUNT chain   COUNT packages p000000 … ; each depends on the
#                                  next, so installing p000000 needs all of them
#   gen-root.sh ROOT COUNT plain   COUNT independent packages with do-nothing scripts
#   gen-root.sh ROOT 1 flood       one package whose script writes 1 GiB to stdout
#   gen-root.sh ROOT COUNT chatty  COUNT packages whose scripts each write 2 MB of
#                                  lines; every second one then fails
#   gen-root.sh ROOT COUNT empty   COUNT empty folders: no manifest, no script
#
# The OS directory is ROOT/kylin-v10 (run tolvik with --os kylin-v10). Manifests
# look like hand-written ones: several keys, a list, a mapping, Chinese text.
set -euo pipefail

root=$1 count=$2 kind=$3
osdir=$root/kylin-v10
mkdir -p "$osdir"

# One awk process writes every file; mkdir gets the folder names in bulk.
awk -v n="$count" 'BEGIN { for (i = 0; i < n; i++) printf "p%06d\n", i }' |
  (cd "$osdir" && xargs mkdir -p)
if [ "$kind" = empty ]; then exit 0; fi

awk -v dir="$osdir" -v n="$count" -v kind="$kind" 'BEGIN {
  for (i = 0; i < n; i++) {
    name = sprintf("p%06d", i)
    manifest = dir "/" name "/package.yaml"
    script = dir "/" name "/install.sh"
    printf "# Generated benchmark package %d of %d.\n", i + 1, n > manifest
    printf "name: %s\nversion: 1.%d.%d\n", name, i % 100, i % 7 > manifest
    printf "description: 基准测试软件包 %d（生成）\n", i > manifest
    printf "author: tolvik bench\nhomepage: https://example.invalid/%s\n", name > manifest
    printf "install_dir: /opt/bench/%s\ntags: [bench, generated]\n", name > manifest
    if (kind == "chain" && i + 1 < n) printf "dependencies:\n  - p%06d\n", i + 1 > manifest
    printf "env_vars:\n  BENCH_PKG: %s\n", name > manifest
    close(manifest)
    printf "#!/bin/bash\n" > script
    if (kind == "flood") printf "exec head -c 1073741824 /dev/zero\n" > script
    else if (kind == "chatty") printf "yes \"%s: 安装日志行\" | head -c 2000000\nexit %d\n", name, i % 2 > script
    else printf ":\n" > script
    close(script)
  }
}'
