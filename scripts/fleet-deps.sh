#!/bin/sh
# Installs what `make fleet-test` needs, only when something is missing:
# Debian's ansible-core and ansible-lint (without recommends, which would pull
# hundreds of megabytes of collections), openssh-server and -client for the
# simulated hosts, rsync for the rsync transfer, python3 for the module, qemu
# for the arm64 binary, time and bc for the measurements, procps (pgrep) for
# freezing a host.
# Installing openssh-server would start the machine's own sshd; a policy-rc.d
# that refuses every start is in place for the length of the install.
set -eu
packages="ansible-core ansible-lint openssh-server openssh-client rsync python3 util-linux iproute2 procps time bc qemu-user-static"

here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" != 0 ]; then
  # Without root nothing can be installed: say what is missing, if anything.
  # shellcheck disable=SC2086 # the list is split into words on purpose
  exec sh "$here/install-missing.sh" $packages
fi

policy=/usr/sbin/policy-rc.d
saved=""
if [ -e "$policy" ]; then
  saved=$(mktemp /tmp/tolvik-policy-rc.d.XXXXXX)
  cp -p "$policy" "$saved"
fi
restore_policy() {
  if [ -n "$saved" ]; then mv -f "$saved" "$policy"; else rm -f "$policy"; fi
}
trap restore_policy EXIT
printf '#!/bin/sh\n# No service starts while tolvik fleet-test installs its packages.\nexit 101\n' >"$policy"
chmod 0755 "$policy"

# shellcheck disable=SC2086 # the list is split into words on purpose
sh "$here/install-missing.sh" -o=DPkg::Lock::Timeout=600 --no-install-recommends $packages
