#!/usr/bin/env python3
"""An inventory of N hosts (h0, h1, ...) carrying made-up rollout results, as
the role registers them, for timing the fleet summary without SSH. Of every
ten hosts: one failed package, one unreachable, two unchanged, the rest
installed."""
import json
import sys


def result(i):
    report = {'os': {'id': 'kylin-v10', 'arch': 'amd64'}, 'os_dir': '/var/lib/tolvik/packages/kylin-v10',
              'packages': [{'name': n, 'status': 'installed'} for n in ('base', 'tool')], 'exit_status': 0}
    kind = i % 10
    if kind == 1:
        return {'failed': True, 'changed': True, 'stage': 'install', 'msg': '1 package(s) failed: broken',
                'installed': ['base'], 'report': report,
                'failed_packages': [{'name': 'broken', 'reason': 'exit status 3',
                                     'output_tail': 'unpacking broken 1.0\nerror: no space left on device\n'}]}
    if kind == 2:
        return {'unreachable': True, 'changed': False, 'msg': 'Failed to connect to the host via ssh'}
    if kind in (3, 4):
        return {'changed': False, 'unchanged': True, 'installed': [], 'report': report,
                'msg': 'nothing changed since the last successful run: install skipped'}
    return {'changed': True, 'installed': ['base', 'tool'], 'shipped': ['kylin-v10'], 'binary_shipped': True,
            'report': report, 'msg': '2 package(s) installed'}


n = int(sys.argv[1])
hosts = dict(('h%d' % i, {'tolvik_result': result(i)}) for i in range(n))
json.dump({'all': {'children': {'tolvik_hosts': {'hosts': hosts}}}}, sys.stdout)
