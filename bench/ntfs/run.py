#!/usr/bin/env python3
"""Times engine-probe's NTFS scan and extraction against sleuthkit on a large NTFS volume.

    python3 bench/ntfs/run.py [--bench-dir DIR] [--probe PATH/engine-probe] [--runs 5]

See bench/ntfs/README.md: median of 5 warm runs after one warm-up, printed as ratios against
fls and tsk_recover measured in the same run, plus the memory per entry of the scan and the
speed of the deep sweep.
"""
import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from benchtools import log, measured, output_of, timed, tree_counts  # noqa: E402

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
IMAGE = 'ntfs.raw'
EMPTY = 'empty.raw'
VOLUME = ['--start', '0', '--fs', 'ntfs']






def peak_rss(cmd, runs):
    """The largest peak RSS in bytes of `runs` runs. Read through /usr/bin/time: Linux carries a
    forking parent's high-water mark into the child across exec, so rusage of a child of this
    (large) Python process would report Python's own size."""
    peaks = []
    report = os.path.join(os.getcwd(), 'rss.txt')
    for _ in range(runs):
        measured(['/usr/bin/time', '-f', '%M', '-o', report] + cmd)
        with open(report) as f:
            peaks.append(int(f.read().split()[-1]) * 1024)
    os.unlink(report)
    return max(peaks)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--bench-dir', default=os.environ.get('BENCH_DIR', '/work/scratch-bench-ntfs'))
    parser.add_argument('--probe', default=os.path.join(REPO, 'build', 'native', 'tools', 'engine-probe', 'engine-probe'))
    parser.add_argument('--runs', type=int, default=5)
    args = parser.parse_args()

    bench = os.path.abspath(args.bench_dir)
    if os.path.commonpath([bench, REPO]) == REPO:
        sys.exit(f'{bench} is inside the repository; choose a scratch folder outside it')
    probe = os.path.abspath(args.probe)
    if not os.access(probe, os.X_OK):
        sys.exit(f'no engine-probe at {probe}: build it (see bench/README.md) or pass --probe')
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

    out_ours = os.path.join(bench, 'out-ours')
    out_tsk = os.path.join(bench, 'out-tsk')

    def fresh_outputs():
        # Both write into new folders on the same file system; the previous run's pages are
        # written back first so that neither pays for the other's.
        for path in (out_ours, out_tsk):
            shutil.rmtree(path, ignore_errors=True)
        os.makedirs(out_tsk)
        os.sync()

    save_cmd = [probe, 'save', IMAGE] + VOLUME + ['--out', out_ours, '--path', 'ROOT/data/']
    recover_cmd = ['tsk_recover', '-a', '-d', data_inode, IMAGE, out_tsk]
    fresh_outputs()
    measured(save_cmd)
    measured(recover_cmd)
    ours_files, ours_bytes = tree_counts(out_ours)
    tsk_files, tsk_bytes = tree_counts(out_tsk)
    log(f'save writes {ours_files} files, {ours_bytes} bytes; tsk_recover {tsk_files} files, {tsk_bytes} bytes')
    if ours_bytes != tsk_bytes:
        log('warning: the two extractions differ in bytes')

    log('timing the full scan ...')
    scan = timed([probe, 'list', IMAGE] + VOLUME, None, args.runs)
    fls = timed(['fls', '-r', '-p', IMAGE], None, args.runs)
    log('measuring memory ...')
    scan_peak = peak_rss([probe, 'list', IMAGE] + VOLUME, args.runs)
    empty_peak = peak_rss([probe, 'list', EMPTY] + VOLUME, args.runs)
    fls_peak = peak_rss(['fls', '-r', '-p', IMAGE], args.runs)
    log('timing the extraction ...')
    save = timed(save_cmd, fresh_outputs, args.runs)
    recover = timed(recover_cmd, fresh_outputs, args.runs)
    for path in (out_ours, out_tsk):
        shutil.rmtree(path, ignore_errors=True)
    log('timing the deep sweep ...')
    deep = timed([probe, 'list', IMAGE, '--mode', 'deep'] + VOLUME, None, args.runs)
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
