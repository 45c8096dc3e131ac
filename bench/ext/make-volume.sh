#!/bin/sh
# Makes, once, the ext4 volume the ext benchmark reads (see bench/README.md): a seeded tree of
# 100,000 files in 200 folders put into a 1 GiB ext4 by mke2fs -d (4 KiB blocks), and a tiny
# empty ext4 for the baseline of the memory figure. No root needed; the images are kept in the
# scratch folder and not made again while they exist.
#
#   sh bench/ext/make-volume.sh [--bench-dir DIR]     (default $BENCH_DIR or /work/scratch-bench-ext)
set -eu

DEFAULT_BENCH_DIR=/work/scratch-bench-ext
. "$(dirname "$0")/../scratch-dir.sh"
command -v mke2fs >/dev/null || { echo "mke2fs is missing: apt-get install e2fsprogs" >&2; exit 1; }

IMAGE=$BENCH_DIR/ext4.raw
EMPTY=$BENCH_DIR/empty.raw
export E2FSPROGS_FAKE_TIME=1700000000
UUID=5654524d-0000-4000-8000-0000000000be

if [ ! -e "$IMAGE" ]; then
    tree=$BENCH_DIR/tree
    rm -rf "$tree"
    python3 - "$tree" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(20241218)
block = rng.randbytes(65536)
for d in range(200):
    folder = os.path.join(root, "data", "d%03d" % d)
    os.makedirs(folder)
    for f in range(500):
        size = rng.choice((0, 100, 1000, 3000, 4096, 5000, 9000, 20000))
        with open(os.path.join(folder, "f%03d.bin" % f), "wb") as out:
            tag = b"%d/%d;" % (d, f)
            out.write((tag + block)[:size])
PY
    rm -f "$IMAGE.tmp"
    mke2fs -q -F -t ext4 -b 4096 -N 120000 -U "$UUID" -E "hash_seed=$UUID" -d "$tree" "$IMAGE.tmp" 1G
    mv "$IMAGE.tmp" "$IMAGE"
    rm -rf "$tree"
fi
if [ ! -e "$EMPTY" ]; then
    mke2fs -q -F -t ext4 -U "$UUID" "$EMPTY" 4M
fi
echo "$IMAGE"
