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
  - Asks the host through its shell (C(files/host-probe.sh), no module and no Python)
    for its machine, the binary of the release and C(tolvik detect --json); ships the
    binary's tarball when it is missing (checked on the host and unpacked, then the
    host is asked again), then the tarballs of the OS directory and of the root's top
    files that the host has not unpacked (or runs rsync), and calls M(tolvik_install)
    once to unpack them and install. Takes the options of M(tolvik_install) but
    C(binary), C(detected), C(os_dirs) and C(top_files), which it works out itself,
    and these.
options:
  architectures:
    description: Machine name (C(uname -m)) to tolvik architecture.
    type: dict
    required: true
  architecture:
    description: Machine name to use instead of the host's own.
    type: str
    default: ''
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
detected:
  description: What C(tolvik detect --json) said of the host.
  type: dict
'''
