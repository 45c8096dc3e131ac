# Sourced by the benchmarks' volume scripts: the steps that make a volume with a file system's
# own tools, shared so that each is written once.

# need_tools COMMAND:PACKAGE ...: installs with apt-get the packages whose command is missing.
need_tools() {
    missing=
    for pair in "$@"; do
        command -v "${pair%%:*}" >/dev/null 2>&1 || missing="$missing ${pair#*:}"
    done
    if [ -n "$missing" ]; then
        echo "installing$missing ..." >&2
        DEBIAN_FRONTEND=noninteractive apt-get update -q >&2
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing >&2
    fi
}

# format_ntfs IMAGE LABEL: a quick mkntfs with 4 KiB clusters. mkntfs warns about geometry it
# cannot find in a plain file; only a failure is worth showing.
format_ntfs() {
    if ! said=$(mkntfs -F -Q -q -T -c 4096 -L "$2" "$1" 2>&1); then
        echo "$said" >&2
        exit 1
    fi
}

# with_fuse_mount exfat|ntfs IMAGE COMMAND [ARG ...]: runs COMMAND MOUNTPOINT ARG ... with IMAGE
# mounted through exfat-fuse (on a loop device) or ntfs-3g, then writes it back and unmounts.
# Root and /dev/fuse.
with_fuse_mount() {
    fuse_kind=$1 fuse_image=$2
    shift 2
    fuse_mnt=$(mktemp -d "$(dirname "$(realpath "$fuse_image")")/mnt.XXXXXX")
    fuse_loop=
    trap 'fuse_unmount' EXIT
    trap 'exit 1' INT TERM
    case $fuse_kind in
        exfat) fuse_loop=$(losetup -f --show "$fuse_image"); mount.exfat-fuse "$fuse_loop" "$fuse_mnt" >/dev/null 2>&1 ;;
        ntfs) ntfs-3g "$fuse_image" "$fuse_mnt" ;;
    esac
    "$@" "$fuse_mnt"
    sync
    fuse_unmount
    trap - EXIT
}
fuse_unmount() {
    if mountpoint -q "$fuse_mnt"; then umount "$fuse_mnt" || fusermount -u "$fuse_mnt" || true; fi
    if [ -n "$fuse_loop" ]; then losetup -d "$fuse_loop" || true; fuse_loop=; fi
    rmdir "$fuse_mnt" 2>/dev/null || true
}

# hfsplus_from_tree FOLDER IMAGE: FOLDER written by xorriso as HFS+ inside an ISO, the volume cut
# out by its header (TZ and SOURCE_DATE_EPOCH fix its times).
hfsplus_from_tree() {
    xorriso -as mkisofs -quiet -hfsplus -R -o "$2.iso" "$1"
    python3 "$REPO/tools/fixtures/hfs_volume.py" extract "$2.iso" "$2"
    rm -f "$2.iso"
}
