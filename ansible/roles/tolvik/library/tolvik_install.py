#!/usr/bin/python
# -*- coding: utf-8 -*-
# Runs tolvik on a managed host and returns what it did.
# Runs on the targets' Python 2.7 and 3.5+ (CentOS 7, Kylin V10): no
# f-strings, no subprocess timeouts, output through temporary files.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: tolvik_install
short_description: Install packages from a tolvik packages root, or detect the host's system
description:
  - With O(operation=install) runs C(tolvik install) with C(--report) and returns the
    report's content, the installed and the failed packages.
  - With O(operation=detect) runs C(tolvik detect) and returns the OS identifier.
  - In check mode tolvik runs with C(--dry-run).
options:
  binary:
    description: Path of the tolvik binary on the host.
    type: path
    required: true
  operation:
    description: What to do.
    type: str
    choices: [install, detect]
    default: install
  packages_dir:
    description: The packages root on the host.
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
  report_path:
    description: Where the report is kept on the host; in check mode a temporary file is used and removed.
    type: path
  timeout:
    description: Seconds after which tolvik is stopped with SIGTERM (then SIGKILL after O(grace)); 0 waits for ever.
    type: int
    default: 0
  grace:
    description: Seconds tolvik has to finish after SIGTERM.
    type: int
    default: 30
  fail_when_no_packages:
    description: Fail when the host has no package to install (no OS directory, or an empty one).
    type: bool
    default: false
author: tolvik developers
'''

EXAMPLES = r'''
- name: Install every available package
  tolvik_install:
    binary: /var/lib/tolvik/bin/0123abcd/tolvik-1.0.0-linux-amd64/tolvik
    packages_dir: /var/lib/tolvik/packages
    timeout: 1800
'''

RETURN = r'''
report:
  description: The JSON report tolvik wrote, parsed (absent when tolvik wrote none).
  type: dict
installed:
  description: Names of the packages installed (or, in check mode, that would be).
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
os_id:
  description: The OS identifier (operation=detect, and from the report).
  type: str
'''

import json
import os
import signal
import tempfile
import time

from ansible.module_utils.basic import AnsibleModule

ID_LABEL = u'OS标识符:'


def run_with_timeout(argv, timeout, grace, env):
    """Runs argv with stdin from /dev/null and its output in temporary files
    (a pipe could fill up while we only poll). Returns (status, stdout,
    stderr, timed_out)."""
    import subprocess
    out = tempfile.TemporaryFile()
    err = tempfile.TemporaryFile()
    devnull = open(os.devnull, 'rb')
    try:
        proc = subprocess.Popen(argv, stdin=devnull, stdout=out, stderr=err, env=env, close_fds=True)
        timed_out = False
        if timeout > 0:
            deadline = time.time() + timeout
            while proc.poll() is None and time.time() < deadline:
                time.sleep(0.1)
            if proc.poll() is None:
                timed_out = True
                proc.send_signal(signal.SIGTERM)
                deadline = time.time() + grace
                while proc.poll() is None and time.time() < deadline:
                    time.sleep(0.1)
                if proc.poll() is None:
                    proc.kill()
        status = proc.wait()
        out.seek(0)
        err.seek(0)
        return status, out.read(), err.read(), timed_out
    finally:
        devnull.close()
        out.close()
        err.close()


def text(data):
    return data.decode('utf-8', 'replace')


def tolvik_env():
    env = dict(os.environ)
    env['NO_COLOR'] = '1'
    return env


def detect(module):
    status, out, err, _ = run_with_timeout([module.params['binary'], 'detect'], 0, 0, tolvik_env())
    if status != 0:
        module.fail_json(msg='tolvik detect failed: ' + text(err).strip(), rc=status)
    os_id = ''
    for line in text(out).splitlines():
        line = line.strip()
        if line.startswith(ID_LABEL):
            os_id = line[len(ID_LABEL):].strip()
    module.exit_json(changed=False, os_id=os_id, rc=status)


def install_argv(module, report_path):
    params = module.params
    argv = [params['binary'], 'install', '-p', params['packages_dir'], '--report', report_path]
    argv += params['packages'] if params['packages'] else ['--all']
    if params['os']:
        argv += ['--os', params['os']]
    if params['verbose']:
        argv.append('--verbose')
    if module.check_mode:
        argv.append('--dry-run')
    return argv


def read_report(path):
    try:
        with open(path, 'rb') as handle:
            return json.loads(text(handle.read()))
    except (IOError, OSError, ValueError):
        return None


def summarize(report):
    """The installed and the failed packages of a report."""
    installed = []
    failed = []
    for package in (report or {}).get('packages', []):
        if package.get('status') == 'installed':
            installed.append(package.get('name'))
        elif package.get('status') == 'failed':
            failed.append({'name': package.get('name'), 'reason': package.get('error', ''),
                           'output_tail': package.get('output_tail', '')})
    return installed, failed


def report_location(module):
    if module.check_mode or not module.params['report_path']:
        handle, path = tempfile.mkstemp(prefix='tolvik-report-', suffix='.json')
        os.close(handle)
        os.remove(path)
        return path, True
    directory = os.path.dirname(module.params['report_path'])
    if directory and not os.path.isdir(directory):
        os.makedirs(directory)
    return module.params['report_path'], False


def failure_message(status, timed_out, no_packages, failed, err):
    if timed_out:
        return 'tolvik was stopped after the timeout'
    if failed:
        return '%d package(s) failed: %s' % (len(failed), ', '.join(p['name'] for p in failed))
    if status != 0:
        return 'tolvik failed: ' + err
    if no_packages:
        return 'no packages for this host'
    return ''


def install(module):
    params = module.params
    if not os.path.exists(params['binary']) and module.check_mode:
        module.exit_json(changed=True, msg='tolvik is not on the host yet', installed=[], failed_packages=[],
                         no_packages=False, timed_out=False)
    report_path, temporary = report_location(module)
    argv = install_argv(module, report_path)
    started = time.time()
    status, out, err, timed_out = run_with_timeout(argv, params['timeout'], params['grace'], tolvik_env())
    report = read_report(report_path)
    if temporary and os.path.exists(report_path):
        os.remove(report_path)
    installed, failed = summarize(report)
    no_packages = report is not None and not report.get('packages')
    result = dict(
        changed=bool(installed) and not module.check_mode,
        cmd=argv, rc=status, stdout=text(out), stderr=text(err), report=report,
        installed=installed, failed_packages=failed, no_packages=no_packages,
        timed_out=timed_out, elapsed=round(time.time() - started, 3),
        os_id=(report or {}).get('os', {}).get('id', ''),
    )
    message = failure_message(status, timed_out, no_packages, failed, text(err).strip())
    if status != 0 or timed_out or (no_packages and params['fail_when_no_packages']):
        module.fail_json(msg=message, **result)
    result['msg'] = message or '%d package(s) installed' % len(installed)
    module.exit_json(**result)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            binary=dict(type='path', required=True),
            operation=dict(type='str', default='install', choices=['install', 'detect']),
            packages_dir=dict(type='path'),
            packages=dict(type='list', elements='str', default=[]),
            os=dict(type='str', default=''),
            verbose=dict(type='bool', default=False),
            report_path=dict(type='path'),
            timeout=dict(type='int', default=0),
            grace=dict(type='int', default=30),
            fail_when_no_packages=dict(type='bool', default=False),
        ),
        required_if=[('operation', 'install', ['packages_dir'])],
        supports_check_mode=True,
    )
    if module.params['operation'] == 'detect':
        detect(module)
    install(module)


if __name__ == '__main__':
    main()
