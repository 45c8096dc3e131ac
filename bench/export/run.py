#!/usr/bin/env python3
"""Times the whole-disk export against `qemu-img convert -S 0 -f vmdk -O raw`.

    python3 bench/export/run.py [--bench-dir DIR] [--tool PATH/export-bench] [--runs 5]

Makes (once, in the scratch folder) a 4 GiB disk with every other 64 KiB grain holding data,
converts it to a monolithicSparse VMDK and to a twoGbMaxExtentSparse VMDK (read through its
descriptor), checks once that export-bench writes qemu-img's bytes, then times both tools
writing the whole disk onto the same file system: one warm-up run, then the median of --runs.
Prints `format ours_s qemu_s ratio`; the target is a ratio of at most 1.5.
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
    images = {
        "monolithicSparse": (os.path.join(work, "sparse", "half.vmdk"), []),
        "twoGbMaxExtentSparse": (os.path.join(work, "split", "half.vmdk"), ["--descriptor"]),
    }
    if not os.path.exists(raw):
        make_raw(raw)
    for subformat, (image, _) in images.items():
        if not os.path.exists(image):
            os.makedirs(os.path.dirname(image), exist_ok=True)
            subprocess.run(["qemu-img", "convert", "-f", "raw", "-O", "vmdk", "-o", "subformat=" + subformat,
                            raw, image], check=True)

    out = os.path.join(work, "out")
    ours_file = os.path.join(out, "half.vmdk.img")
    theirs_file = os.path.join(out, "qemu.raw")

    def clean():
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)

    print("format\tours_s\tqemu_s\tratio")
    worst = 0.0
    for subformat, (image, options) in images.items():
        ours = [args.tool, image, out] + options
        theirs = ["qemu-img", "convert", "-S", "0", "-f", "vmdk", "-O", "raw", image, theirs_file]
        clean()
        subprocess.run(ours, check=True, stdout=subprocess.DEVNULL)
        subprocess.run(theirs, check=True)
        if not filecmp.cmp(ours_file, theirs_file, shallow=False):
            sys.exit("export-bench and qemu-img wrote different bytes for " + subformat)
        ours_s = timed(ours, clean, args.runs)
        theirs_s = timed(theirs, clean, args.runs)
        ratio = ours_s / theirs_s
        worst = max(worst, ratio)
        print("%s\t%.3f\t%.3f\t%.2f" % (subformat, ours_s, theirs_s, ratio))
    shutil.rmtree(out, ignore_errors=True)
    print("target: ratio <= 1.5; worst %.2f" % worst)


if __name__ == "__main__":
    main()
