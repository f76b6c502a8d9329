# -*- coding: utf-8 -*-
# What the role's modules share: the controller's tolvik_prepare and the
# hosts' tolvik_install. Ansible sends it with each module that imports it,
# so it runs on the hosts' Python too (2.7 and 3.5+: no f-strings).
from __future__ import absolute_import, division, print_function

__metaclass__ = type

import hashlib


def sha256_file(path):
    """The SHA-256 of the file at `path`, in hex, read in 1 MiB blocks."""
    digest = hashlib.sha256()
    with open(path, 'rb') as handle:
        for block in iter(lambda: handle.read(1 << 20), b''):
            digest.update(block)
    return digest.hexdigest()
