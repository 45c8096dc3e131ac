#!/usr/bin/env python3
"""Times engine-probe's reading of VMDK, VHD and VDI images against qemu-img convert.

See bench/README.md: median of 5 warm runs after one warm-up, printed as ratios against
qemu-img measured in the same run.
"""
import os
import random
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from benchtools import log, probe_arguments, timed  # noqa: E402

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
MiB = 1 << 20
DISK = 8 << 30
CHUNK = 64 * MiB
SMALL_WRITE = 4096
SMALL_STEP = 3 * MiB + 1536
SEED = 20240601

# name, qemu-img convert options, image file, engine-probe image options
FORMATS = [
    ('vmdk-sparse', ['-O', 'vmdk', '-o', 'subformat=monolithicSparse'], 'sparse/bench.vmdk', []),
    ('vmdk-split-descriptor', ['-O', 'vmdk', '-o', 'subformat=twoGbMaxExtentSparse'], 'split/bench.vmdk',
     ['--descriptor']),
    ('vhd-dynamic', ['-O', 'vpc', '-o', 'subformat=dynamic,force_size=on'], 'vhd/bench.vhd', ['--kind', 'vhd']),
    ('vdi-dynamic', ['-O', 'vdi'], 'vdi/bench.vdi', ['--kind', 'vdi']),
]

# A disk that claims far more than it holds: 2000 GiB (qemu-img makes no VHD past 2040 GiB)
# with 50 MiB of data behind a FAT16 boot sector at 1 MiB. The scan steps over the holes.
HUGE = 2000 << 30
HUGE_DATA = 50 * MiB
HUGE_VOLUMES = 'FAT16\t0\t2\t2048\n'
HUGE_FORMATS = [
    ('vmdk-sparse', ['-O', 'vmdk', '-o', 'subformat=monolithicSparse'], 'huge/huge.vmdk', []),
    ('vhd-dynamic', ['-O', 'vpc', '-o', 'subformat=dynamic,force_size=on'], 'huge/huge.vhd', ['--kind', 'vhd']),
    ('vdi-dynamic', ['-O', 'vdi'], 'huge/huge.vdi', ['--kind', 'vdi']),
]




def make_raw(path):
    """8 GiB sparse: random 64 MiB in every fourth 64 MiB, 4 KiB every 3 MiB + 1536 bytes."""
    rng = random.Random(SEED)
    tmp = path + '.part'
    with open(tmp, 'wb') as f:
        f.truncate(DISK)
        for chunk in range(0, DISK // CHUNK, 4):
            f.seek(chunk * CHUNK)
            for _ in range(CHUNK // (8 * MiB)):
                f.write(rng.randbytes(8 * MiB))
        for offset in range(0, DISK - SMALL_WRITE + 1, SMALL_STEP):
            f.seek(offset)
            f.write(rng.randbytes(SMALL_WRITE))
    os.rename(tmp, path)


def make_huge_raw(path):
    """HUGE bytes virtual: a FAT16 boot sector of 4096 sectors at 1 MiB, then random data."""
    rng = random.Random(SEED)
    boot = bytearray(512)
    boot[0:3] = b'\xeb\x3c\x90'
    boot[3:11] = b'mkfs.fat'
    boot[11:13] = (512).to_bytes(2, 'little')
    boot[13] = 4                                   # sectors per cluster
    boot[14:16] = (4).to_bytes(2, 'little')        # reserved sectors
    boot[16] = 2                                   # FATs
    boot[17:19] = (512).to_bytes(2, 'little')      # root entries
    boot[19:21] = (4096).to_bytes(2, 'little')     # total sectors
    boot[21] = 0xF8
    boot[22:24] = (32).to_bytes(2, 'little')       # sectors per FAT
    boot[510:512] = b'\x55\xaa'
    tmp = path + '.part'
    with open(tmp, 'wb') as f:
        f.truncate(HUGE)
        f.seek(MiB)
        f.write(bytes(boot))
        f.write(rng.randbytes(HUGE_DATA - 512))
    os.rename(tmp, path)


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)




def same_file(a, b):
    return subprocess.run(['cmp', '-s', a, b]).returncode == 0


def main():
    bench, probe, runs = probe_arguments(__doc__, '/work/scratch-bench', REPO)
    if not shutil.which('qemu-img'):
        sys.exit('qemu-img is missing: apt-get install qemu-utils')
    os.makedirs(bench, exist_ok=True)
    os.chdir(bench)

    if not os.path.exists('bench.raw'):
        log('making bench.raw (8 GiB virtual, 2 GiB and some stored) ...')
        make_raw('bench.raw')
    for name, options, image, _ in FORMATS:
        if not os.path.exists(image):
            log(f'converting to {name} ...')
            shutil.rmtree(os.path.dirname(image), ignore_errors=True)
            os.makedirs(os.path.dirname(image))
            run(['qemu-img', 'convert', '-f', 'raw'] + options + ['bench.raw', image])

    if not os.path.exists('huge/huge.raw'):
        log('making huge/huge.raw (2000 GiB virtual, 50 MiB stored) ...')
        os.makedirs('huge', exist_ok=True)
        make_huge_raw('huge/huge.raw')
    for name, options, image, _ in HUGE_FORMATS:
        if not os.path.exists(image):
            log(f'converting the huge disk to {name} ...')
            run(['qemu-img', 'convert', '-f', 'raw'] + options + ['huge/huge.raw', image])

    out_qemu = os.path.join(bench, 'OUT.raw')
    out_ours = os.path.join(bench, 'OUT-ours.raw')

    def remove_outputs():
        for path in (out_qemu, out_ours):
            if os.path.exists(path):
                os.unlink(path)

    # Same bytes first: a fast wrong reader proves nothing.
    for name, _, image, probe_options in FORMATS:
        remove_outputs()
        run(['qemu-img', 'convert', '-O', 'raw', image, out_qemu])
        run([probe, 'write-raw', image, out_ours] + probe_options)
        if not same_file(out_qemu, out_ours) or not same_file(out_qemu, 'bench.raw'):
            sys.exit(f'{name}: engine-probe and qemu-img disagree on the disk bytes')
        log(f'{name}: engine-probe gives qemu-img\'s bytes')
    remove_outputs()

    rows = []
    for name, _, image, probe_options in FORMATS:
        log(f'timing {name} ...')
        qemu = timed(['qemu-img', 'convert', '-O', 'raw', image, out_qemu], remove_outputs, runs)
        read = timed([probe, 'disk-info', image, '--no-hash'] + probe_options, None, runs)
        hashed = timed([probe, 'disk-info', image] + probe_options, None, runs)
        write = timed([probe, 'write-raw', image, out_ours] + probe_options, remove_outputs, runs)
        scan = timed([probe, 'volumes', image, '--scan'] + probe_options, None, runs)
        rows += [(f'{name} read', read, qemu), (f'{name} read+sha256', hashed, qemu),
                 (f'{name} write', write, qemu), (f'{name} scan', scan, qemu)]
    for name, _, image, probe_options in HUGE_FORMATS:
        if run([probe, 'volumes', image, '--scan'] + probe_options).stdout != HUGE_VOLUMES:
            sys.exit(f'{name}: engine-probe does not find the huge disk\'s one volume')
        log(f'timing {name} of 2000 GiB ...')
        qemu = timed(['qemu-img', 'convert', '-O', 'raw', image, out_qemu], remove_outputs, runs)
        scan = timed([probe, 'volumes', image, '--scan'] + probe_options, None, runs)
        rows.append((f'{name}-2000GiB scan', scan, qemu))
    remove_outputs()

    print('format ours_s qemu_s ratio')
    for label, ours, theirs in rows:
        print(f'{label.replace(" ", ":")} {ours:.3f} {theirs:.3f} {ours / theirs:.2f}')


if __name__ == '__main__':
    main()
