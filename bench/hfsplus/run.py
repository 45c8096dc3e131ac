#!/usr/bin/env python3
"""Times engine-probe's HFS+ scans and save against sleuthkit on a volume of 100,000 files.

    python3 bench/hfsplus/run.py [--bench-dir DIR] [--probe PATH/engine-probe] [--runs 5]

See bench/hfsplus/README.md: median of 5 warm runs after one warm-up, printed as ratios against
fls and tsk_recover measured in the same run, plus the speed of the deep sweep and the memory
per entry.
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from benchtools import first_saves, log, output_of, peak_rss, probe_arguments, save_outputs, timed  # noqa: E402

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
IMAGE = 'hfs.img'
EMPTY = 'empty.img'
VOLUME = ['--start', '0', '--fs', 'HFS+']


def main():
    bench, probe, runs = probe_arguments(__doc__, '/work/scratch-bench-hfsplus', REPO)
    for tool in ('fls', 'tsk_recover', 'ifind', 'xorriso'):
        if not shutil.which(tool):
            sys.exit(f'{tool} is missing: apt-get install sleuthkit xorriso')
    if not os.access('/usr/bin/time', os.X_OK):
        sys.exit('/usr/bin/time is missing: apt-get install time')
    if not (os.path.exists(os.path.join(bench, IMAGE)) and os.path.exists(os.path.join(bench, EMPTY))):
        log('making the volumes (xorriso; about a minute) ...')
        subprocess.run(['sh', os.path.join(REPO, 'bench', 'hfsplus', 'make-volume.sh'), '--bench-dir', bench], check=True)
    os.chdir(bench)

    # What each tool sees, once: a fast scan that finds less proves nothing.
    standard = output_of([probe, 'list', IMAGE] + VOLUME).splitlines()
    deep_list = output_of([probe, 'list', IMAGE, '--mode', 'deep'] + VOLUME).splitlines()
    fls_lines = len(output_of(['fls', '-f', 'hfs', '-r', '-p', IMAGE]).splitlines())
    entries = len(standard)
    log(f'engine-probe list: {entries} entries, --mode deep {len(deep_list)}; fls -r -p -f hfs: {fls_lines} lines')
    if entries < 100000 or len(deep_list) != entries:
        sys.exit('engine-probe list finds fewer entries than the volume holds')

    data_inode = output_of(['ifind', '-f', 'hfs', '-n', 'data', IMAGE]).decode().strip()
    if not data_inode.isdigit():
        sys.exit(f'ifind -n data gave {data_inode!r}, not an inode')
    out_ours, out_tsk, fresh_outputs = save_outputs(bench)
    save_cmd = [probe, 'save', IMAGE] + VOLUME + ['--out', out_ours, '--path', 'ROOT/data/']
    recover_cmd = ['tsk_recover', '-a', '-f', 'hfs', '-d', data_inode, IMAGE, out_tsk]
    (ours_files, ours_bytes), (tsk_files, tsk_bytes) = first_saves(save_cmd, recover_cmd, out_ours, out_tsk,
                                                                   fresh_outputs)

    log('timing the scans ...')
    scan = timed([probe, 'list', IMAGE] + VOLUME, None, runs)
    deep = timed([probe, 'list', IMAGE, '--mode', 'deep'] + VOLUME, None, runs)
    fls = timed(['fls', '-f', 'hfs', '-r', '-p', IMAGE], None, runs)
    log('measuring memory ...')
    scan_peak = peak_rss([probe, 'list', IMAGE] + VOLUME, runs)
    deep_peak = peak_rss([probe, 'list', IMAGE, '--mode', 'deep'] + VOLUME, runs)
    empty_peak = peak_rss([probe, 'list', EMPTY] + VOLUME, runs)
    log('timing the save ...')
    save = timed(save_cmd, fresh_outputs, runs)
    recover = timed(recover_cmd, fresh_outputs, runs)
    for path in (out_ours, out_tsk):
        shutil.rmtree(path, ignore_errors=True)
    volume_bytes = os.path.getsize(IMAGE)

    print('measure ours_s theirs_s ratio target')
    print(f'list(standard/fls-r-p) {scan:.3f} {fls:.3f} {scan / fls:.2f} <=1.0')
    print(f'list(deep/fls-r-p) {deep:.3f} {fls:.3f} {deep / fls:.2f} <=1.0')
    print(f'save(save/tsk_recover-a-d) {save:.3f} {recover:.3f} {save / recover:.2f} <=1.0')
    print(f'entries {entries}; fls -r -p lines {fls_lines}')
    print(f'saved files ours {ours_files} tsk_recover {tsk_files}; bytes ours {ours_bytes} tsk_recover {tsk_bytes}')
    print(f'deep sweep {volume_bytes / deep / 1e6:.0f} MB/s over {volume_bytes / 2**20:.0f} MiB')
    print(f'peak RSS standard {scan_peak / 2**20:.1f} MiB, deep {deep_peak / 2**20:.1f} MiB, '
          f'empty volume {empty_peak / 2**20:.1f} MiB; memory per entry {(scan_peak - empty_peak) / entries:.0f} '
          f'bytes (deep {(deep_peak - empty_peak) / entries:.0f})')


if __name__ == '__main__':
    main()
