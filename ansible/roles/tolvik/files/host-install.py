# -*- coding: utf-8 -*-
# The host's side of the install step of the tolvik_rollout action: unpacks
# the shipped tarballs of the OS directories and of the root's own files
# (each checked against its SHA-256 first), removes what the root no longer
# holds, installs the keyring, runs `tolvik install --report` and prints one
# JSON object: what it did, with the report. No console text is read.
#
# The action sends this file on the standard input of the host's Python
# (`python3 -`) over the host's shared SSH connection, followed by one line
# that calls main() with the action's options (with their defaults and
# check_mode), so no size limit of a command line applies to them (a
# keyring can be long): no module payload to build and unpack, and nothing of Ansible
# to import, which made a Python module the largest cost per host.
# Standard library only; runs on the targets' Python 2.7 and 3.5+ (CentOS 7,
# Kylin V10): no f-strings, no subprocess timeouts, output through temporary
# files.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

import hashlib
import json
import os
import shutil
import signal
import sys
import tarfile
import tempfile
import time


# The tarball of the files at the top of the root, and the checksum of the
# last one unpacked (named as the tolvik_rollout action names them).
TOP_FILES = '.top-files'
TOP_STAMP = TOP_FILES + '.sum'


def sha256_file(path):
    """The SHA-256 of the file at `path`, in hex, read in 1 MiB blocks."""
    digest = hashlib.sha256()
    with open(path, 'rb') as handle:
        for block in iter(lambda: handle.read(1 << 20), b''):
            digest.update(block)
    return digest.hexdigest()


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


def read_text(path):
    try:
        with open(path, 'rb') as handle:
            return text(handle.read())
    except (IOError, OSError):
        return None


def write_atomically(path, data, mode=0o644):
    directory = os.path.dirname(path)
    if not os.path.isdir(directory):
        os.makedirs(directory)
    handle, temporary = tempfile.mkstemp(dir=directory, prefix='.tolvik-')
    try:
        os.write(handle, data)
    finally:
        os.close(handle)
    os.chmod(temporary, mode)
    os.rename(temporary, path)


def remove_tree(path):
    if os.path.islink(path) or os.path.isfile(path):
        os.remove(path)
    elif os.path.isdir(path):
        shutil.rmtree(path)


def safe_members(archive, top):
    """The archive's members, all under `top`, with no absolute path, no
    '..', and only files, directories and links that stay inside."""
    members = []
    for member in archive.getmembers():
        name = member.name
        parts = name.split('/')
        if name.startswith('/') or '..' in parts or parts[0] != top:
            raise ValueError('unexpected entry %s' % name)
        if member.issym():
            target = os.path.normpath(os.path.join(os.path.dirname(name), member.linkname))
            if member.linkname.startswith('/') or not (target == top or target.startswith(top + '/')):
                raise ValueError('link %s leaves its directory' % name)
        if not (member.isfile() or member.isdir() or member.issym()):
            raise ValueError('unexpected entry type %s' % name)
        members.append(member)
    return members


class Host(object):
    """The host's side of one rollout call."""

    def __init__(self, step):
        self.step = step
        self.params = step.params
        self.check = step.check_mode
        self.remote = self.params['remote_dir']
        self.transfer_dir = os.path.join(self.remote, 'transfer')
        self.binary = self.params['binary']
        self.result = dict(changed=False, shipped=[], unchanged=False, installed=[], failed_packages=[],
                           no_packages=False, timed_out=False)

    def fail(self, message, stage, **extra):
        self.result.update(extra, msg=message, stage=stage)
        self.step.fail_json(**self.result)

    # --- The packages root ---------------------------------------------

    def root(self):
        transfer = self.params['transfer']
        if transfer == 'present':
            return self.params['root_on_host']
        root = os.path.join(self.remote, 'packages')
        if transfer == 'rsync':
            return root
        for name in sorted(self.params['os_dirs']):
            self.update_dir(root, name)
        self.update_top_files(root)
        if not self.check:
            self.remove_unwanted(root)
        return root

    def stamp_path(self, root, name):
        return os.path.join(root, '.' + name + '.sha256')

    def update_dir(self, root, name):
        wanted_sum = self.params['os_dirs'][name]
        if read_text(self.stamp_path(root, name)) == wanted_sum and os.path.isdir(os.path.join(root, name)):
            return
        self.result['shipped'].append(name)
        if not self.check:
            self.unpack_shipped(root, name, wanted_sum, self.stamp_path(root, name), self.unpack_dir)

    def update_top_files(self, root):
        wanted_sum = self.params['top_files']
        stamp = os.path.join(root, TOP_STAMP)
        if not wanted_sum or self.check or read_text(stamp) == wanted_sum:
            return
        self.unpack_shipped(root, TOP_FILES, wanted_sum, stamp, self.unpack_top_files)

    def unpack_shipped(self, root, name, wanted_sum, stamp, unpack):
        """The tarball the controller put in transfer/, checked against its
        checksum and unpacked by `unpack`; its checksum kept in `stamp`."""
        staged = os.path.join(self.transfer_dir, name + '.tar.gz')
        if not os.path.exists(staged) or sha256_file(staged) != wanted_sum:
            self.fail('%s.tar.gz is missing or does not match its checksum after the transfer' % name, 'packages')
        try:
            if not os.path.isdir(root):
                os.makedirs(root)
            unpack(root, name, staged)
        except (ValueError, tarfile.TarError, IOError, OSError) as error:
            self.fail('cannot unpack %s: %s' % (name, error), 'packages')
        write_atomically(stamp, wanted_sum.encode('ascii'))
        os.remove(staged)
        self.result['changed'] = True

    def unpack_dir(self, root, name, staged):
        """A changed tarball replaces its directory whole, so packages dropped
        from the root leave the host too."""
        work = tempfile.mkdtemp(dir=root, prefix='.unpack-')
        try:
            archive = tarfile.open(staged, 'r:gz')
            try:
                archive.extractall(work, members=safe_members(archive, name))
            finally:
                archive.close()
            remove_tree(os.path.join(root, name))
            os.rename(os.path.join(work, name), os.path.join(root, name))
        finally:
            remove_tree(work)

    def unpack_top_files(self, root, name, staged):
        """The root's own files (a sealed root's SHA256SUMS and signature)
        replace those there were: each renamed into place."""
        work = tempfile.mkdtemp(dir=root, prefix='.unpack-')
        try:
            archive = tarfile.open(staged, 'r:gz')
            try:
                members = archive.getmembers()
                for member in members:
                    if not member.isfile() or '/' in member.name or member.name.startswith('.'):
                        raise ValueError('unexpected entry %s' % member.name)
                archive.extractall(work, members=members)
            finally:
                archive.close()
            for old in top_files(root):
                os.remove(os.path.join(root, old))
            for member in members:
                os.rename(os.path.join(work, member.name), os.path.join(root, member.name))
        finally:
            remove_tree(work)

    def remove_unwanted(self, root):
        """Everything the root holds that this host no longer gets: other OS
        directories, their stamps, leftovers; the root's own files when the
        controller's root has none."""
        wanted = self.params['os_dirs']
        keep = set(wanted) | set('.' + name + '.sha256' for name in wanted)
        if not os.path.isdir(root):
            return
        if self.params['top_files']:
            keep |= set(top_files(root)) | set([TOP_STAMP])
        for name in os.listdir(root):
            if name not in keep:
                remove_tree(os.path.join(root, name))
                self.result['changed'] = True

    def root_fingerprint(self, root):
        """What the install would read: every entry of the OS directories and
        the files at the top of the root (a sealed root's list and signature)
        with its size, time and mode, and the stamps of the shipped ones."""
        digest = hashlib.sha256()
        os_dir = self.params['detected'].get('os_dir')
        top = root
        if os_dir and not self.params['os']:
            top = os.path.join(root, os.path.basename(os_dir))
        entries = [os.path.join(root, name) for name in sorted(top_files(root))] if os.path.isdir(root) else []
        for directory, dirs, files in os.walk(top):
            dirs.sort()
            entries += [os.path.join(directory, name) for name in sorted(files) + dirs]
        for path in entries:
            info = os.lstat(path)
            digest.update(('%s %d %d %o\n' % (path, info.st_size, int(info.st_mtime), info.st_mode)).encode('utf-8'))
        stamps = [self.stamp_path(root, name) for name in sorted(self.params['os_dirs'])] + [
            os.path.join(root, TOP_STAMP)]
        for stamp in stamps:
            digest.update((read_text(stamp) or '').encode('ascii'))
        return digest.hexdigest()

    # --- The keyring ------------------------------------------------------

    def keyring(self):
        content = self.params['keyring'].encode('utf-8')
        path = '/etc/tolvik/keyring.pem'
        if not content or read_text(path) == self.params['keyring']:
            return
        self.result['keyring_shipped'] = True
        if not self.check:
            write_atomically(path, content)
            self.result['changed'] = True

    # --- The install ------------------------------------------------------

    def argv(self, root, report_path):
        params = self.params
        argv = [self.binary, 'install', '-p', root, '--report', report_path]
        argv += params['packages'] if params['packages'] else ['--all']
        if params['os']:
            argv += ['--os', params['os']]
        if params['verbose']:
            argv.append('--verbose')
        if self.check:
            argv.append('--dry-run')
        return argv

    def identity(self, root):
        """What makes two runs the same run."""
        params = self.params
        return {'binary': self.binary, 'root': root, 'root_fingerprint': self.root_fingerprint(root),
                'keyring': hashlib.sha256(params['keyring'].encode('utf-8')).hexdigest(),
                'packages': sorted(params['packages']), 'os': params['os'], 'verbose': params['verbose']}

    def install(self, root):
        reports = os.path.join(self.remote, 'reports')
        last_path = os.path.join(reports, 'last.json')
        state_path = os.path.join(reports, 'last-success.json')
        identity = self.identity(root)
        if not self.check and not self.params['force'] and self.same_as_last(identity, state_path, last_path):
            if self.result['no_packages'] and self.params['fail_when_no_packages']:
                self.fail('no packages for this host', 'install')
            return
        if self.check:
            handle, report_path = tempfile.mkstemp(prefix='tolvik-report-', suffix='.json')
            os.close(handle)
        else:
            if not os.path.isdir(reports):
                os.makedirs(reports)
            report_path = last_path
            for stale in (state_path, report_path):
                if os.path.exists(stale):
                    os.remove(stale)
        argv = self.argv(root, report_path)
        started = time.time()
        status, out, err, timed_out = run_with_timeout(argv, self.params['timeout'], self.params['grace'],
                                                       tolvik_env())
        report = read_report(report_path)
        if self.check and os.path.exists(report_path):
            os.remove(report_path)
        if status == 0 and report is not None and not self.check:
            write_atomically(state_path, json.dumps(identity, sort_keys=True).encode('utf-8'))
        self.finish(argv, status, out, err, timed_out, report, started)

    def same_as_last(self, identity, state_path, last_path):
        last_identity = read_report(state_path)
        report = read_report(last_path)
        if last_identity != identity or report is None or report.get('exit_status') != 0:
            return False
        installed, _ = summarize(report, False)
        self.result.update(unchanged=True, report=report, installed=[], previously_installed=installed,
                           no_packages=not report.get('packages'), os_id=report.get('os', {}).get('id', ''),
                           msg='nothing changed since the last successful run: install skipped')
        return True

    def finish(self, argv, status, out, err, timed_out, report, started):
        installed, failed = summarize(report, self.check)
        no_packages = report is not None and not report.get('packages')
        self.result.update(
            changed=self.result['changed'] or (bool(installed) and not self.check),
            cmd=argv, rc=status, stdout=text(out), stderr=text(err), report=report,
            installed=installed, failed_packages=failed, no_packages=no_packages,
            timed_out=timed_out, timeout=self.params['timeout'], elapsed=round(time.time() - started, 3),
            os_id=(report or {}).get('os', {}).get('id', ''),
        )
        message = failure_message(status, timed_out, no_packages, failed, report, text(err).strip())
        if status != 0 or timed_out or report is None or (no_packages and self.params['fail_when_no_packages']):
            self.fail(message, 'install')
        self.result['msg'] = message or '%d package(s) installed' % len(installed)


def top_files(root):
    """The regular files at the top of the root (not its stamps)."""
    return [name for name in os.listdir(root) if not name.startswith('.')
            and os.path.isfile(os.path.join(root, name)) and not os.path.islink(os.path.join(root, name))]


def read_report(path):
    try:
        with open(path, 'rb') as handle:
            return json.loads(text(handle.read()))
    except (IOError, OSError, ValueError):
        return None


def summarize(report, check):
    """The installed (in check mode: planned) and the failed packages of a report."""
    done = 'planned' if check else 'installed'
    installed = []
    failed = []
    for package in (report or {}).get('packages', []):
        if package.get('status') == done:
            installed.append(package.get('name'))
        elif package.get('status') == 'failed':
            failed.append({'name': package.get('name'), 'reason': package.get('error', ''),
                           'output_tail': package.get('output_tail', '')})
    return installed, failed


def failure_message(status, timed_out, no_packages, failed, report, err):
    if timed_out:
        return 'tolvik was stopped after the timeout'
    if failed:
        return '%d package(s) failed: %s' % (len(failed), ', '.join(p['name'] for p in failed))
    if report is None:
        how = 'killed by signal %d' % -status if status < 0 else 'exit status %d' % status
        return 'tolvik left no report (%s)%s' % (how, ': ' + err if err else '')
    if status != 0:
        # The report's error is tolvik's reason alone (why the medium was
        # refused, say); stderr repeats it after a heading.
        return 'tolvik failed: ' + (report.get('error') or err)
    if no_packages:
        return 'no packages for this host'
    return ''


class Step(object):
    """The step's arguments and its one answer: a JSON object on stdout,
    with failed and msg when it failed."""

    def __init__(self, arguments):
        self.params = arguments
        self.check_mode = arguments.get('check_mode', False)

    def fail_json(self, **result):
        result['failed'] = True
        self.exit_json(**result)

    def exit_json(self, **result):
        sys.stdout.write(json.dumps(result))
        sys.stdout.flush()
        sys.exit(0)


def main(arguments):
    step = Step(arguments)
    if step.params['transfer'] == 'present' and not step.params['root_on_host']:
        step.fail_json(msg='the transfer mode present needs tolvik_packages_root_on_host', stage='packages')
    host = Host(step)
    root = host.root()
    host.keyring()
    host.install(root)
    step.exit_json(**host.result)

