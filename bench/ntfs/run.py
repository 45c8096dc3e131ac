#!/usr/bin/env python3
"""Times engine-probe's NTFS scan and extraction against sleuthkit on a large NTFS volume.

    python3 bench/ntfs/run.py [--bench-dir DIR] [--probe PATH/engine-probe] [--runs 5]

See bench/ntfs/README.md: median of 5 warm runs after one warm-up, printed as ratios against
fls and tsk_recover measured in the same run, plus the memory per entry of the scan and the
speed of the deep sweep.
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from benchtools import first_saves, log, output_of, peak_rss, probe_arguments, save_outputs, timed  # noqa: E402

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
IMAGE = 'ntfs.raw'
EMPTY = 'empty.raw'
VOLUME = ['--start', '0', '--fs', 'ntfs']


def main():
    bench, probe, runs = probe_arguments(__doc__, '/work/scratch-bench-ntfs', REPO)
    if not (os.path.exists(os.path.join(bench, IMAGE)) and os.path.exists(os.path.join(bench, EMPTY))):
        log('making the volumes (root, FUSE, ntfs-3g; a few minutes) ...')
        subprocess.run(['sh', os.path.join(REPO, 'bench', 'ntfs', 'make-volume.sh'), '--bench-dir', bench], check=True)
    for tool in ('fls', 'tsk_recover', 'ifind'):
        if not shutil.which(tool):
            sys.exit(f'{tool} is missing: apt-get install sleuthkit')
    if not os.access('/usr/bin/time', os.X_OK):
        sys.exit('/usr/bin/time is missing: apt-get install time')
    os.chdir(bench)

    # What each tool sees, once: a fast scan that finds less proves nothing.
    listing = output_of([probe, 'list', IMAGE] + VOLUME).decode('utf-8', 'replace').splitlines()
    entries = len(listing)
    deleted = sum(1 for line in listing if line.split('\t')[1] == '1')
    in_data = sum(1 for line in listing if line.startswith('ROOT/data/') and not line.split('\t')[0].endswith('/'))
    fls_lines = len(output_of(['fls', '-r', '-p', IMAGE]).splitlines())
    log(f'engine-probe list: {entries} entries, {deleted} deleted, {in_data} files under ROOT/data/; '
        f'fls -r -p: {fls_lines} lines')
    if in_data < 100000 or deleted < 10000:
        sys.exit('engine-probe list finds fewer entries than the volume holds')

    data_inode = output_of(['ifind', '-n', 'data', IMAGE]).decode().strip()
    if not data_inode.split('-')[0].isdigit():
        sys.exit(f'ifind -n data gave {data_inode!r}, not an inode')

    out_ours, out_tsk, fresh_outputs = save_outputs(bench)
    save_cmd = [probe, 'save', IMAGE] + VOLUME + ['--out', out_ours, '--path', 'ROOT/data/']
    recover_cmd = ['tsk_recover', '-a', '-d', data_inode, IMAGE, out_tsk]
    (ours_files, ours_bytes), (tsk_files, tsk_bytes) = first_saves(save_cmd, recover_cmd, out_ours, out_tsk,
                                                                   fresh_outputs)

    log('timing the full scan ...')
    scan = timed([probe, 'list', IMAGE] + VOLUME, None, runs)
    fls = timed(['fls', '-r', '-p', IMAGE], None, runs)
    log('measuring memory ...')
    scan_peak = peak_rss([probe, 'list', IMAGE] + VOLUME, runs)
    empty_peak = peak_rss([probe, 'list', EMPTY] + VOLUME, runs)
    fls_peak = peak_rss(['fls', '-r', '-p', IMAGE], runs)
    log('timing the extraction ...')
    save = timed(save_cmd, fresh_outputs, runs)
    recover = timed(recover_cmd, fresh_outputs, runs)
    for path in (out_ours, out_tsk):
        shutil.rmtree(path, ignore_errors=True)
    log('timing the deep sweep ...')
    deep = timed([probe, 'list', IMAGE, '--mode', 'deep'] + VOLUME, None, runs)
    deep_peak = peak_rss([probe, 'list', IMAGE, '--mode', 'deep'] + VOLUME, 1)
    volume_bytes = os.path.getsize(IMAGE)

    print('measure ours_s theirs_s ratio target')
    print(f'scan(list/fls-r-p) {scan:.3f} {fls:.3f} {scan / fls:.2f} <=0.5')
    print(f'extract(save/tsk_recover) {save:.3f} {recover:.3f} {save / recover:.2f} <=1.0')
    print(f'entries {entries} (deleted {deleted}); fls -r -p lines {fls_lines}')
    print(f'extracted files ours {ours_files} tsk_recover {tsk_files}; bytes ours {ours_bytes} tsk_recover {tsk_bytes}')
    print(f'scan peak RSS {scan_peak / 2**20:.1f} MiB, empty volume {empty_peak / 2**20:.1f} MiB, '
          f'fls {fls_peak / 2**20:.1f} MiB')
    print(f'memory per entry {(scan_peak - empty_peak) / entries:.0f} bytes')
    print(f'deep sweep {deep:.3f} s, {volume_bytes / deep / 1e6:.0f} MB/s over {volume_bytes / 2**30:.0f} GiB, '
          f'peak RSS {deep_peak / 2**20:.1f} MiB')


if __name__ == '__main__':
    main()
