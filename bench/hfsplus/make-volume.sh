#!/bin/sh
# Makes, once, the HFS+ volumes the hfsplus benchmark scans (see bench/hfsplus/README.md): a
# seeded tree of 100,000 files in 200 folders written by xorriso as HFS+ inside an ISO, cut out
# by its header, and a tiny volume of one file for the baseline of the memory figure. Kept in
# the scratch folder and not made again while they exist.
#
#   sh bench/hfsplus/make-volume.sh [--bench-dir DIR]  (default $BENCH_DIR or /work/scratch-bench-hfsplus)
set -eu

DEFAULT_BENCH_DIR=/work/scratch-bench-hfsplus
. "$(dirname "$0")/../scratch-dir.sh"
. "$REPO/bench/volume-tools.sh"
cd "$BENCH_DIR"
export TZ=UTC SOURCE_DATE_EPOCH=1700000000 LC_ALL=C.UTF-8

if [ ! -f hfs.img ]; then
    rm -rf tree && mkdir tree
    # 200 folders of 500 files, sizes 0 to 8 KiB, bytes from a fixed seed.
    python3 - tree <<'PY'
import os, random, sys
r = random.Random(20240601)
pool = r.randbytes(1 << 20)
for d in range(200):
    folder = os.path.join(sys.argv[1], 'data', 'd%03d' % d)
    os.makedirs(folder)
    for f in range(500):
        size = r.randrange(0, 8192)
        at = r.randrange(0, len(pool) - size)
        with open(os.path.join(folder, 'f%03d-%03d.bin' % (d, f)), 'wb') as out:
            out.write(pool[at:at + size])
PY
    hfsplus_from_tree tree hfs.img
    rm -rf tree
fi
if [ ! -f empty.img ]; then
    rm -rf small && mkdir small && echo one >small/one.txt
    hfsplus_from_tree small empty.img
    rm -rf small
fi
