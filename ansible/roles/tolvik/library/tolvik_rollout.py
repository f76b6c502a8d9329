#!/usr/bin/python
# -*- coding: utf-8 -*-
# Documentation only: the work is done by action_plugins/tolvik_rollout.py
# on the controller, which calls tolvik_install on the host.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: tolvik_rollout
short_description: Ship tolvik and the packages a host lacks, and install, in one task
description:
  - Calls M(tolvik_install) on the host, ships what it says is missing (the binary's
    tarball, OS directory tarballs, or an rsync of the root) and calls it again; a host
    that has everything costs one call. Takes every option of M(tolvik_install) but
    C(binaries), C(os_dirs) and C(rsynced), which come from O(prepared).
options:
  prepared:
    description: The result of M(tolvik_prepare) on localhost.
    type: dict
    required: true
  rsync_command:
    description: The rsync command line (for C(transfer=rsync)), ending with source and destination.
    type: list
    elements: str
author: tolvik developers
'''

EXAMPLES = r'''
- name: Roll tolvik out and install
  tolvik_rollout:
    prepared: "{{ hostvars['localhost'].tolvik_prepared }}"
    remote_dir: /var/lib/tolvik
    architectures: {x86_64: amd64, aarch64: arm64}
'''

RETURN = r'''
shipped:
  description: OS directories shipped (in check mode, that would be).
  type: list
binary_shipped:
  description: True when the binary was shipped.
  type: bool
'''
