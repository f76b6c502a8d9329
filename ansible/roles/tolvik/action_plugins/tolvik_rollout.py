# -*- coding: utf-8 -*-
# The rollout of one host in one task, every step through the host's shell
# over its shared SSH connection, with no Ansible module: each module call
# is a payload built on the controller and, on the host, a Python that
# unpacks it and imports Ansible's module code, the largest cost per host.
#   1. files/host-probe.sh names the machine and the host's Python, unpacks
#      the binary the controller sent, and learns from that binary's
#      `detect --json` which OS directory the host uses and what it holds.
#   2. The controller ships what is missing: the binary, the OS directory's
#      tarball, the root's own files, or an rsync of the root.
#   3. files/host-install.py, sent to the host's Python on its standard
#      input, unpacks them and installs, and answers with one JSON object.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import os
import shlex
import subprocess

from ansible import constants
from ansible.errors import AnsibleActionFail, AnsibleConnectionFailure
from ansible.module_utils.common.arg_spec import ArgumentSpecValidator
from ansible.module_utils.six.moves import shlex_quote
from ansible.plugins.action import ActionBase

FILES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'files')
PROBE = os.path.join(FILES, 'host-probe.sh')
INSTALL = os.path.join(FILES, 'host-install.py')
# The tarball of the files at the top of the packages root (SHA256SUMS and
# its signature, for a sealed root) travels under this name, which no OS
# directory has (they are named after systems).
TOP_FILES = '.top-files'

# The task's options, checked and given their defaults here, on the
# controller: the host's step takes them as they are.
OPTIONS = dict(
    prepared=dict(type='dict'),
    remote_dir=dict(type='str', required=True),
    architectures=dict(type='dict', required=True),
    architecture=dict(type='str', default=''),
    transfer=dict(type='str', default='tarball', choices=['tarball', 'rsync', 'present']),
    root_on_host=dict(type='str'),
    rsync_command=dict(type='list', elements='str'),
    packages=dict(type='list', elements='str', default=[]),
    os=dict(type='str', default=''),
    verbose=dict(type='bool', default=False),
    timeout=dict(type='int', default=3600),
    grace=dict(type='int', default=30),
    fail_when_no_packages=dict(type='bool', default=False),
    force=dict(type='bool', default=False),
    keyring=dict(type='str', default=''),
)


class StepFailed(Exception):
    def __init__(self, message, stage):
        Exception.__init__(self, message)
        self.stage = stage


class ActionModule(ActionBase):
    # The transfers go to REMOTE/transfer, made by the probe: no temporary
    # directory on the host (two SSH commands fewer per host).
    TRANSFERS_FILES = False

    def run(self, tmp=None, task_vars=None):
        result = super(ActionModule, self).run(tmp, task_vars)
        checked = ArgumentSpecValidator(OPTIONS).validate(self._task.args)
        if checked.error_messages:
            raise AnsibleActionFail('; '.join(checked.error_messages))
        args = checked.validated_parameters
        prepared = args.pop('prepared', None)
        if not prepared:
            raise AnsibleActionFail('run tasks_from: prepare in a play on localhost before the rollout (see the '
                                    'README of the role and site.yml); with --limit, name localhost too')
        self._args = args
        self._prepared = prepared
        self._rsync_command = args.pop('rsync_command', None)
        self._outcome = dict(changed=False, shipped=[], binary_shipped=False)
        try:
            self._roll_out(task_vars)
        except StepFailed as error:
            self._outcome.update(failed=True, msg=str(error), stage=error.stage, report=None)
        except AnsibleConnectionFailure as error:
            # The host stopped answering between or during the steps.
            self._outcome.update(unreachable=True, msg='the host stopped answering: %s' % error)
        result.update(self._outcome)
        return result

    def _roll_out(self, task_vars):
        args = self._args
        entry_of, probe_args = self._binaries()
        probe_args += self._configured_python(task_vars)
        facts = self._probe(probe_args + ['mkdir=yes'] if not self._play_context.check_mode else probe_args)
        entry = entry_of.get(facts['machine'])
        if not entry:
            raise StepFailed('no tolvik binary for architecture %s' % facts['machine'], 'binary')
        if 'binary' not in facts:
            if self._play_context.check_mode:
                self._outcome.update(changed=True, msg='check mode: tolvik is not on the host yet', report=None,
                                     stage='binary')
                return
            self._transfer_file(entry['path'], '%s/transfer/%s' % (args['remote_dir'], entry['name']))
            facts = self._probe(['machine=' + facts['machine'], 'unpack=yes'] + probe_args)
            self._outcome.update(binary_shipped=True, changed=True)
            if 'binary' not in facts:
                raise StepFailed('%s was unpacked, but no tolvik runs from it' % entry['name'], 'binary')
        self._outcome['detected'] = facts['detected']
        wanted = self._wanted_dirs(facts['detected'])
        self._ship(wanted, facts['stamps'])
        install_args = dict((name, value) for name, value in args.items() if name not in ('architectures', 'architecture'))
        install_args.update(binary='%s/bin/%s/tolvik' % (args['remote_dir'], entry['dir']), detected=facts['detected'],
                            os_dirs=dict((name, self._prepared['os_dirs'][name]['sum']) for name in wanted),
                            top_files=(self._prepared.get('top_files') or {}).get('sum', ''),
                            check_mode=bool(self._play_context.check_mode))
        outcome = self._install(facts['python'], install_args)
        shipped = self._outcome['shipped'] + outcome.pop('shipped', [])
        changed = self._outcome['changed'] or outcome.get('changed', False) or bool(shipped)
        self._outcome.update(outcome, shipped=sorted(set(shipped)), changed=changed)

    def _binaries(self):
        """Per machine name, the release's binary for it; and the probe's
        arguments that name them."""
        args = self._args
        entry_of = {}
        probe_args = ['remote=' + args['remote_dir']]
        if args.get('architecture'):
            probe_args.append('machine=' + args['architecture'])
        for machine, arch in args['architectures'].items():
            binary = self._prepared['binaries'].get(arch)
            if binary:
                top = binary['name'][:-len('.tar.gz')]
                entry_of[machine] = dict(binary, dir='%s/%s' % (binary['sum'], top))
                probe_args.append('binary.%s=%s' % (machine, entry_of[machine]['dir']))
        if args.get('transfer') == 'present':
            probe_args.append('root=' + args['root_on_host'])
        else:
            probe_args += ['dir=' + name for name in sorted(self._prepared['os_dirs'])]
        return entry_of, probe_args

    def _configured_python(self, task_vars):
        """The probe's python= argument: the interpreter the inventory or
        ansible.cfg names for the host, when it names one rather than
        asking for discovery (then the probe looks for one)."""
        configured = task_vars.get('ansible_python_interpreter')
        if configured:
            configured = self._templar.template(configured)
        else:
            configured = constants.config.get_config_value('INTERPRETER_PYTHON', variables=task_vars)
        return ['python=' + configured] if configured and not configured.startswith('auto') else []

    def _install(self, python, install_args):
        """Runs files/host-install.py on the host's Python; its answer."""
        with open(INSTALL, 'rb') as handle:
            script = handle.read()
        # The options as an ASCII string literal (json escapes the rest),
        # which Python 2 and 3 read alike.
        script += b'\nmain(json.loads(%s))\n' % repr(json.dumps(install_args)).encode('ascii')
        # An interpreter may be given with arguments (/usr/bin/env python3).
        command = ' '.join([self._compute_environment_string()] + [shlex_quote(word) for word in shlex.split(python)] +
                           ['-'])
        done = self._low_level_execute_command(command, in_data=script)
        try:
            outcome = json.loads(done['stdout'])
        except ValueError:
            raise StepFailed('the install step on the host failed (exit status %d): %s'
                             % (done['rc'], (done['stderr'] or done['stdout']).strip()[-2000:]), 'install')
        return outcome

    def _probe(self, words):
        """Runs files/host-probe.sh on the host; what it said, parsed. The
        script goes in on stdin, which also keeps the command off a terminal
        (that would mix its error into its output)."""
        with open(PROBE, 'rb') as handle:
            script = handle.read()
        command = ' '.join(shlex_quote(word) for word in ['sh', '-s', '--'] + words)
        done = self._low_level_execute_command(command, in_data=script)
        if done['rc'] != 0:
            raise StepFailed(done['stderr'].strip() or 'the host step failed (exit status %d)' % done['rc'],
                             'packages' if 'detect' in done['stdout_lines'] else 'binary')
        head, _, detected = done['stdout'].partition('\ndetect\n')
        facts = {'stamps': {}}
        for line in head.splitlines():
            name, _, value = line.partition('=')
            if name.startswith('stamp.'):
                facts['stamps'][name[len('stamp.'):]] = value
            elif name in ('machine', 'binary', 'python'):
                facts[name] = value
        if 'binary' in facts:
            try:
                facts['detected'] = json.loads(detected)
            except ValueError:
                raise StepFailed('tolvik detect printed no JSON: %s' % detected[:200], 'packages')
        return facts

    def _wanted_dirs(self, detected):
        """The OS directories this host gets: the one tolvik will use, or,
        when none fits (or --os names none exactly), all of them."""
        names = sorted(self._prepared['os_dirs'])
        chosen = os.path.basename(detected['os_dir']) if detected.get('os_dir') else None
        if self._args.get('os'):
            chosen = self._args['os'] if self._args['os'] in names else None
        return [chosen] if chosen else names

    def _ship(self, wanted, stamps):
        """Sends the tarballs whose checksum the host has not unpacked last
        (in check mode, nothing), or runs rsync; the module unpacks them and
        names the OS directories shipped."""
        transfer = self._args.get('transfer', 'tarball')
        if transfer == 'rsync':
            shipped, changed = self._rsync(wanted)
            self._outcome.update(shipped=shipped, changed=self._outcome['changed'] or changed)
        if transfer != 'tarball' or self._play_context.check_mode:
            return
        tarballs = [(self._prepared['os_dirs'][name], '.%s.sha256' % name, name) for name in wanted]
        if self._prepared.get('top_files'):
            tarballs.append((self._prepared['top_files'], TOP_FILES + '.sum', TOP_FILES))
        for packed, stamp, name in tarballs:
            if stamps.get(stamp) != packed['sum']:
                self._transfer_file(packed['tarball'], '%s/transfer/%s.tar.gz' % (self._args['remote_dir'], name))

    def _rsync(self, dirs):
        """rsync from the controller over the host's own SSH settings: the
        OS directories `dirs` and the files at the top of the root; only
        changed files travel, and --delete-excluded removes what the root no
        longer holds (other OS directories included). In check mode, a dry
        run. The directories it changed (or would change)."""
        command = self._rsync_command
        filters = ['--include=/%s/' % d for d in dirs] + ['--include=/%s/**' % d for d in dirs] + \
            ['--exclude=/*/', '--include=/*', '--exclude=*']
        dry_run = ['--dry-run'] if self._play_context.check_mode else []
        argv = command[:-2] + dry_run + filters + command[-2:]
        process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out, err = process.communicate()
        if process.returncode != 0:
            raise StepFailed('rsync failed (exit status %d): %s' % (process.returncode,
                                                                   err.decode('utf-8', 'replace').strip()),
                             'packages')
        # --itemize-changes: one line per change, the path after the first field.
        paths = [line.split(None, 1)[1] for line in out.decode('utf-8', 'replace').splitlines() if ' ' in line]
        return sorted(set(path.split('/', 1)[0] for path in paths) & set(dirs)), bool(paths)
