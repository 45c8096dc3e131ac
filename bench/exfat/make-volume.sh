#!/bin/sh
# Makes, once, the exFAT volumes the exfat benchmark reads (see bench/exfat/README.md): a 1 GiB
# exFAT with 32 KiB clusters, filled with `cp -r` through exfat-fuse on a loop device, and a
# quick-formatted copy of it. Runs as root; the images are kept in the scratch folder and not
# made again while they exist.
#
#   sh bench/exfat/make-volume.sh [--bench-dir DIR]     (default $BENCH_DIR or /work/scratch-bench-exfat)
set -eu

DEFAULT_BENCH_DIR=/work/scratch-bench-exfat
. "$(dirname "$0")/../scratch-dir.sh"
. "$REPO/bench/volume-tools.sh"

IMAGE=$BENCH_DIR/exfat.raw
QUICK=$BENCH_DIR/exfat-quick.raw

[ "$(id -u)" = 0 ] || { echo "run as root (a loop device and an exfat-fuse mount)" >&2; exit 1; }
[ -e /dev/fuse ] || { echo "no /dev/fuse: exfat-fuse needs FUSE" >&2; exit 1; }

need_tools mkfs.exfat:exfatprogs mount.exfat-fuse:exfat-fuse fls:sleuthkit tsk_recover:sleuthkit

if [ -e "$IMAGE" ] && [ -e "$QUICK" ]; then
    echo "$IMAGE and $QUICK are there already; delete them to make them again" >&2
    exit 0
fi

SRC=$BENCH_DIR/src
PART=$IMAGE.part

echo "making the source tree (20000 files in 40 folders, 2000 to delete) ..." >&2
rm -rf "$SRC"
python3 - "$SRC" <<'PY'
import os
import random
import sys

root = sys.argv[1]
rng = random.Random(1)
pool = rng.randbytes(1 << 16)
number = 0


def write(path, size):
    global number
    number += 1
    stamp = number.to_bytes(8, 'little')
    data = bytearray()
    while len(data) < size:
        data += stamp + pool[len(data) % 4096:len(data) % 4096 + 4088]
    with open(path, 'wb') as f:
        f.write(bytes(data[:size]))


for folder in range(40):
    os.makedirs(f'{root}/data/set{folder:02d}')
    for i in range(500):
        write(f'{root}/data/set{folder:02d}/file{i:04d}.bin', rng.randrange(0, 24 * 1024))
os.makedirs(f'{root}/trash')
for i in range(2000):
    write(f'{root}/trash/gone{i:04d}.bin', rng.randrange(0, 24 * 1024))
PY

rm -f "$PART"
truncate -s 1G "$PART"
mkfs.exfat -c 32K -L BENCH "$PART" >/dev/null
fill() {  # mountpoint
    echo "copying into $1 ..." >&2
    cp -r "$SRC/data" "$SRC/trash" "$1"/
    sync
    rm -r "$1/trash"
}
with_fuse_mount exfat "$PART" fill
rm -rf "$SRC"

cp --sparse=always "$PART" "$QUICK.part"
mkfs.exfat -c 32K -L BENCH "$QUICK.part" >/dev/null
mv "$QUICK.part" "$QUICK"
mv "$PART" "$IMAGE"
echo "made $IMAGE and $QUICK" >&2
