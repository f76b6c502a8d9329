#!/usr/bin/python
# -*- coding: utf-8 -*-
# Documentation only: the work is done by action_plugins/tolvik_summary.py
# on the controller.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: tolvik_summary
short_description: Write the fleet summary of a tolvik rollout on the controller
description:
  - Reads each host's registered C(tolvik_result) and writes C(summary.json) (every
    host's entry) and C(summary.txt) (hosts with the same outcome on one line, then
    every failure with its reason and output tail) in O(dest). Time grows linearly
    with the hosts.
options:
  hosts:
    description: The hosts the summary covers.
    type: list
    elements: str
    required: true
  dest:
    description: The directory the summary is written to.
    type: path
    required: true
author: tolvik developers
'''

RETURN = r'''
lines:
  description: The grouped view, one line per item, for the console.
  type: list
'''
