"""What every benchmark here shares: how a command is timed and how progress is told.

One warm-up run (its time is thrown away; the files it reads are then in the page cache), then
the median of `runs` runs, as bench/README.md describes.
"""
import os
import statistics
import subprocess
import sys
import time


def log(*args):
    print(*args, file=sys.stderr, flush=True)


def measured(cmd):
    """Runs cmd; returns its seconds. A failing command ends the benchmark."""
    start = time.perf_counter()
    done = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f'{" ".join(cmd)} failed with exit code {done.returncode}')
    return elapsed


def timed(cmd, before=None, runs=5):
    """Median of `runs` warm runs after one warm-up; `before` runs untimed before each."""
    times = []
    for i in range(runs + 1):
        if before:
            before()
        elapsed = measured(cmd)
        if i > 0:  # the first run only warms the page cache
            times.append(elapsed)
    return statistics.median(times)


def output_of(cmd):
    """The standard output of cmd, which must succeed."""
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout


def tree_counts(folder):
    """Regular files and their bytes under folder."""
    files = size = 0
    for top, _, names in os.walk(folder):
        for name in names:
            files += 1
            size += os.lstat(os.path.join(top, name)).st_size
    return files, size
