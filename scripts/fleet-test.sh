#!/bin/bash
# The fleet test: the Ansible role rolls tolvik and a packages root out to
# simulated hosts on this machine (scripts/fleet/hosts.sh) and the fleet
# summary on the controller says what happened. Scenarios:
#  - check mode changes nothing on any host (tolvik --dry-run);
#  - a full rollout to four systems, one package failing (reason and output
#    tail in the summary), a host with no OS directory, an unreachable host
#    while the others finish, a packages root mounted read-only on a host,
#    the arm64 binary (faked architecture; runs through qemu's binfmt
#    handler) and a timeout;
#  - "no packages" treated as a failure when asked;
#  - a rerun that ships nothing new;
#  - a changed root: check mode predicts (tolvik's report says "planned"),
#    the next run ships only that OS directory and removes the package
#    dropped from it;
#  - a rerun under strategy free: hosts whose last run succeeded skip the
#    install and report changed=0; tolvik_force installs anyway;
#  - tolvik detect --json on the hosts of several systems;
#  - a killed tolvik: the host fails saying it left no report, never passing
#    the previous report off as this run's;
#  - a host that stops answering mid-run fails alone;
#  - a sealed and signed root (openssl-made site CA and signer) with the
#    keyring shipped through tolvik_keyring: check mode changes nothing (an
#    rsync host included), the real run verifies and installs, and a root
#    with one byte changed in a package after signing fails every host that
#    has the keyring, with tolvik's reason in the summary;
#  - the summary of 500 synthetic host results, without SSH, in a few seconds;
#  - ansible-lint on the role.
# Uses the release in dist/ (built by `make dist` when missing). FLEET_KEEP=1
# keeps the work directory (logs, summaries, host trees) for a look.
set -euo pipefail

fleet_repo=$(cd "$(dirname "$0")/.." && pwd)
dist=${DIST_DIR:-$fleet_repo/dist}
if [ "$(id -u)" != 0 ]; then
  echo "fleet-test: needs root (namespaces, mounts, sshd)" >&2
  exit 1
fi
if ! ls "$dist"/tolvik-*-linux-arm64.tar.gz >/dev/null 2>&1 || [ ! -f "$dist/SHA256SUMS" ]; then
  bash "$fleet_repo/scripts/dist.sh"
fi
fleet_work=$(mktemp -d /tmp/tolvik-fleet.XXXXXX)
# shellcheck source=scripts/fleet/hosts.sh
source "$fleet_repo/scripts/fleet/hosts.sh" "$fleet_work"
# shellcheck source=scripts/fleet/packages.sh
source "$fleet_repo/scripts/fleet/packages.sh"
# shellcheck source=scripts/binfmt.sh
source "$fleet_repo/scripts/binfmt.sh"
# shellcheck source=scripts/checks.sh
source "$fleet_repo/scripts/checks.sh"

cleanup() {
  fleet_stop_hosts || fail "teardown left something behind"
  binfmt_restore
  if [ -n "${FLEET_KEEP:-}" ]; then echo "fleet-test: kept $fleet_work"; else rm -rf "$fleet_work"; fi
}
trap cleanup EXIT

# --- Hosts --------------------------------------------------------------------

os_release=$fleet_repo/scripts/fleet/os-release
# name            address     system            notes
hosts_table="
deb   127.0.0.2  debian-12
ubu   127.0.0.3  ubuntu-22.04    rsync transfer
kyl   127.0.0.4  kylin-v10
cen   127.0.0.5  centos-7
noos  127.0.0.6  openeuler-22.03 no OS directory in the root
ro    127.0.0.7  kylin-v10       root already on the host, read-only
arm   127.0.0.8  kylin-v10       arm64 binary
slow  127.0.0.9  uos-20          timeout
"
down_addr=127.0.0.10  # in the inventory, nothing listens there

packages=$fleet_work/packages
fleet_packages_root "$packages"
listeners_before=$(fleet_listeners)
fleet_keys
while read -r name addr system _; do
  [ -n "$name" ] || continue
  ro_source=""
  [ "$name" = ro ] && ro_source=$packages
  fleet_start_host "$name" "$addr" "$os_release/$system" "$ro_source"
done <<<"$hosts_table"
fleet_wait_hosts
new_listeners=$(fleet_new_listeners "$listeners_before")
if [ -z "$new_listeners" ]; then pass "hosts listen only on their own loopback addresses"; else
  fail "listeners outside the hosts' addresses: $new_listeners"
fi
binfmt_arm64 || fail "cannot register qemu-aarch64 with binfmt_misc"

export ANSIBLE_CONFIG=$fleet_work/ansible.cfg ANSIBLE_HOME=$fleet_work/ansible-home
export ANSIBLE_NOCOLOR=1 ANSIBLE_FORCE_COLOR=0
fleet_ansible_config "$ANSIBLE_CONFIG"
inventory=$fleet_work/inventory.ini
{
  echo "[tolvik_hosts]"
  while read -r name addr _; do
    [ -n "$name" ] && echo "$name ansible_host=$addr"
  done <<<"$hosts_table"
  echo "down ansible_host=$down_addr"
  echo
  echo "[tolvik_hosts:vars]"
  fleet_connection_vars
  echo "tolvik_release_dir=$dist"
  echo "tolvik_packages_root=$packages"
  echo "tolvik_remote_dir=/root/tolvik"
  echo "tolvik_controller_cache=$fleet_work/cache"
} >"$inventory"
# Host variables of the special hosts. cen leaves its Python to the role
# to find (as the shipped ansible.cfg does for every host), kyl names it
# with an argument; the others name it by its path.
sed -i -e 's|^ubu .*|& tolvik_transfer=rsync|' -e 's|^cen .*|& ansible_python_interpreter=auto_silent|' \
  -e 's|^kyl .*|& "ansible_python_interpreter=/usr/bin/env python3"|' \
  -e 's|^ro .*|& tolvik_transfer=present tolvik_packages_root_on_host=/root/media/packages|' \
  -e 's|^arm .*|& tolvik_architecture=aarch64|' \
  -e 's|^slow .*|& tolvik_timeout=3 tolvik_timeout_grace=5|' "$inventory"

run=0
# rollout HOSTS [ansible-playbook arguments]: one run on HOSTS (a --limit
# pattern; the summary play on localhost is always in); its summary in $summary.
rollout() {
  local hosts=$1
  shift
  run=$((run + 1))
  summary=$fleet_work/summary-$run
  local started=$SECONDS status=0
  ansible-playbook -i "$inventory" "$fleet_repo/ansible/site.yml" -e "tolvik_summary_dir=$summary" \
    --limit "$hosts,localhost" "$@" \
    >"$fleet_work/run-$run.log" 2>&1 || status=$?
  echo "run $run ($hosts $*): exit $status in $((SECONDS - started)) s"
  return 0
}

# expect HOST PYTHON_CONDITION WHAT: the condition holds for the host's entry
# `h` in the last run's summary.json.
expect() {
  if python3 - "$summary/summary.json" "$1" "$2" <<'PY'; then pass "run $run: $1 $3"; else fail "run $run: $1 $3 ($2)"; fi
import json, sys
hosts = {h["host"]: h for h in json.load(open(sys.argv[1]))["hosts"]}
h = hosts[sys.argv[2]]
ok = eval(sys.argv[3])
if not ok:
    print(json.dumps(h, indent=1, ensure_ascii=False)[:3000], file=sys.stderr)
sys.exit(0 if ok else 1)
PY
}

# recap_changed HOST N: the last run's play recap says changed=N for HOST.
recap_changed() {
  if grep -Eq "^$1 +: ok=[0-9]+ +changed=$2 " "$fleet_work/run-$run.log"; then pass "run $run: $1 changed=$2 in the recap"; else
    fail "run $run: $1 recap: $(grep -E "^$1 +:" "$fleet_work/run-$run.log")"
  fi
}

# summary_scale N: the summary play alone, fed N synthetic host results (no
# SSH, no hosts): grouped on the console, every host in summary.json, and
# within 10 s of the controller's CPU (user + system of ansible-playbook,
# start-up included). CPU time, not wall time: on a machine shared with other
# builds the wall time says more about the load than about the summary.
summary_scale() {
  local n=$1 dir=$fleet_work/summary-scale cpu
  mkdir -p "$dir"
  python3 "$fleet_repo/scripts/fleet/synthetic.py" "$n" >"$dir/inventory.json"
  /usr/bin/time -f '%e %U %S' -o "$dir/time" ansible-playbook -i "$dir/inventory.json" \
    "$fleet_repo/scripts/fleet/summary-only.yml" -e "tolvik_summary_dir=$dir/out" >"$dir/run.log" 2>&1 ||
    fail "summary of $n hosts: $(tail -20 "$dir/run.log")"
  cpu=$(awk '{print $2 + $3}' "$dir/time")
  echo "summary of $n synthetic hosts: $(cut -d' ' -f1 "$dir/time") s, CPU $cpu s"
  if [ "$(echo "$cpu <= 10" | bc)" = 1 ]; then pass "summary of $n hosts in $cpu s of CPU (<= 10 s)"; else
    fail "summary of $n hosts took $cpu s of CPU"
  fi
  if python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); sys.exit(len(d["hosts"]) != int(sys.argv[2]))' \
    "$dir/out/summary.json" "$n"; then
    pass "summary.json keeps all $n hosts"
  else
    fail "summary.json lost hosts"
  fi
  local lines
  lines=$(sed -n '/TASK \[tolvik : Show the fleet summary\]/,/^$/p' "$dir/run.log" | wc -l)
  if [ "$lines" -lt 40 ]; then
    pass "the console shows the grouped view ($lines lines)"
  else
    fail "console: $lines lines"
  fi
  if grep -q "^failed  *$((n / 10))  1 package(s) failed: broken: h1, h11, h21, h31, h41 and $((n / 10 - 5)) more" \
    "$dir/out/summary.txt"; then
    pass "summary.txt groups the failures"
  else
    fail "summary.txt: $(head -8 "$dir/out/summary.txt")"
  fi
}

host_root() { echo "$fleet_work/hosts/$1/root"; }
installed() { cat "$(host_root "$1")/installed/$2" 2>/dev/null; }

# --- Check mode on fresh hosts ----------------------------------------------

rollout deb,ubu,kyl,cen --check
nothing=yes
for name in deb ubu kyl cen; do
  [ -e "$(host_root $name)/tolvik" ] && nothing=no
done
if [ "$nothing" = yes ]; then pass "check mode left the fresh hosts untouched"; else fail "check mode wrote to a host"; fi
expect kyl "'not on the host yet' in h['message']" "reports that tolvik is not there yet"

# --- The full rollout -------------------------------------------------------

rollout all
expect deb "h['status'] == 'failed' and h['installed'] == ['base', 'tool']" "failed with base and tool installed"
expect deb "[p['name'] for p in h['failed_packages']] == ['broken'] and h['failed_packages'][0]['reason'] == 'exit status 3'" \
  "names the failed package and its reason"
expect deb "'error: no space left on device' in h['failed_packages'][0]['output_tail']" "carries the output tail"
for name in ubu kyl cen; do
  expect $name "h['status'] == 'ok' and 'tool' in h['installed'] and h['report']['exit_status'] == 0" "installed"
done
expect kyl "h['shipped'] == ['kylin-v10'] and h['binary_shipped'] and h['os_dir'].endswith('/packages/kylin-v10')" \
  "got the binary and only its own OS directory"
expect ubu "h['shipped'] == ['ubuntu-22.04']" "got its OS directory by rsync"
if [ "$(installed cen tool)" = "centos-7 amd64" ]; then pass "cen: the script ran on the host"; else fail "cen: tool not recorded"; fi
if [ -e "$(host_root cen)/tolvik/packages/kylin-v10" ]; then
  fail "cen received another system's directory"
else
  pass "cen: no other system's directory shipped"
fi
expect noos "h['status'] == 'ok' and h['no_packages'] and h['installed'] == []" "has no packages, and that is no failure"
expect noos "sorted(h['shipped']) == ['centos-7', 'debian-12', 'kylin-v10', 'ubuntu-22.04', 'uos-20']" \
  "got every directory (none named after it)"
expect down "h['status'] == 'unreachable'" "is unreachable"
expect ro "h['status'] == 'ok' and h['installed'] == ['base', 'gone', 'tool'] and h['shipped'] == []" \
  "installed from the read-only root on the host"
expect arm "h['status'] == 'ok' and h['report']['os']['arch'] == 'arm64'" "ran the arm64 binary"
if [ "$(installed arm base)" = "kylin-v10 arm64" ]; then
  pass "arm: TOLVIK_ARCH is arm64"
else
  fail "arm: $(installed arm base)"
fi
expect slow "h['status'] == 'failed' and h['timed_out'] and h['failed_packages'][0]['output_tail'] == 'waiting\\n'" \
  "was stopped after the timeout, with its output tail"
expect deb "h['timeout'] == 3600" "ran with the default timeout"
for name in deb ubu kyl cen noos; do
  system=$(awk -v n=$name '$1 == n {print $3}' <<<"$hosts_table")
  expect $name "h['detected']['id'] == '$system' and h['detected']['arch'] == 'amd64'" "detect --json: $system"
done
if grep -q "tolvik fleet summary: 9 hosts, 6 ok, 2 failed, 1 unreachable" "$summary/summary.txt"; then
  pass "summary.txt counts the hosts"
else
  fail "summary.txt: $(head -1 "$summary/summary.txt")"
fi

# --- A rerun ships nothing new; "no packages" can be a failure ---------------

rollout deb,ubu,kyl,cen,arm,noos -e tolvik_fail_when_no_packages=true -e tolvik_strategy=free
for name in deb ubu kyl cen arm; do
  expect $name "h['shipped'] == [] and not h['binary_shipped']" "nothing shipped again"
done
expect noos "h['status'] == 'failed' and h['message'] == 'no packages for this host'" "fails when no packages is a failure"
# Honest "changed": the hosts whose last run succeeded skip the install.
for name in ubu kyl cen arm; do
  expect $name "h['status'] == 'ok' and h['unchanged'] and not h['changed'] and h['installed'] == []" \
    "unchanged since its last successful run (strategy free)"
  recap_changed $name 0
done
expect deb "not h['unchanged'] and h['installed'] == ['base', 'tool']" "installs again after a failed run"
if grep -q "^ok  *4  unchanged since the last run: ubu, kyl, cen, arm" "$summary/summary.txt"; then
  pass "summary.txt groups the unchanged hosts"
else
  fail "summary.txt: $(cat "$summary/summary.txt")"
fi

# --- A changed root ---------------------------------------------------------

rm -rf "$packages/kylin-v10/gone"
fleet_package "$packages" kylin-v10 extra "$(fleet_recording_script)"
rollout kyl --check
# Check mode ships nothing: it names the directory it would ship and dry-runs
# what the host has.
expect kyl "h['shipped'] == ['kylin-v10'] and h['report']['options']['dry_run'] and 'gone' in h['installed']" \
  "check mode names the shipment and dry-runs the host's packages"
expect kyl "sorted(p['status'] for p in h['report']['packages']) == ['planned'] * 3" "the dry run's report says planned"
if [ -z "$(installed kyl extra)" ] && [ -e "$(host_root kyl)/tolvik/packages/kylin-v10/gone" ]; then
  pass "kyl: check mode changed nothing"
else
  fail "kyl: check mode changed the host"
fi
rollout kyl,cen
expect kyl "h['shipped'] == ['kylin-v10'] and 'extra' in h['installed'] and 'gone' not in h['installed']" \
  "got the changed directory"
if [ ! -e "$(host_root kyl)/tolvik/packages/kylin-v10/gone" ]; then
  pass "kyl: the dropped package was removed"
else
  fail "kyl: stale package left"
fi
expect cen "h['shipped'] == [] and h['unchanged']" "nothing shipped for an unchanged directory, nothing installed"
rollout cen -e tolvik_force=true
expect cen "h['status'] == 'ok' and not h['unchanged'] and h['installed'] == ['base', 'tool']" "installs when forced"
recap_changed cen 1

# --- A killed tolvik leaves no report, and no old one passes for it ----------

# shellcheck disable=SC2016 # the script's own $PPID, on the host
fleet_package "$packages" centos-7 killer 'kill -KILL $PPID; sleep 5'
# kyl beside it: Ansible skips the summary play when every host failed.
rollout cen,kyl
expect cen "h['status'] == 'failed' and h['report'] is None and 'left no report' in h['message']" \
  "fails saying tolvik left no report"
if [ ! -e "$(host_root cen)/tolvik/reports/last.json" ]; then
  pass "cen: the previous report is gone"
else
  fail "cen: a report is left from an earlier run"
fi
rm -rf "$packages/centos-7/killer"

# --- A host that stops answering mid-run fails alone --------------------------

# The host's sshd and everything under it stop while its install runs.
fleet_package "$packages" uos-20 slow 'echo "waiting"; touch /root/hang-started; sleep 60'
rm -f "$(host_root slow)/hang-started"
(
  for ((i = 0; i < 600; i++)); do
    [ -e "$(host_root slow)/hang-started" ] && break
    sleep 0.1
  done
  fleet_freeze_host slow STOP
) &
freezer=$!
rollout slow,kyl -e tolvik_timeout=0
wait "$freezer" || true
fleet_freeze_host slow CONT
expect slow "h['status'] in ('unreachable', 'failed') and ('ssh' in h['message'] or 'answering' in h['message'])" \
  "stopped answering and fails alone"
expect kyl "h['status'] == 'ok'" "finished beside it"
if [ -s "$summary/summary.txt" ]; then
  pass "the summary was written"
else
  fail "no summary after a host stopped answering"
fi

# --- A signed root -------------------------------------------------------------

# The site CA and its signers, made with openssl as a packaging team makes
# them (the end-to-end tests' own script); the root sealed by the release's
# own tolvik and signed with openssl cms by a signer with digitalSignature.
pki=$fleet_work/pki
mkdir -p "$pki" "$fleet_work/release-bin"
bash "$fleet_repo/tests/e2e/trust/site_ca.sh" "$pki"
tar -xzf "$dist"/tolvik-*-linux-amd64.tar.gz -C "$fleet_work/release-bin"
signed=$fleet_work/signed
cp -a "$packages" "$signed"
release_tolvik=$(echo "$fleet_work"/release-bin/tolvik-*/tolvik)
"$release_tolvik" seal -p "$signed" --serial 7 --expires "$(date -u -d '+1 year' +%F)" >/dev/null
openssl cms -sign -binary -in "$signed/SHA256SUMS" -signer "$pki/ecdsa256.pem" -inkey "$pki/ecdsa256.key" \
  -outform DER -out "$signed/SHA256SUMS.p7s"

# The keyring goes to the hosts of the signed root only; ro, beside them,
# installs from its own unsigned medium (Ansible skips the summary play when
# every host of a batch failed).
signed_hosts=(kyl ubu cen)
for name in "${signed_hosts[@]}"; do
  sed -i "s|^$name .*|& tolvik_keyring=$pki/keyring.pem|" "$inventory"
  rm -rf "$(host_root "$name")/installed"
done
rollout kyl,ubu,cen,ro --check -e "tolvik_packages_root=$signed"
for name in "${signed_hosts[@]}"; do
  if [ ! -e "$fleet_work/hosts/$name/private/etc/tolvik/keyring.pem" ] &&
    [ ! -e "$(host_root "$name")/tolvik/packages/SHA256SUMS" ] && [ ! -e "$(host_root "$name")/installed" ]; then
    pass "$name: check mode shipped neither keyring nor list, and ran nothing"
  else
    fail "$name: check mode changed the host"
  fi
done

rollout kyl,ubu,cen,ro -e "tolvik_packages_root=$signed"
for name in "${signed_hosts[@]}"; do
  expect "$name" "h['status'] == 'ok' and {'base', 'tool'} <= set(h['installed'])" \
    "installed from the signed root"
  private=$fleet_work/hosts/$name/private
  if cmp -s "$private/etc/tolvik/keyring.pem" "$pki/keyring.pem" &&
    cmp -s "$(host_root "$name")/tolvik/packages/SHA256SUMS.p7s" "$signed/SHA256SUMS.p7s" &&
    [ "$(cat "$private/var/lib/tolvik/serials" 2>/dev/null)" = "7 CN=Packaging ecdsa256,O=Site" ]; then
    pass "$name: keyring and signature in place, serial 7 accepted from the signer"
  else
    fail "$name: keyring, signature or serial missing: $(cat "$private/var/lib/tolvik/serials" 2>&1)"
  fi
done

# One byte changed in a package of each OS directory after signing.
for system in kylin-v10 ubuntu-22.04 centos-7; do
  sed -i '2s/set -e/set -E/' "$signed/$system/base/install.sh"
done
for name in "${signed_hosts[@]}"; do rm -rf "$(host_root "$name")/installed"; done
rollout kyl,ubu,cen,ro -e "tolvik_packages_root=$signed"
for name in "${signed_hosts[@]}"; do
  system=$(awk -v n="$name" '$1 == n {print $3}' <<<"$hosts_table")
  expect "$name" "h['status'] == 'failed' and h['message'] == 'tolvik failed: 介质验证失败: 文件内容与签名清单不符: $system/base/install.sh'" \
    "refuses the changed root, saying why"
  if [ ! -e "$(host_root "$name")/installed" ]; then pass "$name: nothing ran"; else fail "$name: a script ran"; fi
done
expect ro "h['status'] == 'ok'" "installed beside them from its own medium"
if grep -q "^failed  *1  tolvik failed: 介质验证失败: 文件内容与签名清单不符: kylin-v10/base/install.sh: kyl$" \
  "$summary/summary.txt"; then
  pass "summary.txt gives each host's reason"
else
  fail "summary.txt: $(cat "$summary/summary.txt")"
fi

# --- The summary at 500 hosts, without SSH ------------------------------------

summary_scale 500

# --- Lint -------------------------------------------------------------------

if command -v ansible-lint >/dev/null; then
  if (cd "$fleet_repo/ansible" && ansible-lint --offline roles/tolvik site.yml >"$fleet_work/lint.log" 2>&1); then
    pass "ansible-lint"
  else
    fail "ansible-lint:"$'\n'"$(tail -40 "$fleet_work/lint.log")"
  fi
else
  echo "fleet-test: ansible-lint is not installed; lint skipped"
fi

if [ "$failures" -gt 0 ]; then
  for log in "$fleet_work"/run-*.log; do echo "--- $log"; tail -60 "$log"; done >&2
  echo "fleet-test: $failures check(s) failed" >&2
  exit 1
fi
echo "fleet-test: all checks passed in $SECONDS s"
