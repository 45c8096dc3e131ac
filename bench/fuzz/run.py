#!/usr/bin/env python3
"""Each fuzz target's executions a second, measured with the target running alone.

./test's fuzz step runs every target at once, so its figures are a floor that moves with the
machine's load; this runs one target at a time from its seeds in a fresh corpus folder, with a
fixed random seed, and prints the median of `--runs` runs against the target of 1,000 a second.

    cmake --preset fuzz && cmake --build build/fuzz
    python3 bench/fuzz/run.py [--seconds 10] [--runs 3] [--bench-dir DIR] [TARGET ...]
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from benchtools import log  # noqa: E402

REPO = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
TARGET_RATE = 1000


def rate_of(binary, seeds, corpus, seconds):
    shutil.rmtree(corpus, ignore_errors=True)
    os.makedirs(corpus)
    cmd = [binary, f'-max_total_time={seconds}', '-seed=1', '-print_final_stats=1', '-timeout=10',
           '-rss_limit_mb=2048', corpus] + ([seeds] if os.path.isdir(seeds) else [])
    done = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, errors='replace')
    found = re.search(r'^stat::average_exec_per_sec:\s+(\d+)', done.stderr, re.M)
    if done.returncode != 0 or not found:
        sys.exit(f'{os.path.basename(binary)} failed (exit code {done.returncode})')
    return int(found.group(1))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--build', default=os.path.join(REPO, 'build', 'fuzz', 'tests', 'fuzz'))
    parser.add_argument('--bench-dir', default=os.environ.get('BENCH_DIR', '/work/scratch-bench-fuzz'))
    parser.add_argument('--seconds', type=int, default=10)
    parser.add_argument('--runs', type=int, default=3)
    parser.add_argument('targets', nargs='*', help='fuzz_* names (all of them when none is named)')
    args = parser.parse_args()
    bench = os.path.abspath(args.bench_dir)
    if os.path.commonpath([bench, REPO]) == REPO:
        sys.exit(f'{bench} is inside the repository; choose a scratch folder outside it')
    names = args.targets or sorted(n for n in os.listdir(args.build)
                                   if n.startswith('fuzz_') and os.access(os.path.join(args.build, n), os.X_OK)
                                   and os.path.isfile(os.path.join(args.build, n)))
    if not names:
        sys.exit(f'no fuzz targets in {args.build}: build the fuzz preset first')
    print('target execs_per_s target')
    below = 0
    for name in names:
        log(f'{name} ...')
        seeds = os.path.join(REPO, 'tests', 'fuzz', 'corpus', name)
        rates = [rate_of(os.path.join(args.build, name), seeds, os.path.join(bench, name), args.seconds)
                 for _ in range(args.runs)]
        rate = statistics.median(rates)
        below += rate < TARGET_RATE
        print(f'{name} {rate:.0f} >={TARGET_RATE}{"  BELOW" if rate < TARGET_RATE else ""}', flush=True)
    shutil.rmtree(bench, ignore_errors=True)
    print(f'{len(names) - below} of {len(names)} targets at {TARGET_RATE} executions a second or more')


if __name__ == '__main__':
    main()
