#!/bin/sh
# Makes, once, the NTFS volume the ntfs benchmark scans (see bench/ntfs/README.md), and a tiny
# empty NTFS volume for the baseline of the memory figure. Runs as root with FUSE; the images
# are kept in the scratch folder and not made again while they exist.
#
#   sh bench/ntfs/make-volume.sh [--bench-dir DIR]     (default $BENCH_DIR or /work/scratch-bench-ntfs)
set -eu

DEFAULT_BENCH_DIR=/work/scratch-bench-ntfs
. "$(dirname "$0")/../scratch-dir.sh"
. "$REPO/bench/volume-tools.sh"

IMAGE=$BENCH_DIR/ntfs.raw
EMPTY=$BENCH_DIR/empty.raw
SIZE_GIB=8

[ "$(id -u)" = 0 ] || { echo "run as root (mounts the volume with ntfs-3g)" >&2; exit 1; }
[ -e /dev/fuse ] || { echo "no /dev/fuse: ntfs-3g needs FUSE" >&2; exit 1; }

need_tools mkntfs:ntfs-3g fls:sleuthkit tsk_recover:sleuthkit setfattr:attr /usr/bin/time:time

if [ ! -e "$EMPTY" ]; then
    rm -f "$EMPTY.part"
    truncate -s 64M "$EMPTY.part"
    format_ntfs "$EMPTY.part" empty
    mv "$EMPTY.part" "$EMPTY"
fi

if [ -e "$IMAGE" ]; then
    echo "$IMAGE is there already; delete it to make it again" >&2
    exit 0
fi

fill() {  # mountpoint
    # The compressed folder must carry the flag before its files are written, so that they are
    # compressed as they are made.
    mkdir -p "$1/data/compressed"
    setfattr -n system.ntfs_attrib_be -v 0x00000800 "$1/data/compressed"

    echo "filling $1 (100000 small files, 200 large, 2000 compressed, 10000 to delete) ..." >&2
    python3 - "$1" <<'EOF'
import os
import random
import sys

root = sys.argv[1]
rng = random.Random(1)
KiB, MiB = 1024, 1 << 20

# Incompressible but cheap: a pool of seeded blocks, each 4 KiB of every file stamped with the
# file's number and the block's offset so that no two blocks on the volume are alike.
POOL = [rng.randbytes(64 * KiB) for _ in range(32)]


def content(number, size):
    out = bytearray()
    block = 0
    while len(out) < size:
        chunk = bytearray(POOL[(number + block) % len(POOL)])
        for at in range(0, len(chunk), 4096):
            chunk[at:at + 16] = number.to_bytes(8, 'little') + (block * 16 + at // 4096).to_bytes(8, 'little')
        out += chunk
        block += 1
    return bytes(out[:size])


def text(number, size):
    # Compressible: repeated lines, so the compressed folder really holds compressed runs.
    line = b'file %08d line of ordinary text for the compressed folder %016x\n'
    out = bytearray()
    n = 0
    while len(out) < size:
        out += line % (number, n)
        n += 1
    return bytes(out[:size])


def write(path, data):
    with open(path, 'wb') as f:
        f.write(data)


number = 0
# data/ : 100 folders of 1000 files, 0-64 KiB each.
for folder in range(100):
    d = os.path.join(root, 'data', 'set%02d' % folder)
    os.makedirs(d)
    for i in range(1000):
        write(os.path.join(d, 'f%06d.bin' % number), content(number, rng.randint(0, 64 * KiB)))
        number += 1

# data/large/ : 200 files of 1-16 MiB.
d = os.path.join(root, 'data', 'large')
os.makedirs(d)
for i in range(200):
    size = rng.randint(1 * MiB, 16 * MiB)
    with open(os.path.join(d, 'large%03d.bin' % i), 'wb') as f:
        written = 0
        while written < size:
            piece = min(4 * MiB, size - written)
            f.write(content(number + written // (64 * KiB), piece))
            written += piece
    number += 1

# data/compressed/ : 2000 compressible files of 0-64 KiB in the flagged folder.
d = os.path.join(root, 'data', 'compressed')
for i in range(2000):
    write(os.path.join(d, 'c%05d.txt' % i), text(number, rng.randint(0, 64 * KiB)))
    number += 1

# trash/ : 10000 files of 0-64 KiB, deleted by the shell once they are on the volume.
d = os.path.join(root, 'trash')
os.makedirs(d)
for i in range(10000):
    write(os.path.join(d, 't%05d.bin' % i), content(number, rng.randint(0, 64 * KiB)))
    number += 1
EOF
}
delete_trash() {  # mountpoint
    find "$1/trash" -type f -delete
}

PART=$IMAGE.part
rm -f "$PART"
truncate -s "${SIZE_GIB}G" "$PART"
format_ntfs "$PART" bench
with_fuse_mount ntfs "$PART" fill
# The files are removed after a remount so that they were fully on the volume first.
with_fuse_mount ntfs "$PART" delete_trash
mv "$PART" "$IMAGE"
echo "made $IMAGE" >&2
