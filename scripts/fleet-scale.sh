#!/bin/bash
# Measures, side by side in one run, a fresh rollout to 1, 4, 8, 16 and 32
# simulated hosts (scripts/fleet/hosts.sh) three ways on the same hosts:
#  - floor: a plain parallel loop (xargs -P) that copies the same bytes (the
#    binary's tarball and the host's OS directory tarball) over the same sshd
#    with scp and runs the same `tolvik install --all` with ssh;
#  - role: the Ansible role as shipped (site.yml, forks at the number of
#    hosts), with the controller's CPU time (user + system of
#    ansible-playbook and everything it waited for);
#  - rerun: the role once more with nothing changed (every host must report
#    changed=0).
# For each, the hosts' CPU too (fleet_hosts_cpu: sshd and all it ran), which
# on this one machine competes with the controller's: unlike wall time, CPU
# seconds hardly depend on what else loads the machine.
# Writes docs/fleet-scaling.tsv and the plot docs/fleet-scaling.svg. Uses the
# release in dist/ (make dist). Not part of CI.
set -euo pipefail

fleet_repo=$(cd "$(dirname "$0")/.." && pwd)
dist=${DIST_DIR:-$fleet_repo/dist}
sizes=${SIZES:-"1 4 8 16 32"}
[ "$(id -u)" = 0 ] || { echo "fleet-scale: needs root" >&2; exit 1; }
[ -f "$dist/SHA256SUMS" ] || { echo "fleet-scale: run make dist first" >&2; exit 1; }
fleet_work=$(mktemp -d /tmp/tolvik-fleet-scale.XXXXXX)
# shellcheck source=scripts/fleet/hosts.sh
source "$fleet_repo/scripts/fleet/hosts.sh" "$fleet_work"
# shellcheck source=scripts/fleet/packages.sh
source "$fleet_repo/scripts/fleet/packages.sh"
trap 'fleet_stop_hosts || true; rm -rf "$fleet_work"' EXIT

systems=(debian-12 ubuntu-22.04 kylin-v10 centos-7)
packages=$fleet_work/packages
fleet_packages_root "$packages"
rm -rf "$packages/debian-12/broken" "$packages/uos-20"
fleet_keys
export ANSIBLE_CONFIG=$fleet_work/ansible.cfg ANSIBLE_HOME=$fleet_work/ansible-home ANSIBLE_NOCOLOR=1
binary_tarball=$(ls "$dist"/tolvik-*-linux-amd64.tar.gz)

# The floor's bytes: the OS directories packed as the role packs them.
mkdir -p "$fleet_work/floor-cache"
for os in "${systems[@]}"; do
  tar --create --format=gnu --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 \
    -C "$packages" "$os" | gzip -n >"$fleet_work/floor-cache/$os.tar.gz"
done

# floor_host ADDRESS SYSTEM: one host of the floor.
floor_host() {
  local ssh_opts=(-F /dev/null -i "$fleet_work/id" -o UserKnownHostsFile="$fleet_work/known_hosts"
    -o StrictHostKeyChecking=yes -o BatchMode=yes -o IdentitiesOnly=yes)
  # The remote command is built here on purpose: names of this side's files.
  # shellcheck disable=SC2029
  scp -q "${ssh_opts[@]}" "$binary_tarball" "$fleet_work/floor-cache/$2.tar.gz" "root@$1:/root/" &&
    ssh "${ssh_opts[@]}" "root@$1" "mkdir -p /root/floor/packages && cd /root/floor &&
      tar -xzf /root/$(basename "$binary_tarball") && tar -xzf /root/$2.tar.gz -C packages &&
      ./tolvik-*/tolvik install --all -p packages --report report.json >/dev/null"
}
export -f floor_host
export fleet_work binary_tarball

seconds_since() { echo "$(date +%s.%N) - $1" | bc; }

# role RUN N: one role run to N hosts; prints its seconds, the controller's
# CPU seconds and the hosts' CPU seconds, tab-separated.
role() {
  local started cpu hosts_before
  hosts_before=$(fleet_hosts_cpu)
  started=$(date +%s.%N)
  /usr/bin/time -f '%U %S' -o "$fleet_work/cpu" ansible-playbook -i "$inventory" "$fleet_repo/ansible/site.yml" \
    -e "tolvik_summary_dir=$fleet_work/summary" >"$fleet_work/$1-$2.log" 2>&1 ||
    { tail -30 "$fleet_work/$1-$2.log" >&2; exit 1; }
  cpu=$(awk '{print $1 + $2}' "$fleet_work/cpu")
  printf '%.1f\t%.1f\t%.1f' "$(seconds_since "$started")" "$cpu" "$(echo "$(fleet_hosts_cpu) - $hosts_before" | bc)"
}

table=$fleet_repo/docs/fleet-scaling.tsv
{
  echo "# fresh rollout to N simulated hosts (forks N); $(nproc) cores, load before: $(cut -d' ' -f1 /proc/loadavg)"
  printf 'hosts\tfloor_s\tfloor_hosts_cpu_s\trole_s\trole_cpu_s\trole_hosts_cpu_s\trerun_s\trerun_cpu_s'
  printf '\trerun_hosts_cpu_s\trerun_changed\n'
} >"$table"

for n in $sizes; do
  rm -rf "$fleet_work/hosts" "$fleet_work/cache" && mkdir -p "$fleet_work/hosts" && : >"$fleet_work/known_hosts"
  fleet_ansible_config "$ANSIBLE_CONFIG"
  sed -i "s/^forks = .*/forks = $n/" "$ANSIBLE_CONFIG"
  inventory=$fleet_work/inventory.ini
  echo "[tolvik_hosts]" >"$inventory"
  : >"$fleet_work/floor-hosts"
  for ((i = 0; i < n; i++)); do
    addr=127.0.1.$((i + 2))
    fleet_start_host "h$i" "$addr" "$fleet_repo/scripts/fleet/os-release/${systems[i % 4]}"
    echo "h$i ansible_host=$addr" >>"$inventory"
    echo "$addr ${systems[i % 4]}" >>"$fleet_work/floor-hosts"
  done
  { echo "[tolvik_hosts:vars]"; fleet_connection_vars
    echo "tolvik_release_dir=$dist"; echo "tolvik_packages_root=$packages"
    echo "tolvik_remote_dir=/root/tolvik"; echo "tolvik_controller_cache=$fleet_work/cache"; } >>"$inventory"
  fleet_wait_hosts

  hosts_before=$(fleet_hosts_cpu)
  started=$(date +%s.%N)
  # shellcheck disable=SC2016 # $0 and $1 are the inner shell's arguments
  xargs -P "$n" -L 1 bash -c 'floor_host "$0" "$1"' <"$fleet_work/floor-hosts"
  floor=$(printf '%.1f\t%.1f' "$(seconds_since "$started")" "$(echo "$(fleet_hosts_cpu) - $hosts_before" | bc)")
  fresh=$(role fresh "$n")
  rerun=$(role rerun "$n")
  changed=$(grep -cE '^h[0-9]+ +: ok=[0-9]+ +changed=0 ' "$fleet_work/rerun-$n.log" || true)
  printf '%s\t%s\t%s\t%s\t%s\n' "$n" "$floor" "$fresh" "$rerun" "$((n - changed))" | tee -a "$table"
  fleet_stop_hosts
done
python3 "$fleet_repo/scripts/fleet/plot.py" "$table" "$fleet_repo/docs/fleet-scaling.svg"
echo "fleet-scale: wrote $table and docs/fleet-scaling.svg"
