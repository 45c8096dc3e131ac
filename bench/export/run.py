#!/usr/bin/env python3
"""Times the whole-disk export against `qemu-img convert -O raw` and compares the room each file
takes on disk.

    python3 bench/export/run.py [--bench-dir DIR] [--tool PATH/export-bench] [--runs 5]

Makes (once, in the scratch folder) a 4 GiB disk with every other 64 KiB grain holding data,
converts it to a monolithicSparse VMDK, a twoGbMaxExtentSparse VMDK (read through its
descriptor) and a dynamic VHD (whose 2 MiB blocks store the zeros between the grains), checks
once that export-bench writes qemu-img's bytes, then times both tools writing the whole disk
onto the same file system: one warm-up run, then the median of --runs. qemu-img writes a sparse
file (all-zero 4 KiB blocks left as holes, its default). Prints `format ours_s qemu_s ratio
ours_mib qemu_mib`: the seconds, their ratio (target at most 1.5) and the MiB each file takes
on disk (target: ours no more than qemu-img's).
"""
import argparse
import filecmp
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from benchtools import timed  # noqa: E402

GiB = 1 << 30
GRAIN = 64 * 1024
DISK = 4 * GiB


def make_raw(path):
    # Half the grains stored: every other 64 KiB grain gets data, drawn from a pool of random
    # blocks with the grain's number stamped in so that no two grains are the same.
    pool = [os.urandom(GRAIN) for _ in range(64)]
    with open(path + ".tmp", "wb") as f:
        f.truncate(DISK)
        for grain in range(0, DISK // GRAIN, 2):
            f.seek(grain * GRAIN)
            block = bytearray(pool[grain % len(pool)])
            block[:8] = grain.to_bytes(8, "little")
            f.write(block)
    os.replace(path + ".tmp", path)




def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bench-dir", default=os.environ.get("BENCH_DIR", "/work/scratch-bench"))
    parser.add_argument("--tool", default="build/native/bench/export/export-bench")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()

    work = os.path.join(args.bench_dir, "export")
    os.makedirs(work, exist_ok=True)
    raw = os.path.join(work, "half.raw")
    # name: (image, qemu-img's format, its -o options, export-bench's options)
    images = {
        "monolithicSparse": (os.path.join(work, "sparse", "half.vmdk"), "vmdk", "subformat=monolithicSparse", []),
        "twoGbMaxExtentSparse": (os.path.join(work, "split", "half.vmdk"), "vmdk", "subformat=twoGbMaxExtentSparse",
                                 ["--descriptor"]),
        "vhd": (os.path.join(work, "vhd", "half.vhd"), "vpc", "subformat=dynamic", ["--kind", "vhd"]),
    }
    if not os.path.exists(raw):
        make_raw(raw)
    for image, fmt, options, _ in images.values():
        if not os.path.exists(image):
            os.makedirs(os.path.dirname(image), exist_ok=True)
            subprocess.run(["qemu-img", "convert", "-f", "raw", "-O", fmt, "-o", options, raw, image], check=True)

    out = os.path.join(work, "out")
    theirs_file = os.path.join(out, "qemu.raw")

    def clean():
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)

    def mib_on_disk(path):
        return os.stat(path).st_blocks * 512 / (1 << 20)

    print("format\tours_s\tqemu_s\tratio\tours_mib\tqemu_mib")
    worst = 0.0
    roomier = []
    for name, (image, fmt, _, options) in images.items():
        ours_file = os.path.join(out, os.path.basename(image) + ".img")
        ours = [args.tool, image, out] + options
        theirs = ["qemu-img", "convert", "-f", fmt, "-O", "raw", image, theirs_file]
        clean()
        subprocess.run(ours, check=True, stdout=subprocess.DEVNULL)
        subprocess.run(theirs, check=True)
        if not filecmp.cmp(ours_file, theirs_file, shallow=False):
            sys.exit("export-bench and qemu-img wrote different bytes for " + name)
        ours_mib, theirs_mib = mib_on_disk(ours_file), mib_on_disk(theirs_file)
        if ours_mib > theirs_mib:
            roomier.append(name)
        ours_s = timed(ours, clean, args.runs)
        theirs_s = timed(theirs, clean, args.runs)
        ratio = ours_s / theirs_s
        worst = max(worst, ratio)
        print("%s\t%.3f\t%.3f\t%.2f\t%.0f\t%.0f" % (name, ours_s, theirs_s, ratio, ours_mib, theirs_mib))
    shutil.rmtree(out, ignore_errors=True)
    print("target: ratio <= 1.5, ours no larger on disk; worst ratio %.2f; larger on disk: %s"
          % (worst, ", ".join(roomier) or "none"))


if __name__ == "__main__":
    main()
