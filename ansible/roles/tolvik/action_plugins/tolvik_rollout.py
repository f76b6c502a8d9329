# -*- coding: utf-8 -*-
# The rollout of one host in one task: calls tolvik_install on the host,
# ships what it says is missing (the binary, OS directory tarballs, or an
# rsync of the root) and calls it again. A host that has everything already
# costs one module call; a fresh host three (binary, then its OS directory,
# then the install). Every task is a round trip through the controller's
# worker processes, so the steps live here rather than in a task list.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

import subprocess

from ansible.errors import AnsibleActionFail, AnsibleConnectionFailure
from ansible.plugins.action import ActionBase

# A fresh host asks for the binary, then for its OS directory; one more
# round would mean the host keeps asking for what it was given.
MAX_ROUNDS = 4


class ActionModule(ActionBase):
    TRANSFERS_FILES = True

    def run(self, tmp=None, task_vars=None):
        result = super(ActionModule, self).run(tmp, task_vars)
        args = dict(self._task.args)
        prepared = args.pop('prepared', None)
        if not prepared:
            raise AnsibleActionFail('run tasks_from: prepare in a play on localhost before the rollout (see the '
                                    'README of the role and site.yml); with --limit, name localhost too')
        rsync_command = args.pop('rsync_command', None)
        args['binaries'] = dict((arch, {'sum': b['sum'], 'name': b['name']})
                                for arch, b in prepared['binaries'].items())
        args['os_dirs'] = dict((name, d['sum']) for name, d in prepared['os_dirs'].items())
        shipped = []
        binary_shipped = False
        try:
            for _ in range(MAX_ROUNDS):
                outcome = self._execute_module(module_name='tolvik_install', module_args=args, task_vars=task_vars)
                shipped += outcome.get('shipped', [])
                binary_shipped = binary_shipped or outcome.get('binary_shipped', False)
                needs = outcome.get('needs') or {}
                if outcome.get('failed') or outcome.get('unreachable') or not needs:
                    break
                self._ship(needs, prepared, args, rsync_command, shipped)
            else:
                outcome.update(failed=True, msg='the host still asks for %s after shipping it' % ', '.join(needs))
        except AnsibleConnectionFailure as error:
            # The host stopped answering between or during the steps.
            outcome = {'unreachable': True, 'msg': 'the host stopped answering: %s' % error}
        outcome['shipped'] = sorted(set(shipped))
        outcome['binary_shipped'] = binary_shipped
        outcome['changed'] = outcome.get('changed', False) or bool(shipped) or binary_shipped
        outcome.pop('needs', None)
        result.update(outcome)
        return result

    def _ship(self, needs, prepared, args, rsync_command, shipped):
        transfer = args['remote_dir'] + '/transfer/'
        if 'binary' in needs:
            name = needs['binary']
            source = [b['path'] for b in prepared['binaries'].values() if b['name'] == name][0]
            self._transfer_file(source, transfer + name)
        for name in needs.get('os_dirs', []):
            self._transfer_file(prepared['os_dirs'][name]['tarball'], transfer + name + '.tar.gz')
        if 'rsync' in needs:
            if self._rsync(rsync_command, needs['rsync']):
                shipped += needs['rsync']
            args['rsynced'] = True

    def _rsync(self, command, dirs):
        """rsync from the controller over the host's own SSH settings; only
        changed files travel, and --delete-excluded removes what the root no
        longer holds (other OS directories included). True when it changed
        anything."""
        filters = ['--include=/%s/' % d for d in dirs] + ['--include=/%s/**' % d for d in dirs] + ['--exclude=*']
        argv = command[:-2] + filters + command[-2:]
        process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out, err = process.communicate()
        if process.returncode != 0:
            raise AnsibleActionFail('rsync failed (exit status %d): %s' % (process.returncode, err.decode('utf-8', 'replace')))
        return bool(out.strip())
