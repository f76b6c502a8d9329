# shellcheck shell=bash
# arm64 programs through qemu (sourced by dist-check, realpkg-test and the
# fleet test): registers Debian's qemu-aarch64 binfmt_misc entry when it is
# missing, and takes back only what it did.

binfmt_dir=/proc/sys/fs/binfmt_misc
binfmt_mounted=no
binfmt_registered=no

binfmt_arm64() {
  if [ ! -e "$binfmt_dir/register" ]; then
    mount -t binfmt_misc binfmt_misc "$binfmt_dir" 2>/dev/null || return 1
    binfmt_mounted=yes
  fi
  if [ ! -e "$binfmt_dir/qemu-aarch64" ]; then
    local entry
    entry=$(grep -v '^#' /usr/lib/binfmt.d/qemu-aarch64.conf) || return 1
    echo "$entry" >"$binfmt_dir/register" 2>/dev/null || return 1
    binfmt_registered=yes
  fi
  grep -qx enabled "$binfmt_dir/qemu-aarch64"
}

binfmt_restore() {
  if [ "$binfmt_registered" = yes ]; then echo -1 >"$binfmt_dir/qemu-aarch64" || true; fi
  if [ "$binfmt_mounted" = yes ]; then umount "$binfmt_dir" || true; fi
}
