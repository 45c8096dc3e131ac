#!/usr/bin/env python3
"""Measures engine-probe's memory per listed entry on volumes of 100,000 and 1,000,000 entries of
every file system, in every mode the program offers for it, and times the ext4 listing against
`fls -r -p` on the same volumes.

    python3 bench/memory/run.py [--bench-dir DIR] [--probe PATH/engine-probe] [--runs 3] [FS ...]

See bench/memory/README.md. Bytes per entry: (peak RSS of `engine-probe list` on the volume -
peak RSS of the same command on the empty volume of that file system) / entries listed; each
peak the median of --runs runs, read through /usr/bin/time.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from benchtools import log, peak_rss, probe_arguments, timed  # noqa: E402

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
SIZES = ('100k', '1m')
FILES = {'100k': 100000, '1m': 1000000}
TARGET = 200  # bytes per entry at 1,000,000 entries
LIST_RATIO_TARGET = 0.6  # ext4: engine-probe list / fls -r -p

# Each file system's modes: (mode, engine-probe options, the image's suffix). The rebuilds read a
# quick-formatted copy, as a user's reformatted volume; NTFS's picks the first MFT candidate.
FLAT = ['--extent', 'FLAT']
ADVANCED = ['--mode', 'advanced', '--copy', '0', '--formatted']
MODES = {
    'ext4': [('standard', ['--fs', 'extX'] + FLAT, '')],
    'fat32': [('standard', ['--fs', 'fat32'], ''),
              ('advanced', ['--fs', 'fat32', '--spc', '64'] + ADVANCED, '-quick')],
    'fat16': [('standard', ['--fs', 'fat16'], ''),
              ('advanced', ['--fs', 'fat16', '--spc', '64'] + ADVANCED, '-quick')],
    'exfat': [('standard', ['--fs', 'exfat'] + FLAT, ''),
              ('advanced', ['--fs', 'exfat'] + FLAT + ADVANCED, '-quick')],
    'ntfs': [('standard', ['--fs', 'ntfs'], ''),
             ('advanced', ['--fs', 'ntfs', '--mode', 'advanced', '--copy', '0'], ''),
             ('deep', ['--fs', 'ntfs', '--mode', 'deep'], '')],
    'hfsplus': [('standard', ['--fs', 'HFS+'], ''),
                ('deep', ['--fs', 'HFS+', '--mode', 'deep'], '')],
}
# A rebuild of an empty volume finds nothing to list and says so with exit code 2.
EMPTY_EXITS = (0, 2)


def list_cmd(probe, fs, size, options, suffix):
    return [probe, 'list', f'{fs}-{size}{suffix}.raw', '--start', '0'] + options


def entries_of(cmd):
    """The lines the listing prints (one per entry), counted as they stream."""
    with subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL) as listing:
        lines = sum(1 for _ in listing.stdout)
    if listing.returncode != 0:
        sys.exit(f'{" ".join(cmd)} failed with exit code {listing.returncode}')
    return lines


def main():
    bench, probe, runs, chosen = probe_arguments(__doc__, '/work/scratch-mem', REPO, runs=3, choices=MODES)
    if not os.access('/usr/bin/time', os.X_OK):
        sys.exit('/usr/bin/time is missing: apt-get install time')
    missing = [fs for fs in chosen if not os.path.exists(os.path.join(bench, f'READY-{fs}'))]
    if missing:
        log(f'making the volumes of {" ".join(missing)} (root; several minutes, NTFS the longest) ...')
        subprocess.run(['sh', os.path.join(REPO, 'bench', 'memory', 'make-volumes.sh'), '--bench-dir', bench]
                       + missing, check=True)
    os.chdir(bench)

    rows = []
    for fs in chosen:
        for mode, options, suffix in MODES[fs]:
            log(f'{fs} {mode} ...')
            empty = peak_rss(list_cmd(probe, fs, 'empty', options, suffix), runs, EMPTY_EXITS)
            for size in SIZES:
                cmd = list_cmd(probe, fs, size, options, suffix)
                entries = entries_of(cmd)
                peak = peak_rss(cmd, runs)
                per_entry = (peak - empty) / entries
                short = '' if entries >= FILES[size] else f' (fewer than the {FILES[size]} files)'
                target = f'<={TARGET}' if size == '1m' else '-'
                rows.append(f'{fs:8} {mode:9} {size:5} {entries:8} {peak / 2**20:8.1f} {empty / 2**20:8.1f} '
                            f'{per_entry:6.0f} {target}{short}')

    ratios = []
    if 'ext4' in chosen:
        log('timing the ext4 listing against fls -r -p ...')
        options, suffix = MODES['ext4'][0][1:]
        for size in SIZES:
            ours = timed(list_cmd(probe, 'ext4', size, options, suffix), None, runs)
            fls = timed(['fls', '-r', '-p', f'ext4-{size}.raw'], None, runs)
            ratios.append(f'ext4 {size:5} {ours:.3f} {fls:.3f} {ours / fls:.2f} <={LIST_RATIO_TARGET}')

    print('fs       mode      size   entries peak_MiB empty_MiB bytes/entry target')
    for row in rows:
        print(row)
    if ratios:
        print('list(list/fls-r-p) size ours_s fls_s ratio target')
        for row in ratios:
            print(row)


if __name__ == '__main__':
    main()
