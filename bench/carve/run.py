#!/usr/bin/env python3
"""Times engine-probe carve against foremost on a 1 GiB volume of planted files, and compares
what each finds.

    python3 bench/carve/run.py [--bench-dir DIR] [--probe PATH/engine-probe] [--runs 5]

See bench/carve/README.md: median of 5 warm runs after one warm-up, our time over foremost's
on the types both carve; recall per type for both (exact files / planted files); an untimed run
with the full default table (and photorec's figures when testdisk is installed); our time
through a monolithicSparse VMDK of the volume over the raw time.
"""
import argparse
import collections
import hashlib
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from benchtools import log, timed  # noqa: E402

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
FIXTURES = os.path.join(REPO, 'tools', 'fixtures')
VOLUME_BYTES = 1 << 30
SEEDS = range(1, 101)
FOREMOST_TYPES = 'jpg,gif,png,bmp,wav,pdf,zip'
PHOTOREC_OPTIONS = ('partition_none,fileopt,everything,disable,jpg,enable,png,enable,gif,enable,bmp,enable,riff,enable,'
                    'pdf,enable,zip,enable,mp3,enable,flac,enable,ogg,enable,gz,enable,search')
# Types the record format describes exactly; JPEGs with a thumbnail and ZIP containers are the
# format's known limits and are shown apart.
EXACT_TYPES = ('jpg', 'png', 'gif', 'bmp', 'wav', 'pdf')


def make_volume(bench):
    """vol.raw (random filler, seed 1) with the files of samples.py seeds 1 to 100, and its
    manifest; kept for later runs."""
    samples = os.path.join(bench, 'samples')
    files = []
    for seed in SEEDS:
        folder = os.path.join(samples, str(seed))
        if not os.path.isdir(folder):
            subprocess.run(['/usr/bin/python3', os.path.join(FIXTURES, 'samples.py'), str(seed), folder], check=True)
        files += [os.path.join(folder, name) for name in sorted(os.listdir(folder))]
    log(f'placing {len(files)} files in a 1 GiB volume ...')
    with open(os.path.join(bench, 'manifest.txt'), 'w') as manifest:
        placed = subprocess.run(['/usr/bin/python3', os.path.join(FIXTURES, 'place.py'), os.path.join(bench, 'vol.raw'),
                                 str(VOLUME_BYTES), '1', '--random-filler'] + files, stdout=manifest)
    if placed.returncode != 0:
        if os.path.exists(os.path.join(bench, 'vol.raw')):
            os.unlink(os.path.join(bench, 'vol.raw'))
        sys.exit('place.py could not make the volume')


def planted(bench):
    rows = []
    with open(os.path.join(bench, 'manifest.txt')) as f:
        for line in f:
            _, offset, length, sha, name, kind = line.rstrip('\n').split('\t')
            if name == 'p5.jpg':
                kind = 'jpg-thumb'
            rows.append((int(offset), int(length), sha, kind))
    return rows


def sha_of(path, length=None):
    with open(path, 'rb') as f:
        return hashlib.sha256(f.read() if length is None else f.read(length)).hexdigest()


def outputs(folder, offset_of):
    """{offset: path} of the files a carver wrote under folder; offset_of(name) reads a name."""
    found = {}
    for top, _, names in os.walk(folder):
        for name in names:
            offset = offset_of(name)
            if offset is not None:
                found[offset] = os.path.join(top, name)
    return found


def ours_offset(name):
    head = name.split('.')[0]
    return int(head) if head.isdigit() else None


def foremost_offset(name):
    head = name.split('.')[0]
    return int(head) * 512 if head.isdigit() else None


def photorec_offset(name):
    head = name.split('.')[0]
    return int(head[1:]) * 512 if head.startswith('f') and head[1:].isdigit() else None


def recall(rows, found):
    """Per type: (planted, found, complete, exact); a file is exact when some output has its
    sha256, found when an output starts at its offset, complete when that output begins with it."""
    hashes = {sha_of(path) for path in found.values()}
    table = collections.defaultdict(lambda: [0, 0, 0, 0])
    for offset, length, sha, kind in rows:
        t = table[kind]
        t[0] += 1
        path = found.get(offset)
        if path:
            t[1] += 1
            t[2] += os.path.getsize(path) >= length and sha_of(path, length) == sha
        t[3] += sha in hashes
    return table


def listing_recall(rows, listing):
    """recall() from a listing: the planted bytes lie at their offset, so an entry that starts
    there is the file when its size is the file's, and holds it whole when not smaller."""
    sizes = {int(line.split('\t')[0]): int(line.split('\t')[1]) for line in listing.splitlines()}
    table = collections.defaultdict(lambda: [0, 0, 0, 0])
    for offset, length, _, kind in rows:
        t = table[kind]
        t[0] += 1
        size = sizes.get(offset)
        if size is not None:
            t[1] += 1
            t[2] += size >= length
            t[3] += size == length
    return table


def print_recall(title, tables, kinds):
    print(f'\n{title}')
    names = list(tables)
    print('%-10s %7s  ' % ('type', 'planted') + '  '.join('%-24s' % f'{n}: exact (found, complete)' for n in names))
    total = collections.Counter()
    for kind in kinds:
        cells = []
        for n in names:
            p, fd, c, e = tables[n][kind]
            total[(n, 'p')] += p
            total[(n, 'e')] += e
            cells.append('%-24s' % ('%.3f (%d, %d)' % (e / p if p else 0, fd, c)))
        print('%-10s %7d  ' % (kind, tables[names[0]][kind][0]) + '  '.join(cells))
    print('%-10s %7s  ' % ('overall', '') +
          '  '.join('%-24s' % ('%.3f' % (total[(n, 'e')] / max(1, total[(n, 'p')]))) for n in names))


def fresh(folder):
    def make():
        shutil.rmtree(folder, ignore_errors=True)
    return make


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--bench-dir', default=os.environ.get('BENCH_DIR', '/work/scratch-bench-carve'))
    parser.add_argument('--probe', default=os.path.join(REPO, 'build', 'native', 'tools', 'engine-probe', 'engine-probe'))
    parser.add_argument('--runs', type=int, default=5)
    args = parser.parse_args()

    bench = os.path.abspath(args.bench_dir)
    if os.path.commonpath([bench, REPO]) == REPO:
        sys.exit(f'{bench} is inside the repository; choose a scratch folder outside it')
    probe = os.path.abspath(args.probe)
    if not os.access(probe, os.X_OK):
        sys.exit(f'no engine-probe at {probe}: build it (see bench/README.md) or pass --probe')
    for tool in ('foremost', 'qemu-img'):
        if not shutil.which(tool):
            sys.exit(f'{tool} is missing: apt-get install foremost qemu-utils')
    os.makedirs(bench, exist_ok=True)
    volume = os.path.join(bench, 'vol.raw')
    if not os.path.exists(volume):
        make_volume(bench)
    vmdk = os.path.join(bench, 'vol.vmdk')
    if not os.path.exists(vmdk):
        subprocess.run(['qemu-img', 'convert', '-f', 'raw', '-O', 'vmdk', '-o', 'subformat=monolithicSparse', volume, vmdk],
                       check=True)
    shared = os.path.join(bench, 'shared.txt')
    subprocess.run([sys.executable, os.path.join(REPO, 'tools', 'resources', 'make_filesetting.py'),
                    os.path.join(REPO, 'bench', 'carve', 'shared.tsv'), shared], check=True)
    rows = planted(bench)
    shared_rows = [r for r in rows if r[3] in EXACT_TYPES + ('jpg-thumb', 'zip', 'docx')]
    log(f'{len(rows)} planted files, {len(shared_rows)} of the types foremost carves')

    out1, out2 = os.path.join(bench, 'out-ours'), os.path.join(bench, 'out-foremost')
    ours_cmd = [probe, 'carve', volume, '--start', '0', '--settings', shared, '--out', out1]
    foremost_cmd = ['foremost', '-q', '-t', FOREMOST_TYPES, '-i', volume, '-o', out2]
    log('timing engine-probe carve and foremost ...')
    ours = timed(ours_cmd, before=fresh(out1), runs=args.runs)
    theirs = timed(foremost_cmd, before=fresh(out2), runs=args.runs)
    print('carve 1 GiB, shared types: ours %.2f s, foremost %.2f s, ratio %.2f (target <= 1.0)' % (ours, theirs, ours / theirs))

    kinds = list(EXACT_TYPES) + ['jpg-thumb', 'zip', 'docx']
    print_recall('recall on the shared types (exact / planted; found and complete beside it); '
                 'jpg-thumb, zip and docx are the format\'s known limits',
                 {'ours': recall(shared_rows, outputs(out1, ours_offset)),
                  'foremost': recall(shared_rows, outputs(out2, foremost_offset))}, kinds)

    # Listed, not saved: the types without an end or a size field come out at their approximate
    # size (up to 100 MiB each), which would fill the disk with 1,300 files.
    listing = subprocess.run([probe, 'carve', volume, '--start', '0'], check=True, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True).stdout
    tables = {'ours (default table)': listing_recall(rows, listing)}
    if shutil.which('photorec'):
        recup = os.path.join(bench, 'out-photorec')
        shutil.rmtree(recup, ignore_errors=True)
        os.makedirs(recup)  # photorec writes into recup/recup.1 and makes no parent folder
        subprocess.run(['photorec', '/log', '/d', os.path.join(recup, 'recup'), '/cmd', volume, PHOTOREC_OPTIONS],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=bench)
        tables['photorec'] = recall(rows, outputs(recup, photorec_offset))
    print_recall('untimed, every planted type', tables, sorted({r[3] for r in rows}))

    through_vmdk = timed([probe, 'carve', vmdk, '--start', '0', '--settings', shared], runs=args.runs)
    raw_listing = timed([probe, 'carve', volume, '--start', '0', '--settings', shared, '--extent', 'FLAT'], runs=args.runs)
    print('\nthrough a monolithicSparse VMDK: %.2f s, raw %.2f s, ratio %.2f (the reader\'s cost)'
          % (through_vmdk, raw_listing, through_vmdk / raw_listing))


if __name__ == '__main__':
    main()
