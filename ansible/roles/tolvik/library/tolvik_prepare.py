#!/usr/bin/python
# -*- coding: utf-8 -*-
# The controller's part of a rollout, done once before it: the release's
# binaries checked against SHA256SUMS, and one reproducible tarball per OS
# directory of the packages root with its checksum.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: tolvik_prepare
short_description: Check the tolvik release and pack the packages root, once, on the controller
description:
  - Checks each C(tolvik-VERSION-linux-ARCH.tar.gz) that C(SHA256SUMS) lists against its checksum.
  - Packs each OS directory of the packages root into a reproducible tarball (names sorted,
    owner 0/0, one fixed time, gzip without name or time), replaced only when its bytes change,
    and the regular files at the top of the root (a sealed root's C(SHA256SUMS) and
    C(SHA256SUMS.p7s)) into one more.
  - Run on localhost in a play of its own before the rollout (see the role's README).
options:
  release_dir:
    description: The tarballs and SHA256SUMS, as C(make dist) writes them.
    type: path
    required: true
  packages_root:
    description: The packages root (one directory per OS identifier).
    type: path
    required: true
  cache_dir:
    description: Where the tarballs of the OS directories are kept.
    type: path
    required: true
  architectures:
    description: The tolvik architecture names to look for.
    type: list
    elements: str
    required: true
  pack:
    description: Pack the OS directories (some host uses the tarball transfer).
    type: bool
    default: true
author: tolvik developers
'''

RETURN = r'''
binaries:
  description: Per architecture, the tarball's C(sum), C(name) and C(path).
  type: dict
os_dirs:
  description: Per OS directory, its tarball's C(sum) and C(tarball) path (null when not packed).
  type: dict
top_files:
  description: The tarball of the files at the top of the root, C(sum) and C(tarball); null when there are none or nothing is packed.
  type: dict
packed:
  description: OS directories whose tarball changed.
  type: list
'''

import os
import re

from ansible.module_utils.basic import AnsibleModule

# The tarball of the files at the top of the root (named as the
# tolvik_rollout action ships it).
TOP_FILES = '.top-files'


def sha256_file(module, path):
    """The SHA-256 of the file at `path`, in hex (by sha256sum: the
    controller has coreutils; the hosts' step computes its own)."""
    status, stdout, stderr = module.run_command(['/bin/sh', '-c', 'sha256sum <"$1"', 'sha256', path])
    if status != 0:
        module.fail_json(msg='cannot read %s: %s' % (path, stderr.strip()))
    return stdout.split()[0]


def binaries(module):
    params = module.params
    sums = os.path.join(params['release_dir'], 'SHA256SUMS')
    try:
        with open(sums) as handle:
            lines = handle.read().splitlines()
    except (IOError, OSError) as error:
        module.fail_json(msg='cannot read %s: %s' % (sums, error))
    found = {}
    for line in lines:
        match = re.match(r'^([0-9a-f]{64})  (tolvik-[0-9.]+-linux-([a-z0-9_]+)\.tar\.gz)$', line)
        if not match or match.group(3) not in params['architectures']:
            continue
        path = os.path.join(params['release_dir'], match.group(2))
        if not os.path.exists(path):
            continue
        if sha256_file(module, path) != match.group(1):
            module.fail_json(msg='%s does not match SHA256SUMS' % match.group(2))
        found[match.group(3)] = {'sum': match.group(1), 'name': match.group(2), 'path': path}
    return found


def pack(module, name, entries):
    """The tarball NAME.tar.gz of the root's `entries`: its path, checksum,
    and whether its bytes changed."""
    params = module.params
    out = os.path.join(params['cache_dir'], name + '.tar.gz')
    script = ('set -eu -o pipefail; out=$1; shift; tar --create --format=gnu --sort=name --owner=0 --group=0 '
              '--numeric-owner --mtime=@0 -C "$@" | gzip -n >"$out.tmp"; '
              'if cmp -s "$out.tmp" "$out"; then rm -f "$out.tmp"; else mv -f "$out.tmp" "$out"; echo packed; fi')
    status, stdout, stderr = module.run_command(['/bin/bash', '-c', script, 'pack', out, params['packages_root'],
                                                 '--'] + entries)
    if status != 0:
        module.fail_json(msg='cannot pack %s: %s' % (name, stderr.strip()))
    return {'sum': sha256_file(module, out), 'tarball': out}, 'packed' in stdout


def main():
    module = AnsibleModule(
        argument_spec=dict(
            release_dir=dict(type='path', required=True),
            packages_root=dict(type='path', required=True),
            cache_dir=dict(type='path', required=True),
            architectures=dict(type='list', elements='str', required=True),
            pack=dict(type='bool', default=True),
        ),
        supports_check_mode=True,
    )
    params = module.params
    found = binaries(module)
    os_dirs = {}
    packed = []
    root = params['packages_root']
    entries = sorted(os.listdir(root)) if os.path.isdir(root) else []
    names = [n for n in entries if os.path.isdir(os.path.join(root, n))]
    files = [n for n in entries if os.path.isfile(os.path.join(root, n)) and not os.path.islink(os.path.join(root, n))
             and not n.startswith('.')]
    if params['pack'] and not os.path.isdir(root):
        module.fail_json(msg='the packages root %s is not a directory' % root)
    if params['pack'] and not os.path.isdir(params['cache_dir']):
        os.makedirs(params['cache_dir'])
    for name in names:
        if params['pack']:
            os_dirs[name], changed = pack(module, name, [name])
            if changed:
                packed.append(name)
        else:
            os_dirs[name] = {'sum': '', 'tarball': None}
    top_files = None
    if params['pack'] and files:
        top_files, changed = pack(module, TOP_FILES, files)
        if changed:
            packed.append(TOP_FILES)
    module.exit_json(changed=bool(packed), binaries=found, os_dirs=os_dirs, top_files=top_files, packed=packed)


if __name__ == '__main__':
    main()
