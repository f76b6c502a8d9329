#!/bin/bash
# Measures a fresh rollout (binary, packages by tarball, install --all) to 4,
# 8 and 16 simulated hosts (scripts/fleet/hosts.sh) with forks at 20, and
# writes docs/fleet-scaling.tsv and the plot docs/fleet-scaling.svg. Each
# size is rolled out ROUNDS times (default 2) on fresh hosts; the table
# keeps every round. Uses the release in dist/ (make dist). Not part of CI.
set -euo pipefail

fleet_repo=$(cd "$(dirname "$0")/.." && pwd)
dist=${DIST_DIR:-$fleet_repo/dist}
rounds=${ROUNDS:-2}
sizes=${SIZES:-"4 8 16"}
[ "$(id -u)" = 0 ] || { echo "fleet-scale: needs root" >&2; exit 1; }
[ -f "$dist/SHA256SUMS" ] || { echo "fleet-scale: run make dist first" >&2; exit 1; }
fleet_work=$(mktemp -d /tmp/tolvik-fleet-scale.XXXXXX)
# shellcheck source=scripts/fleet/hosts.sh
source "$fleet_repo/scripts/fleet/hosts.sh" "$fleet_work"
# shellcheck source=scripts/fleet/packages.sh
source "$fleet_repo/scripts/fleet/packages.sh"
trap 'fleet_stop_hosts || true; rm -rf "$fleet_work"' EXIT

systems=(debian-12 ubuntu-22.04 kylin-v10 centos-7)
fleet_packages_root "$fleet_work/packages"
rm -rf "$fleet_work/packages/debian-12/broken" "$fleet_work/packages/uos-20"
fleet_keys
export ANSIBLE_CONFIG=$fleet_work/ansible.cfg ANSIBLE_HOME=$fleet_work/ansible-home ANSIBLE_NOCOLOR=1
fleet_ansible_config "$ANSIBLE_CONFIG"
table=$fleet_repo/docs/fleet-scaling.tsv
{
  echo "# fresh rollout to N simulated hosts, forks 20; $(nproc) cores, load before: $(cut -d' ' -f1 /proc/loadavg)"
  printf 'hosts\tround\tseconds\n'
} >"$table"

for n in $sizes; do
  for ((round = 1; round <= rounds; round++)); do
    rm -rf "$fleet_work/hosts" && mkdir -p "$fleet_work/hosts" && : >"$fleet_work/known_hosts"
    inventory=$fleet_work/inventory.ini
    { echo "[tolvik_hosts]"; } >"$inventory"
    for ((i = 0; i < n; i++)); do
      addr=127.0.1.$((i + 2))
      fleet_start_host "h$i" "$addr" "$fleet_repo/scripts/fleet/os-release/${systems[i % 4]}"
      echo "h$i ansible_host=$addr" >>"$inventory"
    done
    { echo "[tolvik_hosts:vars]"; fleet_connection_vars
      echo "tolvik_release_dir=$dist"; echo "tolvik_packages_root=$fleet_work/packages"
      echo "tolvik_remote_dir=/root/tolvik"; echo "tolvik_controller_cache=$fleet_work/cache"; } >>"$inventory"
    fleet_wait_hosts
    started=$(date +%s.%N)
    ansible-playbook -i "$inventory" "$fleet_repo/ansible/site.yml" -e "tolvik_summary_dir=$fleet_work/summary" \
      >"$fleet_work/run-$n-$round.log" 2>&1 || { tail -30 "$fleet_work/run-$n-$round.log"; exit 1; }
    seconds=$(echo "$(date +%s.%N) - $started" | bc)
    printf '%s\t%s\t%.1f\n' "$n" "$round" "$seconds" | tee -a "$table"
    fleet_stop_hosts
    rm -rf "$fleet_work/cache"
  done
done
python3 "$fleet_repo/scripts/fleet/plot.py" "$table" "$fleet_repo/docs/fleet-scaling.svg"
echo "fleet-scale: wrote $table and docs/fleet-scaling.svg"
