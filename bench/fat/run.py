#!/usr/bin/env python3
"""Times engine-probe on FAT32 and FAT16 volumes against sleuthkit: the listing, the save of a
folder of 20,000 files, and the Advanced rebuild of a quick-formatted volume.

    python3 bench/fat/run.py [--bench-dir DIR] [--probe PATH/engine-probe] [--runs 5]

See bench/fat/README.md: median of 5 warm runs after one warm-up, printed as ratios against fls
and tsk_recover measured in the same run.
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from benchtools import log, measured, probe_arguments, save_outputs, timed  # noqa: E402

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
VOLUMES = {'fat32': 'fat32.raw', 'fat16': 'fat16.raw'}
QUICK = 'fat32-quick.raw'


def output_of(cmd):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout


def tree_counts(folder):
    """Regular files and their bytes under folder."""
    files = size = 0
    for top, _, names in os.walk(folder):
        for name in names:
            files += 1
            size += os.lstat(os.path.join(top, name)).st_size
    return files, size


def main():
    bench, probe, runs = probe_arguments(__doc__, '/work/scratch-bench-fat', REPO)
    if not all(os.path.exists(os.path.join(bench, v)) for v in list(VOLUMES.values()) + [QUICK]):
        log('making the volumes (mtools; a few minutes) ...')
        subprocess.run(['sh', os.path.join(REPO, 'bench', 'fat', 'make-volume.sh'), '--bench-dir', bench], check=True)
    for tool in ('fls', 'tsk_recover', 'ifind'):
        if not shutil.which(tool):
            sys.exit(f'{tool} is missing: apt-get install sleuthkit')
    os.chdir(bench)

    rows = []
    for fs, image in VOLUMES.items():
        volume = ['--start', '0', '--fs', fs]
        # What each tool sees, once: a fast scan that finds less proves nothing.
        listing = output_of([probe, 'list', image] + volume).decode('utf-8', 'replace').splitlines()
        deleted = sum(1 for line in listing if line.split('\t')[1] == '1')
        in_data = sum(1 for line in listing if line.startswith('ROOT/data') and not line.split('\t')[0].endswith('/'))
        fls_lines = len(output_of(['fls', '-r', '-p', image]).splitlines())
        log(f'{fs}: engine-probe list {len(listing)} entries, {deleted} deleted, {in_data} files under data; '
            f'fls -r -p {fls_lines} lines')
        if in_data < 20000 or deleted < 2000:
            sys.exit(f'engine-probe list finds fewer entries than {image} holds')
        data_inode = output_of(['ifind', '-n', 'data', image]).decode().strip()
        if not data_inode.isdigit():
            sys.exit(f'ifind -n data gave {data_inode!r}, not an inode')
        # mtools names the folder by its short name; the listing shows it as stored.
        data_path = next(line.split('\t')[0] for line in listing
                         if line.startswith('ROOT/data') and line.split('\t')[0].count('/') == 2)

        out_ours, out_tsk, fresh_outputs = save_outputs(bench)

        save_cmd = [probe, 'save', image] + volume + ['--out', out_ours, '--path', data_path]
        recover_cmd = ['tsk_recover', '-a', '-d', data_inode, image, out_tsk]
        fresh_outputs()
        measured(save_cmd)
        measured(recover_cmd)
        ours_files, ours_bytes = tree_counts(out_ours)
        tsk_files, tsk_bytes = tree_counts(out_tsk)
        log(f'{fs}: save writes {ours_files} files, {ours_bytes} bytes; tsk_recover {tsk_files} files, {tsk_bytes} bytes')

        log(f'{fs}: timing the listing and the save ...')
        scan = timed([probe, 'list', image] + volume, None, runs)
        fls = timed(['fls', '-r', '-p', image], None, runs)
        save = timed(save_cmd, fresh_outputs, runs)
        recover = timed(recover_cmd, fresh_outputs, runs)
        for path in (out_ours, out_tsk):
            shutil.rmtree(path, ignore_errors=True)
        rows.append(f'{fs} list(list/fls-r-p) {scan:.3f} {fls:.3f} {scan / fls:.2f} <=0.5')
        rows.append(f'{fs} save(save/tsk_recover) {save:.3f} {recover:.3f} {save / recover:.2f} <=1.0 '
                    f'(files ours {ours_files} tsk_recover {tsk_files})')

    log('timing the rebuild of the quick-formatted FAT32 ...')
    rebuild_cmd = [probe, 'list', QUICK, '--start', '0', '--fs', 'fat32', '--mode', 'advanced', '--copy', '0',
                   '--spc', '8', '--formatted']
    found = len(output_of(rebuild_cmd).splitlines())
    rebuild = timed(rebuild_cmd, None, runs)
    fls_quick = timed(['fls', '-r', '-p', QUICK], None, runs)
    rows.append(f'fat32 rebuild(list-advanced/fls-r-p) {rebuild:.3f} {fls_quick:.3f} {rebuild / fls_quick:.2f} <=0.5 '
                f'(entries ours {found} fls {len(output_of(["fls", "-r", "-p", QUICK]).splitlines())})')

    print('measure ours_s theirs_s ratio target')
    for row in rows:
        print(row)


if __name__ == '__main__':
    main()
