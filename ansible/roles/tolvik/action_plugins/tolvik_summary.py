# -*- coding: utf-8 -*-
# The fleet summary, on the controller: one entry per host from its
# registered result, summary.json with every entry, summary.txt with hosts of
# the same outcome grouped and every failure's output, and the grouped lines
# for the console. One pass over the hosts, and no module run: the files are
# the controller's own (the play runs on localhost).
from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import os
import tempfile

from ansible.errors import AnsibleActionFail
from ansible.plugins.action import ActionBase

# Names shown per group line before "and N more".
FIRST_NAMES = 5
NOT_REACHED = 'not reached (unreachable, or failed before the rollout)'


def status_of(result):
    if not result or result.get('unreachable'):
        return 'unreachable'
    return 'failed' if result.get('failed') else 'ok'


def host_entry(name, result):
    result = result or {}
    report = result.get('report') or {}
    status = status_of(result)
    return {
        'host': name,
        'status': status,
        'stage': result.get('stage', '' if status != 'ok' else 'install'),
        'message': result.get('msg') or (NOT_REACHED if not result else ''),
        'os_id': (report.get('os') or {}).get('id') or result.get('os_id', ''),
        'os_dir': report.get('os_dir') or '',
        'shipped': result.get('shipped', []),
        'binary_shipped': result.get('binary_shipped', False),
        'changed': result.get('changed', False),
        'unchanged': result.get('unchanged', False),
        'installed': result.get('installed', []),
        'failed_packages': result.get('failed_packages', []),
        'no_packages': result.get('no_packages', False),
        'timed_out': result.get('timed_out', False),
        'timeout': result.get('timeout'),
        'detected': result.get('detected'),
        'report': result.get('report'),
    }


def fleet_entries(hosts, hostvars):
    """Each host's entry, in the order given."""
    entries = []
    for name in hosts:
        variables = hostvars.raw_get(name) if hasattr(hostvars, 'raw_get') else hostvars.get(name, {})
        entries.append(host_entry(name, variables.get('tolvik_result')))
    return entries


def outcome_of(entry):
    """The words that hosts with the same result share."""
    if entry['status'] != 'ok':
        return entry['message']
    if entry['unchanged']:
        return 'unchanged since the last run'
    if entry['no_packages']:
        return 'no packages for this host'
    if entry['installed']:
        return 'installed ' + ', '.join(entry['installed'])
    return entry['message'] or 'nothing to do'


def names_line(names):
    shown = ', '.join(names[:FIRST_NAMES])
    more = len(names) - FIRST_NAMES
    return shown + (' and %d more' % more if more > 0 else '')


def fleet_text(entries, details=False):
    counts = dict((s, 0) for s in ('ok', 'failed', 'unreachable'))
    groups = {}
    order = []
    for entry in entries:
        counts[entry['status']] += 1
        key = (entry['status'], outcome_of(entry))
        if key not in groups:
            groups[key] = []
            order.append(key)
        groups[key].append(entry['host'])
    rank = {'failed': 0, 'unreachable': 1, 'ok': 2}
    order.sort(key=lambda k: (rank[k[0]], -len(groups[k])))
    lines = ['tolvik fleet summary: %d hosts, %d ok, %d failed, %d unreachable'
             % (len(entries), counts['ok'], counts['failed'], counts['unreachable']), '']
    for key in order:
        names = groups[key]
        lines.append('%-11s %5d  %s: %s' % (key[0], len(names), key[1], names_line(names)))
    if details:
        lines += failure_details(entries)
    return '\n'.join(lines) + '\n'


def failure_details(entries):
    lines = []
    for entry in entries:
        if entry['status'] != 'failed':
            continue
        if not lines:
            lines += ['', 'Failures:']
        lines.append('%s (%s stage): %s' % (entry['host'], entry['stage'] or 'unknown', entry['message']))
        for package in entry['failed_packages']:
            lines.append('  failed: %s: %s' % (package['name'], package['reason']))
            for line in (package.get('output_tail') or '').splitlines():
                lines.append('    | ' + line)
    return lines


def write_file(path, text):
    """Replaces `path` atomically, so a reader never sees half a summary."""
    directory = os.path.dirname(path)
    handle, temporary = tempfile.mkstemp(dir=directory, prefix='.' + os.path.basename(path) + '.')
    try:
        with os.fdopen(handle, 'w') as out:
            out.write(text)
        os.chmod(temporary, 0o644)
        os.rename(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


class ActionModule(ActionBase):
    TRANSFERS_FILES = False
    _VALID_ARGS = frozenset(('hosts', 'dest'))

    def run(self, tmp=None, task_vars=None):
        result = super(ActionModule, self).run(tmp, task_vars)
        args = self._task.args
        entries = fleet_entries(args['hosts'], task_vars['hostvars'])
        dest = args['dest']
        try:
            if not os.path.isdir(dest):
                os.makedirs(dest)
            write_file(os.path.join(dest, 'summary.json'),
                       json.dumps({'format': 1, 'hosts': entries}, indent=2, sort_keys=True) + '\n')
            write_file(os.path.join(dest, 'summary.txt'), fleet_text(entries, details=True))
        except (IOError, OSError) as error:
            raise AnsibleActionFail('cannot write the fleet summary in %s: %s' % (dest, error))
        result.update(changed=True, lines=fleet_text(entries).splitlines())
        return result
