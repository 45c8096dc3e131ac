"""What every benchmark here shares: how a command is timed and how progress is told.

One warm-up run (its time is thrown away; the files it reads are then in the page cache), then
the median of `runs` runs, as bench/README.md describes.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time


def log(*args):
    print(*args, file=sys.stderr, flush=True)


def measured(cmd, exits=(0,)):
    """Runs cmd; returns its seconds. A command that ends with none of `exits` ends the benchmark."""
    start = time.perf_counter()
    done = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if done.returncode not in exits:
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


def peak_rss(cmd, runs, exits=(0,)):
    """The median peak RSS in bytes of `runs` runs, each ending with one of `exits`. Read through
    /usr/bin/time: Linux carries a forking parent's high-water mark into the child across exec,
    so rusage of a child of this (large) Python process would report Python's own size. The
    median, since now and then one reading is far off (tens of GB for a process of some MB)."""
    peaks = []
    report = os.path.join(os.getcwd(), 'rss.txt')
    for _ in range(runs):
        measured(['/usr/bin/time', '-f', '%M', '-o', report] + cmd, exits)
        with open(report) as f:
            peaks.append(int(f.read().split()[-1]) * 1024)
    os.unlink(report)
    return statistics.median(peaks)


def output_of(cmd):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout


def tree_counts(folder):
    """Regular files and their bytes under folder."""
    files = size = 0
    for top, _, names in os.walk(folder):
        for name in names:
            st = os.lstat(os.path.join(top, name))
            files += 1
            size += st.st_size
    return files, size


def probe_arguments(description, default_dir, repo, runs=5, choices=None):
    """The options of a benchmark that drives engine-probe: the scratch folder (checked to lie
    outside the repository), engine-probe (checked to run) and the number of runs; with
    `choices`, also the ones of them named on the command line (all of them when none is)."""
    parser = argparse.ArgumentParser(description=description, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--bench-dir', default=os.environ.get('BENCH_DIR', default_dir))
    parser.add_argument('--probe', default=os.path.join(repo, 'build', 'native', 'tools', 'engine-probe', 'engine-probe'))
    parser.add_argument('--runs', type=int, default=runs)
    if choices:
        parser.add_argument('chosen', nargs='*', metavar=' '.join(choices))
    args = parser.parse_args()
    if choices and not set(args.chosen) <= set(choices):
        parser.error(f'choose among {" ".join(choices)}')
    bench = os.path.abspath(args.bench_dir)
    if os.path.commonpath([bench, repo]) == repo:
        sys.exit(f'{bench} is inside the repository; choose a scratch folder outside it')
    probe = os.path.abspath(args.probe)
    if not os.access(probe, os.X_OK):
        sys.exit(f'no engine-probe at {probe}: build it (see bench/README.md) or pass --probe')
    if choices:
        return bench, probe, args.runs, args.chosen or list(choices)
    return bench, probe, args.runs


def save_outputs(bench):
    """The output folders of a save benchmark, ours and tsk_recover's, and the step that makes
    them new before each run: both write into new folders on the same file system, and the
    previous run's pages are written back first so that neither pays for the other's."""
    out_ours = os.path.join(bench, 'out-ours')
    out_tsk = os.path.join(bench, 'out-tsk')

    def fresh_outputs():
        for path in (out_ours, out_tsk):
            shutil.rmtree(path, ignore_errors=True)
        os.makedirs(out_tsk)
        os.sync()
    return out_ours, out_tsk, fresh_outputs


def first_saves(save_cmd, recover_cmd, out_ours, out_tsk, fresh_outputs):
    """Both saves once, before they are timed: (files, bytes) of ours, then of tsk_recover's."""
    fresh_outputs()
    measured(save_cmd)
    measured(recover_cmd)
    ours = tree_counts(out_ours)
    tsk = tree_counts(out_tsk)
    log(f'save writes {ours[0]} files, {ours[1]} bytes; tsk_recover {tsk[0]} files, {tsk[1]} bytes')
    if ours[1] != tsk[1]:
        log('warning: the two extractions differ in bytes')
    return ours, tsk
