#!/bin/sh
# Makes the volumes the memory benchmark lists (see bench/memory/README.md): for each file system
# a volume of 100,000 and one of 1,000,000 empty files in folders of 1,000, an empty volume of the
# same size and format for the baseline, and the quick-formatted copies the Advanced rebuild
# reads. Each file system's volumes are made by its own tools (mke2fs -d, mtools, exfat-fuse,
# ntfs-3g, xorriso); READY-<fs> appears in the scratch folder once that file system's are all
# there, and nothing is made again while it exists. Runs as root (exfat-fuse on a loop device
# and ntfs-3g need FUSE).
#
#   sh bench/memory/make-volumes.sh [--bench-dir DIR] [FS ...]
#       (default $BENCH_DIR or /work/scratch-mem; FS among ext4 fat32 fat16 exfat hfsplus ntfs,
#       all of them in that order by default)
set -eu

DEFAULT_BENCH_DIR=/work/scratch-mem
. "$(dirname "$0")/../scratch-dir.sh"
if [ "${1:-}" = "--bench-dir" ]; then shift 2; fi
FILESYSTEMS=${*:-ext4 fat32 fat16 exfat hfsplus ntfs}
. "$REPO/bench/volume-tools.sh"

[ "$(id -u)" = 0 ] || { echo "run as root (exfat-fuse on a loop device and ntfs-3g mount the volumes)" >&2; exit 1; }
[ -e /dev/fuse ] || { echo "no /dev/fuse: exfat-fuse and ntfs-3g need FUSE" >&2; exit 1; }
need_tools mke2fs:e2fsprogs mkfs.fat:dosfstools mcopy:mtools mkfs.exfat:exfatprogs \
    mount.exfat-fuse:exfat-fuse mkntfs:ntfs-3g xorriso:xorriso fls:sleuthkit /usr/bin/time:time

cd "$BENCH_DIR"
export MTOOLS_SKIP_CHECK=1 E2FSPROGS_FAKE_TIME=1700000000 TZ=UTC SOURCE_DATE_EPOCH=1700000000 LC_ALL=C.UTF-8

# The tree of a volume of N files: data/d000 ... each folder 1,000 empty files f0000000.txt ...
# numbered across the volume. Written into a folder here or straight into a mounted volume.
fill_tree() {  # files folder
    python3 - "$1" "$2" <<'PY'
import os
import sys
files, root = int(sys.argv[1]), sys.argv[2]
for number in range(files):
    folder = os.path.join(root, 'data', 'd%03d' % (number // 1000))
    if number % 1000 == 0:
        os.makedirs(folder)
    os.close(os.open(os.path.join(folder, 'f%07d.txt' % number), os.O_CREAT | os.O_WRONLY, 0o644))
PY
}

# A host folder holding the tree of N files, made once for every file system that copies one in.
tree() {  # files -> prints the folder
    if [ ! -d "tree-$1" ]; then
        rm -rf "tree-$1.part"
        mkdir "tree-$1.part"
        fill_tree "$1" "tree-$1.part"
        mv "tree-$1.part" "tree-$1"
    fi
    echo "$BENCH_DIR/tree-$1"
}

# Each file system: format IMAGE (made at its size), and fill it with the tree of N files.
EXT4_SIZE=2G
format_ext4() { mke2fs -q -F -t ext4 -b 4096 -N 1100000 -U "$EXT_UUID" -E "hash_seed=$EXT_UUID" "$@"; }
EXT_UUID=5654524d-0000-4000-8000-00000000e4e4
make_ext4() {  # image files (0: empty)
    if [ "$2" = 0 ]; then format_ext4 "$1" "$EXT4_SIZE"; else format_ext4 -d "$(tree "$2")" "$1" "$EXT4_SIZE"; fi
}

FAT32_SIZE=4G FAT32_SPC=64 FAT16_SIZE=1G FAT16_SPC=64
make_fat() {  # bits image files
    eval "size=\$FAT$1_SIZE spc=\$FAT$1_SPC"
    truncate -s "$size" "$2"
    mkfs.fat -F "$1" -s "$spc" -n MEMBENCH "$2" >/dev/null
    if [ "$3" != 0 ]; then mcopy -i "$2" -s -m "$(tree "$3")/data" ::/; fi
}
make_fat32() { make_fat 32 "$@"; }
make_fat16() { make_fat 16 "$@"; }
# A quick format as Windows writes it, so the rebuild's search finds the FATs.
quick_fat() {  # bits source copy
    eval "spc=\$FAT$1_SPC"
    cp --sparse=always "$2" "$3"
    mkfs.fat -F "$1" -s "$spc" -n MEMBENCH "$3" >/dev/null
    python3 "$REPO/tools/fixtures/bootsector.py" fat-msdos50 "$3" 0
}
quick_fat32() { quick_fat 32 "$@"; }
quick_fat16() { quick_fat 16 "$@"; }

EXFAT_SIZE=1G
make_exfat() {  # image files
    truncate -s "$EXFAT_SIZE" "$1"
    mkfs.exfat -c 32K -L MEMBENCH "$1" >/dev/null
    [ "$2" = 0 ] && return 0
    with_fuse_mount exfat "$1" fill_tree "$2"
}
quick_exfat() {  # source copy
    cp --sparse=always "$1" "$2"
    mkfs.exfat -c 32K -L MEMBENCH "$2" >/dev/null
}

NTFS_SIZE=4G
make_ntfs() {  # image files
    truncate -s "$NTFS_SIZE" "$1"
    format_ntfs "$1" membench
    [ "$2" = 0 ] && return 0
    with_fuse_mount ntfs "$1" fill_tree "$2"
}

# xorriso sizes the volume by what it holds: the empty one holds one empty file. It writes no
# HFS+ catalog past about 365,000 of these files ("Too many files in HFS+ directory tree"), so
# the volume of a million holds the most it writes.
HFSPLUS_MOST=360000
make_hfsplus() {  # image files
    if [ "$2" = 0 ]; then
        rm -rf tree-0 && mkdir tree-0 && : >tree-0/one.txt
        hfsplus_from_tree tree-0 "$1"
        rm -rf tree-0
    else
        hfsplus_from_tree "$(tree "$(( $2 < HFSPLUS_MOST ? $2 : HFSPLUS_MOST ))")" "$1"
    fi
}

made() {  # fs size-name files [quick]: one image, made under a .part name and renamed once whole
    image=$1-$2.raw
    [ -e "$image" ] || { echo "making $image ..." >&2; rm -f "$image.part"; "make_$1" "$image.part" "$3"; mv "$image.part" "$image"; }
    if [ -n "${4:-}" ] && [ ! -e "$1-$2-quick.raw" ]; then
        echo "making $1-$2-quick.raw ..." >&2
        rm -f "$1-$2-quick.raw.part"
        "quick_$1" "$image" "$1-$2-quick.raw.part"
        mv "$1-$2-quick.raw.part" "$1-$2-quick.raw"
    fi
}

for fs in $FILESYSTEMS; do
    case $fs in
        fat32|fat16|exfat) quick=quick ;;
        ext4|ntfs|hfsplus) quick= ;;
        *) echo "no file system $fs (ext4 fat32 fat16 exfat hfsplus ntfs)" >&2; exit 64 ;;
    esac
    [ -e "READY-$fs" ] && continue
    made "$fs" empty 0 $quick
    made "$fs" 100k 100000 $quick
    made "$fs" 1m 1000000 $quick
    : >"READY-$fs"
    echo "$fs: ready" >&2
done
done_with=yes
for fs in ext4 fat32 fat16 hfsplus; do [ -e "READY-$fs" ] || done_with=; done
if [ -n "$done_with" ]; then rm -rf tree-*; fi
cp "$REPO/bench/memory/volumes.md" README
