# shellcheck shell=bash
# The packages root the fleet test rolls out (sourced): one OS directory per
# simulated system. Every script records its run in /root/installed on the
# host it runs on (each host has its own /root).

# fleet_package ROOT OSDIR NAME SCRIPT_BODY [DEPENDENCY]
fleet_package() {
  local dir=$1/$2/$3
  mkdir -p "$dir"
  {
    echo "name: $3"
    echo "version: 1.0"
    echo "description: fleet test package $3"
    [ -n "${5:-}" ] && echo "dependencies: [$5]"
  } >"$dir/package.yaml"
  printf '#!/bin/bash\nset -e\n%s\n' "$4" >"$dir/install.sh"
  chmod 0755 "$dir/install.sh"
}

# A package that records itself: the OS identifier and the architecture
# tolvik hands it.
fleet_recording_script() {
  cat <<'SCRIPT'
mkdir -p /root/installed && echo "$TOLVIK_OS_ID $TOLVIK_ARCH" >"/root/installed/$TOLVIK_PKG_NAME"
SCRIPT
}

fleet_packages_root() {
  local root=$1 os
  for os in debian-12 ubuntu-22.04 kylin-v10 centos-7; do
    fleet_package "$root" "$os" base "$(fleet_recording_script)"
    fleet_package "$root" "$os" tool "$(fleet_recording_script)" base
  done
  fleet_package "$root" kylin-v10 gone "$(fleet_recording_script)"
  # One failing package, with output worth reading in the summary.
  fleet_package "$root" debian-12 broken 'echo "unpacking broken 1.0"
echo "writing /opt/broken/data"
echo "error: no space left on device" >&2
exit 3'
  # The timeout host's only package never ends by itself.
  fleet_package "$root" uos-20 slow 'echo "waiting"; sleep 60'
}
