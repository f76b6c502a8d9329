# arm64 programs through qemu for the fleet test (sourced): registers
# Debian's qemu-aarch64 binfmt_misc entry when it is missing, and takes back
# only what it did.

fleet_binfmt_dir=/proc/sys/fs/binfmt_misc
fleet_binfmt_mounted=no
fleet_binfmt_registered=no

fleet_binfmt_arm64() {
  if [ ! -e "$fleet_binfmt_dir/register" ]; then
    mount -t binfmt_misc binfmt_misc "$fleet_binfmt_dir" 2>/dev/null || return 1
    fleet_binfmt_mounted=yes
  fi
  if [ ! -e "$fleet_binfmt_dir/qemu-aarch64" ]; then
    local entry
    entry=$(grep -v '^#' /usr/lib/binfmt.d/qemu-aarch64.conf) || return 1
    echo "$entry" >"$fleet_binfmt_dir/register" 2>/dev/null || return 1
    fleet_binfmt_registered=yes
  fi
  grep -qx enabled "$fleet_binfmt_dir/qemu-aarch64"
}

fleet_binfmt_restore() {
  if [ "$fleet_binfmt_registered" = yes ]; then echo -1 >"$fleet_binfmt_dir/qemu-aarch64" || true; fi
  if [ "$fleet_binfmt_mounted" = yes ]; then umount "$fleet_binfmt_dir" || true; fi
}
