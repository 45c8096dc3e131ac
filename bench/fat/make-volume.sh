#!/bin/sh
# Makes, once, the FAT volumes the fat benchmark reads (see bench/fat/README.md): a 1 GiB FAT32
# with 8 sectors a cluster and a 512 MiB FAT16, each holding 20,000 files in 40 folders under
# data/ of which 2,000 are deleted, and a quick-formatted copy of the FAT32 made to look as
# Windows formats it (so the rebuild's search finds its FATs). mtools writes them: no root, no
# mount. The images are kept in the scratch folder and not made again while they exist.
#
#   sh bench/fat/make-volume.sh [--bench-dir DIR]     (default $BENCH_DIR or /work/scratch-bench-fat)
set -eu

DEFAULT_BENCH_DIR=/work/scratch-bench-fat
. "$(dirname "$0")/../scratch-dir.sh"
. "$REPO/bench/volume-tools.sh"

need_tools mkfs.fat:dosfstools mcopy:mtools fls:sleuthkit tsk_recover:sleuthkit /usr/bin/time:time
export MTOOLS_SKIP_CHECK=1

# 40 folders of 500 files, 1000 to 9999 bytes each.
SRC=$BENCH_DIR/src
if [ ! -d "$SRC/data" ]; then
    rm -rf "$SRC"
    python3 - "$SRC/data" <<'PY'
import os
import sys
root = sys.argv[1]
for d in range(40):
    folder = os.path.join(root, 'folder%02d' % d)
    os.makedirs(folder)
    for f in range(500):
        with open(os.path.join(folder, 'file number %04d of folder %d.bin' % (f, d)), 'wb') as out:
            out.write(bytes([(d + f) % 256]) * (1000 + (f * 37) % 9000))
PY
fi

# The first 50 files of each folder go: 2,000 deleted entries.
fill() {
    mcopy -i "$1" -s -m "$SRC/data" ::/
    for d in $(seq 0 39); do
        for f in $(seq 0 49); do
            printf '::/data/folder%02d/file number %04d of folder %d.bin\0' "$d" "$f" "$d"
        done
    done | xargs -0 mdel -i "$1"
}

make_fat() {  # image size fat-bits [mkfs.fat options]
    image=$1 size=$2 bits=$3
    shift 3
    [ -e "$BENCH_DIR/$image" ] && return 0
    rm -f "$BENCH_DIR/$image.part"
    truncate -s "$size" "$BENCH_DIR/$image.part"
    mkfs.fat -F "$bits" "$@" -n BENCH "$BENCH_DIR/$image.part" >/dev/null
    echo "filling $image ..." >&2
    fill "$BENCH_DIR/$image.part"
    mv "$BENCH_DIR/$image.part" "$BENCH_DIR/$image"
}

make_fat fat32.raw 1G 32 -s 8
make_fat fat16.raw 512M 16

if [ ! -e "$BENCH_DIR/fat32-quick.raw" ]; then
    cp --sparse=always "$BENCH_DIR/fat32.raw" "$BENCH_DIR/fat32-quick.raw.part"
    mkfs.fat -F 32 -s 8 -n BENCH "$BENCH_DIR/fat32-quick.raw.part" >/dev/null
    python3 "$REPO/tools/fixtures/bootsector.py" fat-msdos50 "$BENCH_DIR/fat32-quick.raw.part" 0
    mv "$BENCH_DIR/fat32-quick.raw.part" "$BENCH_DIR/fat32-quick.raw"
fi
