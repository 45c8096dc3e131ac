#!/usr/bin/env python3
"""Times the volume-scan page under Wine against sleuthkit natively, on big.img of the NTFS
fixtures (one folder, "many", of 20,000 files).

    python3 bench/scan_page/run.py [--bench-dir DIR] [--build build/win64] [--runs 5]

- click: the label click that opens the folder on the page (children inserted into the tree,
  the file list filled), against `fls IMAGE INODE` listing that folder.
- save: the page's Save of that folder (count, question, the walk on the page's thread, the
  Windows output folder), against `tsk_recover -a -d INODE IMAGE OUT`.

The page side runs in-process in scan-page-bench.exe (bench/scan_page), which times each run
itself, so Wine's start-up is not counted. Median of RUNS warm runs after one warm-up, printed
as ratios ours / theirs. Needs a display for Wine (one is started when DISPLAY is unset).
"""
import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from benchtools import log, timed  # noqa: E402

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
FOLDER = 'many'






def folder_inode(image):
    out = subprocess.run(['fls', image], capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        kind, rest = line.split(' ', 1)
        inode, name = rest.split(':\t', 1)
        if name == FOLDER and kind.startswith('d/d'):
            return inode.split('-')[0].strip().lstrip('*').strip()
    sys.exit(f'no folder {FOLDER} in {image}')


def wine_path(path):
    return 'Z:' + os.path.abspath(path).replace('/', '\\')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--bench-dir', default=os.environ.get('BENCH_DIR', '/work/scratch-bench-scan'))
    parser.add_argument('--build', default=os.path.join(REPO, 'build', 'win64'))
    parser.add_argument('--runs', type=int, default=5)
    args = parser.parse_args()

    exe = os.path.join(args.build, 'bench', 'scan_page', 'scan-page-bench.exe')
    if not os.path.exists(exe):
        sys.exit(f'{exe} is missing; build it: cmake --preset win64 && cmake --build build/win64 --target scan-page-bench')
    os.makedirs(args.bench_dir, exist_ok=True)
    os.chdir(args.bench_dir)
    image = os.path.join(args.bench_dir, 'big.img')
    if not os.path.exists(image):
        log('unpacking big.img from the NTFS fixtures')
        subprocess.run(f'xz -dc {REPO}/tests/fixtures/ntfs/big.tar.xz | tar -xSf - big.img', shell=True, check=True)
    inode = folder_inode(image)

    out = os.path.join(args.bench_dir, 'tsk-out')

    def clean():
        shutil.rmtree(out, ignore_errors=True)

    log(f'sleuthkit on folder {FOLDER} (inode {inode}) ...')
    fls_s = timed(['fls', image, inode], runs=args.runs)
    tsk_s = timed(['tsk_recover', '-a', '-d', inode, image, out], before=clean, runs=args.runs)
    clean()

    log('the page under Wine ...')
    wine_out = os.path.join(args.bench_dir, 'page-out')
    shutil.rmtree(wine_out, ignore_errors=True)
    os.makedirs(wine_out)
    env = dict(os.environ, WINEDEBUG='-all')
    script = (f'. {REPO}/tools/wine/env.sh && vanterra_start_display && vanterra_wine_boot && '
              f'wine "{exe}" "{wine_path(image)}" {FOLDER} "{wine_path(wine_out)}" {args.runs}; '
              f'rc=$?; vanterra_stop_display; exit $rc')
    done = subprocess.run(['bash', '-c', script], capture_output=True, text=True, env=env)
    if done.returncode != 0:
        sys.exit(f'scan-page-bench failed:\n{done.stderr}')
    figures = dict(line.split() for line in done.stdout.splitlines() if line.strip())
    click_s = float(figures['click_s'])
    save_s = float(figures['save_s'])
    shutil.rmtree(wine_out, ignore_errors=True)

    print(f'{"measure":8} {"ours_s":>9} {"theirs_s":>9} {"ratio":>7}  against')
    print(f'{"click":8} {click_s:9.3f} {fls_s:9.3f} {click_s / fls_s:7.2f}  fls IMAGE {inode}  (target <= 10)')
    print(f'{"save":8} {save_s:9.3f} {tsk_s:9.3f} {save_s / tsk_s:7.2f}  tsk_recover -a -d {inode}  (target <= 2)')


if __name__ == '__main__':
    main()
