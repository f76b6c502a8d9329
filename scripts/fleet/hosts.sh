# shellcheck shell=bash
# Simulated hosts for the fleet test and the rollout measurement (sourced).
#
# A host is an sshd in its own mount and PID namespace with its own
# /etc/os-release, /etc/ssh, /root and /run (with /run/lock, where tolvik
# takes its install lock, so hosts do not share one), and its own
# /etc/tolvik, /var/lib/tolvik, /var/log/tolvik and /var/cache/tolvik
# (keyring, accepted serials, install history, staging: what one host is
# given or writes there never reaches this machine or another host; a
# verified install removes staging folders whose process it cannot see,
# which from another PID namespace are those of live installs), listening
# on its own loopback address (127.0.0.2, 127.0.0.3, ...). Root logs in with the test's key only;
# the controller knows the hosts' keys from known_hosts. Stopping a host ends
# its namespace: every process in it, its mounts and its listener go with it.
#
# Usage: source scripts/fleet/hosts.sh WORK_DIR (a private directory); needs root.

fleet_hosts_dir=${1:?usage: source hosts.sh WORK_DIR}
fleet_hosts_repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
fleet_port=22
fleet_host_pids=()
fleet_host_addrs=()
fleet_host_names=()

# fleet_keys: the controller's login key and an empty known_hosts.
fleet_keys() {
  ssh-keygen -q -t ed25519 -N '' -C tolvik-fleet-test -f "$fleet_hosts_dir/id"
  : >"$fleet_hosts_dir/known_hosts"
  mkdir -p "$fleet_hosts_dir/hosts" "$fleet_hosts_dir/cp"
  chmod 0700 "$fleet_hosts_dir/cp"
}

# The folders each host has its own copy of, mounted over this machine's
# (made empty here when missing, as mount points; tolvik reads nothing from
# an empty one).
fleet_private_dirs=(/etc/tolvik /var/lib/tolvik /var/log/tolvik /var/cache/tolvik)

# fleet_start_host NAME ADDRESS OS_RELEASE_FILE [READ_ONLY_SOURCE]
# With READ_ONLY_SOURCE, that directory is bind-mounted read-only at
# /root/media/packages inside the host.
fleet_start_host() {
  local name=$1 addr=$2 os_release=$3 ro_source=${4:-}
  local dir=$fleet_hosts_dir/hosts/$name
  mkdir -p "$dir/ssh" "$dir/root/.ssh" "$dir/root/media/packages"
  chmod 0700 "$dir/root" "$dir/root/.ssh"
  cp "$os_release" "$dir/os-release"
  cp "$fleet_hosts_dir/id.pub" "$dir/root/.ssh/authorized_keys"
  ssh-keygen -q -t ed25519 -N '' -C "$name" -f "$dir/ssh/ssh_host_ed25519_key"
  cat >"$dir/ssh/sshd_config" <<CONFIG
ListenAddress $addr:$fleet_port
HostKey /etc/ssh/ssh_host_ed25519_key
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
AuthorizedKeysFile .ssh/authorized_keys
UsePAM no
PidFile /run/sshd.pid
MaxStartups 100
LogLevel ERROR
Subsystem sftp internal-sftp
CONFIG
  echo "$addr $(cut -d' ' -f1,2 "$dir/ssh/ssh_host_ed25519_key.pub")" >>"$fleet_hosts_dir/known_hosts"
  local ro_mount="" private_mounts="" private
  for private in "${fleet_private_dirs[@]}"; do
    mkdir -p "$private" "$dir/private$private"
    private_mounts+="mount --bind '$dir/private$private' '$private' && "
  done
  if [ -n "$ro_source" ]; then
    ro_mount="mount --bind '$ro_source' /root/media/packages && mount -o remount,bind,ro /root/media/packages &&"
  fi
  unshare --mount --pid --fork --kill-child --mount-proc --propagation private \
    bash -c "mount --bind '$dir/os-release' /etc/os-release &&
      mount --bind '$dir/ssh' /etc/ssh &&
      mount --bind '$dir/root' /root &&
      mount -t tmpfs -o mode=0755 tmpfs /run && mkdir /run/sshd && mkdir -m 1777 /run/lock &&
      $private_mounts
      $ro_mount
      exec /usr/sbin/sshd -D -e -f /etc/ssh/sshd_config" </dev/null >"$dir/sshd.log" 2>&1 &
  fleet_host_pids+=($!)
  fleet_host_addrs+=("$addr")
  fleet_host_names+=("$name")
}

# fleet_freeze_host NAME STOP|CONT: stops (or resumes) every process of the
# host's namespace, as if the machine froze: its sshd answers nothing.
fleet_freeze_host() {
  local i first
  for i in "${!fleet_host_names[@]}"; do
    [ "${fleet_host_names[i]}" = "$1" ] || continue
    first=$(cat "/proc/${fleet_host_pids[i]}/task/${fleet_host_pids[i]}/children" 2>/dev/null)
    [ -n "$first" ] && kill -"$2" $(pgrep --ns "$first" --nslist pid) 2>/dev/null
    return 0
  done
}

# fleet_hosts_cpu: the CPU seconds the hosts have used so far: every process
# of their namespaces, its own time and that of its children that ended
# (the shells, Python, tolvik and scripts that sshd ran for the controller).
# On this one machine the hosts' CPU competes with the controller's.
fleet_hosts_cpu() {
  local pid first pids=()
  for pid in "${fleet_host_pids[@]}"; do
    first=$(cat "/proc/$pid/task/$pid/children" 2>/dev/null) || continue
    [ -z "$first" ] || mapfile -t -O "${#pids[@]}" pids < <(pgrep --ns "$first" --nslist pid)
  done
  # Fields after the command's ")": utime, stime, cutime, cstime are 12-15.
  for pid in "${pids[@]}"; do cat "/proc/$pid/stat" 2>/dev/null; done |
    awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); t += $12 + $13 + $14 + $15 } END { printf "%.1f\n", t / hz }'
}

# fleet_listening ADDRESS: something listens on ADDRESS:port.
fleet_listening() {
  ss -Hltn "src $1:$fleet_port" | grep -q .
}

# fleet_wait_hosts: every started host listens (at most 20 s).
fleet_wait_hosts() {
  local addr tries
  for addr in "${fleet_host_addrs[@]}"; do
    for ((tries = 0; tries < 200; tries++)); do
      fleet_listening "$addr" && continue 2
      sleep 0.1
    done
    echo "fleet: no sshd listening on $addr" >&2
    return 1
  done
}

# fleet_stop_hosts: closes the controller's kept-open connections, ends every
# host's namespace and checks that nothing is left.
fleet_stop_hosts() {
  local socket pid addr left=0
  for socket in "$fleet_hosts_dir"/cp/*; do
    if [ -S "$socket" ]; then ssh -o ControlPath="$socket" -O exit fleet-host >/dev/null 2>&1 || true; fi
  done
  # unshare waits for its child, the namespace's first process; killing that
  # one ends every process of the namespace, and unshare with it.
  for pid in "${fleet_host_pids[@]}"; do
    local children=()
    read -r -a children 2>/dev/null <"/proc/$pid/task/$pid/children" || true
    [ ${#children[@]} -eq 0 ] || kill -KILL "${children[@]}" 2>/dev/null || true
  done
  for pid in "${fleet_host_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  for addr in "${fleet_host_addrs[@]}"; do
    if fleet_listening "$addr"; then
      echo "fleet: something still listens on $addr:$fleet_port" >&2
      left=1
    fi
  done
  if grep -qs "$fleet_hosts_dir" /proc/self/mountinfo; then
    echo "fleet: a mount of $fleet_hosts_dir is left" >&2
    left=1
  fi
  fleet_host_pids=()
  fleet_host_addrs=()
  fleet_host_names=()
  return $left
}

# fleet_listeners: every listening TCP address and port, sorted.
fleet_listeners() {
  ss -Hltn | awk '{print $4}' | sort
}

# fleet_new_listeners BEFORE: listeners opened since the snapshot BEFORE
# that are not on a simulated host's address (should be none).
fleet_new_listeners() {
  local addr
  fleet_listeners | comm -13 <(printf '%s\n' "$1") - | while read -r addr; do
    case " ${fleet_host_addrs[*]} " in *" ${addr%:*} "*) ;; *) echo "$addr" ;; esac
  done
}

# fleet_ansible_config FILE: an ansible.cfg for the simulated hosts.
fleet_ansible_config() {
  cat >"$1" <<CONFIG
[defaults]
roles_path = $fleet_hosts_repo/ansible/roles
forks = 50
interpreter_python = /usr/bin/python3
host_key_checking = True
retry_files_enabled = False
local_tmp = $fleet_hosts_dir/ansible-local
timeout = 20

[ssh_connection]
pipelining = True
control_path_dir = $fleet_hosts_dir/cp
ssh_args = -o ControlMaster=auto -o ControlPersist=30m -o ServerAliveInterval=5 -o ServerAliveCountMax=3
CONFIG
}

# The inventory variables that point ansible at the simulated hosts only.
fleet_connection_vars() {
  cat <<VARS
ansible_user=root
ansible_port=$fleet_port
ansible_ssh_private_key_file=$fleet_hosts_dir/id
ansible_ssh_common_args='-F /dev/null -o UserKnownHostsFile=$fleet_hosts_dir/known_hosts -o StrictHostKeyChecking=yes -o BatchMode=yes -o IdentitiesOnly=yes'
VARS
}
