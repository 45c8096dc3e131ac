"""What every benchmark here shares: how a command is timed and how progress is told.

One warm-up run (its time is thrown away; the files it reads are then in the page cache), then
the median of `runs` runs, as bench/README.md describes.
"""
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
