#!/usr/bin/python
# -*- coding: utf-8 -*-
# Documentation only: the work is done by action_plugins/tolvik_rollout.py
# on the controller, through the host's shell (files/host-probe.sh and
# files/host-install.py).
from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: tolvik_rollout
short_description: Ship tolvik and the packages a host lacks, and install, in one task
description:
  - Asks the host through its shell (C(files/host-probe.sh), no module and no Python)
    for its machine, its Python, the binary of the release and C(tolvik detect --json);
    ships the binary's tarball when it is missing (checked on the host and unpacked,
    then the host is asked again), then the tarballs of the OS directory and of the
    root's top files that the host has not unpacked (or runs rsync).
  - Then sends C(files/host-install.py) to the host's Python on its standard input
    (no Ansible module), which unpacks the shipped tarballs (each checked against its
    SHA-256 first), removes what the root no longer holds, installs the keyring, and
    runs C(tolvik install) with C(--report); the report is returned. No console text
    is read.
  - Before each run the previous report is removed; a run that leaves none (killed)
    says so.
  - A run whose binary, packages root and requested packages equal those of the last
    successful run on the host installs nothing and reports no change, unless O(force).
  - In check mode nothing is changed and tolvik runs with C(--dry-run).
options:
  remote_dir:
    description: Everything tolvik keeps on the host (binaries, shipped root, reports).
    type: path
    required: true
  transfer:
    description: How the packages reach the host.
    type: str
    choices: [tarball, rsync, present]
    default: tarball
  root_on_host:
    description: The packages root already on the host (C(present)).
    type: path
  packages:
    description: Names to install; empty installs every available package (C(--all)).
    type: list
    elements: str
    default: []
  os:
    description: Install for this system instead of the detected one (C(--os)).
    type: str
    default: ''
  verbose:
    description: Pass C(--verbose).
    type: bool
    default: false
  timeout:
    description: Seconds after which tolvik is stopped with SIGTERM (then SIGKILL after O(grace)); 0 waits for ever.
    type: int
    default: 3600
  grace:
    description: Seconds tolvik has to finish after SIGTERM.
    type: int
    default: 30
  fail_when_no_packages:
    description: Fail when the host has no package to install (no OS directory, or an empty one).
    type: bool
    default: false
  force:
    description: Install even when nothing changed since the last successful run.
    type: bool
    default: false
  keyring:
    description: PEM text written to C(/etc/tolvik/keyring.pem); empty leaves that file alone.
    type: str
    default: ''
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
report:
  description: The JSON report tolvik wrote, parsed (absent when tolvik wrote none).
  type: dict
installed:
  description: Names of the packages installed (or, in check mode, planned).
  type: list
failed_packages:
  description: Each failed package with its reason and the tail of its output.
  type: list
no_packages:
  description: True when the host had nothing to install.
  type: bool
timed_out:
  description: True when tolvik was stopped after O(timeout) seconds.
  type: bool
unchanged:
  description: True when the install was skipped, nothing having changed since the last successful run.
  type: bool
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
