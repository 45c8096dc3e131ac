#!/usr/bin/env python3
"""Times engine-probe's ext listing and save against sleuthkit on a 1 GiB ext4 of 100,000 files.

    python3 bench/ext/run.py [--bench-dir DIR] [--probe PATH/engine-probe] [--runs 5]

See bench/README.md: median of 5 warm runs after one warm-up, printed as ratios against
`fls -r -p` and `tsk_recover -a` measured in the same run, plus the file and byte counts of both
saves and the memory per entry of the listing.
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from benchtools import log, measured, output_of, peak_rss, probe_arguments, save_outputs, timed, tree_counts  # noqa: E402

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
IMAGE = 'ext4.raw'
EMPTY = 'empty.raw'
VOLUME = ['--start', '0', '--fs', 'extX', '--extent', 'FLAT']


def main():
    bench, probe, runs = probe_arguments(__doc__, '/work/scratch-bench-ext', REPO)
    for tool in ('fls', 'tsk_recover'):
        if not shutil.which(tool):
            sys.exit(f'{tool} is missing: apt-get install sleuthkit')
    if not os.access('/usr/bin/time', os.X_OK):
        sys.exit('/usr/bin/time is missing: apt-get install time')
    if not (os.path.exists(os.path.join(bench, IMAGE)) and os.path.exists(os.path.join(bench, EMPTY))):
        log('making the volume (a minute or two) ...')
        subprocess.run(['sh', os.path.join(REPO, 'bench', 'ext', 'make-volume.sh'), '--bench-dir', bench], check=True)
    os.chdir(bench)

    # What each tool sees, once: a fast listing that finds less proves nothing.
    listing = output_of([probe, 'list', IMAGE] + VOLUME).splitlines()
    files = sum(1 for line in listing if not line.split(b'\t')[0].endswith(b'/'))
    fls_lines = len(output_of(['fls', '-r', '-p', IMAGE]).splitlines())
    log(f'engine-probe list: {len(listing)} entries, {files} files; fls -r -p: {fls_lines} lines')
    if files < 100000:
        sys.exit('engine-probe list finds fewer files than the volume holds')

    out_ours, out_tsk, fresh_outputs = save_outputs(bench)

    save_cmd = [probe, 'save', IMAGE] + VOLUME + ['--out', out_ours, '--path', 'ROOT/']
    recover_cmd = ['tsk_recover', '-a', IMAGE, out_tsk]
    fresh_outputs()
    measured(save_cmd)
    measured(recover_cmd)
    ours_files, ours_bytes = tree_counts(out_ours)
    tsk_files, tsk_bytes = tree_counts(out_tsk)
    log(f'save writes {ours_files} files, {ours_bytes} bytes; tsk_recover {tsk_files} files, {tsk_bytes} bytes')

    log('timing the listing ...')
    ours_list = timed([probe, 'list', IMAGE] + VOLUME, None, runs)
    fls = timed(['fls', '-r', '-p', IMAGE], None, runs)
    log('measuring memory ...')
    list_peak = peak_rss([probe, 'list', IMAGE] + VOLUME, runs)
    empty_peak = peak_rss([probe, 'list', EMPTY] + VOLUME, runs)
    log('timing the save ...')
    save = timed(save_cmd, fresh_outputs, runs)
    recover = timed(recover_cmd, fresh_outputs, runs)
    for path in (out_ours, out_tsk):
        shutil.rmtree(path, ignore_errors=True)

    print('measure ours_s theirs_s ratio target')
    print(f'list(list/fls-r-p) {ours_list:.3f} {fls:.3f} {ours_list / fls:.2f} <=1.0')
    print(f'save(save/tsk_recover-a) {save:.3f} {recover:.3f} {save / recover:.2f} <=1.0')
    print(f'entries {len(listing)} (files {files}); fls -r -p lines {fls_lines}')
    print(f'saved files ours {ours_files} tsk_recover {tsk_files}; bytes ours {ours_bytes} tsk_recover {tsk_bytes}')
    print(f'list peak RSS {list_peak / 2**20:.1f} MiB, empty volume {empty_peak / 2**20:.1f} MiB; '
          f'memory per entry {(list_peak - empty_peak) / len(listing):.0f} bytes')


if __name__ == '__main__':
    main()
