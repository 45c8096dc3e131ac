#!/usr/bin/env python3
"""Times engine-probe's file-name search against fls piped into grep on bench/ntfs's volume.

    python3 bench/search/run.py [--bench-dir DIR] [--probe PATH/engine-probe] [--runs 5]

See bench/README.md: median of 5 warm runs after one warm-up, printed as ratios against
`fls -r -p IMAGE | grep -ciE P` measured in the same run, for a pattern that hits about a tenth
of the names and one that hits none; then, for information, a search that hits every name.
The other file systems' bench volumes are searched too when their benchmarks have made them.
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from benchtools import log, timed  # noqa: E402

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
# (pattern, what it hits); ERE and ECMAScript read both alike.
PATTERNS = [('3\\.bin$', 'tenth'), ('zzqx', 'none')]
ALL_NAMES = '.'
# Volumes other benchmarks make: (scratch folder, image, file-system name for --fs).
OTHER_VOLUMES = [
    ('/work/scratch-bench-fat', 'fat32.raw', 'fat32'),
    ('/work/scratch-bench-exfat', 'exfat.raw', 'exFat'),
    ('/work/scratch-bench-ext', 'ext4.raw', 'extX'),
    ('/work/scratch-bench-hfs', 'hfs.raw', 'HFS+'),
]


def shell_grep(image, pattern):
    return ['sh', '-c', 'fls -r -p "$0" | grep -ciE "$1"; true', image, pattern]


def count_of(cmd):
    done = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return done.stdout.decode('utf-8', 'replace')


def search_cmd(probe, image, fs, pattern):
    return [probe, 'search', image, '--start', '0', '--fs', fs, '--pattern', pattern]


def bench_volume(probe, image, fs, runs):
    for pattern, what in PATTERNS:
        ours_hits = len(count_of(search_cmd(probe, image, fs, pattern)).splitlines())
        theirs_hits = count_of(shell_grep(image, pattern)).strip()
        log(f'{fs} {pattern!r}: engine-probe search {ours_hits} hits, fls | grep -ciE {theirs_hits} lines')
        ours = timed(search_cmd(probe, image, fs, pattern), None, runs)
        theirs = timed(shell_grep(image, pattern), None, runs)
        print(f'search-{what}({fs}) {ours:.3f} {theirs:.3f} {ours / theirs:.2f} <=1.0')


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
    image = os.path.join(bench, 'ntfs.raw')
    if not os.path.exists(image):
        log('making the volume (root, FUSE, ntfs-3g; a few minutes) ...')
        subprocess.run(['sh', os.path.join(REPO, 'bench', 'ntfs', 'make-volume.sh'), '--bench-dir', bench], check=True)

    print('measure ours_s theirs_s ratio target')
    bench_volume(probe, image, 'ntfs', args.runs)
    every = timed(search_cmd(probe, image, 'ntfs', ALL_NAMES), None, args.runs)
    hits = len(count_of(search_cmd(probe, image, 'ntfs', ALL_NAMES)).splitlines())
    print(f'search-every-name(ntfs) {every:.3f} s for {hits} hits ({every / max(hits, 1) * 1e6:.2f} us a hit; '
          f'information)')
    for folder, name, fs in OTHER_VOLUMES:
        other = os.path.join(folder, name)
        if os.path.exists(other):
            bench_volume(probe, other, fs, args.runs)


if __name__ == '__main__':
    main()
