#!/usr/bin/env python3
"""Times engine-probe's exFAT scan, save and Advanced road against sleuthkit on a 1 GiB exFAT.

    python3 bench/exfat/run.py [--bench-dir DIR] [--probe PATH/engine-probe] [--runs 5]

See bench/exfat/README.md: median of 5 warm runs after one warm-up, printed as ratios against
fls and tsk_recover measured in the same run.
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from benchtools import log, measured, output_of, probe_arguments, save_outputs, timed, tree_counts  # noqa: E402

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
IMAGE = 'exfat.raw'
QUICK = 'exfat-quick.raw'
VOLUME = ['--start', '0', '--fs', 'exfat', '--extent', 'FLAT']
TSK = ['-f', 'exfat']


def main():
    bench, probe, runs = probe_arguments(__doc__, '/work/scratch-bench-exfat', REPO)
    if not (os.path.exists(os.path.join(bench, IMAGE)) and os.path.exists(os.path.join(bench, QUICK))):
        log('making the volumes (root, loop device, exfat-fuse; about a minute) ...')
        subprocess.run(['sh', os.path.join(REPO, 'bench', 'exfat', 'make-volume.sh'), '--bench-dir', bench], check=True)
    for tool in ('fls', 'tsk_recover', 'ifind'):
        if not shutil.which(tool):
            sys.exit(f'{tool} is missing: apt-get install sleuthkit')
    os.chdir(bench)

    # What each tool sees, once: a fast scan that finds less proves nothing.
    listing = output_of([probe, 'list', IMAGE] + VOLUME).decode('utf-8', 'replace').splitlines()
    in_data = sum(1 for line in listing if line.startswith('ROOT/data/') and not line.split('\t')[0].endswith('/'))
    deleted = sum(1 for line in listing if line.split('\t')[1] == '1')
    fls_lines = output_of(['fls', '-r', '-p'] + TSK + [IMAGE]).decode('utf-8', 'replace').splitlines()
    log(f'engine-probe list: {len(listing)} entries, {deleted} deleted, {in_data} files under ROOT/data/; '
        f'fls -r -p: {len(fls_lines)} lines ({sum(1 for l in fls_lines if "$OrphanFiles/" in l)} under $OrphanFiles)')
    if in_data < 20000:
        sys.exit('engine-probe list finds fewer files under data/ than the volume holds')
    rebuilt = output_of([probe, 'list', QUICK, '--mode', 'advanced', '--formatted'] + VOLUME).decode('utf-8', 'replace')
    fls_quick = output_of(['fls', '-r', '-p'] + TSK + [QUICK]).splitlines()
    log(f'Advanced on the quick-formatted copy: {len(rebuilt.splitlines())} entries; fls -r -p: {len(fls_quick)} lines')

    data_inode = output_of(['ifind'] + TSK + ['-n', 'data', IMAGE]).decode().strip()
    if not data_inode.isdigit():
        sys.exit(f'ifind -n data gave {data_inode!r}, not an inode')
    out_ours, out_tsk, fresh_outputs = save_outputs(bench)

    save_cmd = [probe, 'save', IMAGE] + VOLUME + ['--out', out_ours, '--path', 'ROOT/data/']
    recover_cmd = ['tsk_recover', '-a'] + TSK + ['-d', data_inode, IMAGE, out_tsk]
    fresh_outputs()
    measured(save_cmd)
    measured(recover_cmd)
    ours_files, ours_bytes = tree_counts(out_ours)
    tsk_files, tsk_bytes = tree_counts(out_tsk)
    log(f'save writes {ours_files} files, {ours_bytes} bytes; tsk_recover {tsk_files} files, {tsk_bytes} bytes')

    log('timing the scan ...')
    scan = timed([probe, 'list', IMAGE] + VOLUME, None, runs)
    fls = timed(['fls', '-r', '-p'] + TSK + [IMAGE], None, runs)
    log('timing the save ...')
    save = timed(save_cmd, fresh_outputs, runs)
    recover = timed(recover_cmd, fresh_outputs, runs)
    for path in (out_ours, out_tsk):
        shutil.rmtree(path, ignore_errors=True)
    log('timing the Advanced road ...')
    advanced = timed([probe, 'list', QUICK, '--mode', 'advanced', '--formatted'] + VOLUME, None, runs)
    fls_q = timed(['fls', '-r', '-p'] + TSK + [QUICK], None, runs)

    print('measure ours_s theirs_s ratio target')
    print(f'scan(list/fls-r-p) {scan:.3f} {fls:.3f} {scan / fls:.2f} <=0.5')
    print(f'save(save/tsk_recover) {save:.3f} {recover:.3f} {save / recover:.2f} <=1.0')
    print(f'advanced(rebuild/fls-r-p quick) {advanced:.3f} {fls_q:.3f} {advanced / fls_q:.2f} <=0.5')
    print(f'saved files ours {ours_files} tsk_recover {tsk_files}; bytes ours {ours_bytes} tsk_recover {tsk_bytes}')


if __name__ == '__main__':
    main()
