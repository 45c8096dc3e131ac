#!/usr/bin/env python3
"""engine-probe tried as a new user would: the documented commands on every disk fixture.

disk-info must give qemu-img's total and block digest on each image, with only the options its
kind needs, and its sha256 on one (the sha256 of a whole disk of several GiB costs a minute
where the block digest costs seconds); volumes must give the volume starts mmls gave (and the
names the volume list shows), from the partition table and from the boot-sector scan; list and
save must give the exfat fixture's files, in both modes, and what sleuthkit and the source tree
gave for the HFS+ fixtures.

  probe-test.py ENGINE_PROBE FIXTURES_DIR WORK_DIR
"""
import concurrent.futures
import hashlib
import os
import shutil
import subprocess
import sys

PROBE, FIXTURES, WORK = sys.argv[1], sys.argv[2], sys.argv[3]
ARCHIVES = ['mbr', 'big13', 'gap', 'loop', 'gpt', 'scan', 'tail', 'patched', 'scanhostile']

failures = []
passes = 0


def check(ok, what):
    global passes
    if ok:
        passes += 1
    else:
        failures.append(what)
        print('FAIL: ' + what, flush=True)


def probe(*args, env=None):
    r = subprocess.run([PROBE] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
    return r.returncode, r.stdout, r.stderr


def unpack(archive, family='disk'):
    folder = os.path.join(WORK, archive)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    subprocess.run('xz -dc "%s" | tar -xSf - -C "%s"' % (os.path.join(FIXTURES, family, archive + '.tar.xz'), folder),
                   shell=True, check=True)
    with open(os.path.join(FIXTURES, family, archive + '.expected')) as f:
        rows = [line.rstrip('\n').split('\t') for line in f if line.strip()]
    return folder, rows


def image_options(path, fmt):
    """The options a user gives for an image of this kind."""
    if fmt == 'raw':
        return ['--extent', 'FLAT']
    if fmt == 'vpc':
        return ['--kind', 'vhd']
    if fmt == 'vdi':
        return ['--kind', 'vdi']
    with open(path, 'rb') as f:
        head = f.read(4)
    return [] if head == b'KDMV' else ['--descriptor']


def disk_info(path, options, env=None):
    code, out, err = probe('disk-info', path, *options, env=env)
    values = dict(line.split('\t', 1) for line in out.splitlines() if '\t' in line)
    return code, values, err


def check_disk_info(archive, folder, rows):
    jobs = []
    digests = {row[1]: row[2] for row in rows if row[0] == 'blocks'}
    expected = {}
    for row in rows:
        if row[0] == 'image':
            _, name, fmt, sectors, _, origin = row
            path = os.path.join(folder, name)
            expected[name] = (sectors, digests.get(name, '-'))
            jobs.append((name, path, image_options(path, fmt)) + expected[name] + (origin,))
        elif row[0] == 'extent':
            # extent DESCRIPTOR FIRST SECTORS TYPE FILE: the first file of a split set and a lone
            # -flat file, read by name instead of through the descriptor.
            _, desc, first, _, kind, name = row
            base = os.path.basename(name)
            if base.endswith('-s001.vmdk'):
                options = ['--split']
            elif base.endswith('-f001.vmdk'):
                options = ['--split', '--extent', 'FLAT']
            elif base.endswith('-flat.vmdk'):
                options = ['--extent', 'FLAT']
            else:
                continue
            jobs.append((name, os.path.join(folder, name), options) + expected[desc] + ('qemu',))

    def run(job):
        return job, disk_info(job[1], job[2] + ['--blocks'])

    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        for (name, path, options, sectors, blocks, origin), (code, values, err) in pool.map(run, jobs):
            what = '%s: disk-info %s %s --blocks' % (archive, name, ' '.join(options))
            if 'streamOptimized' in name:
                check(code == 1 and err.strip() != '', what + ': compressed image refused (exit 1, a message)')
            elif origin == 'qemu':
                check(code == 0 and values.get('total_sectors') == sectors and values.get('blocks') == blocks,
                      what + ': exit %d, %s' % (code, values))
            else:
                # Patched shapes no tool makes: refused (1), read in part (2), or read whole; what
                # is read must be the source's bytes.
                check(code in (0, 1, 2), what + ': exit %d' % code)
                if code == 0 and blocks != '-':
                    check(values.get('blocks') == blocks, what + ': read whole but the bytes differ')


def check_sha256(folder, rows, name):
    """disk-info without --blocks hashes the whole disk: qemu-img's sha256 of it, with the SHA
    instructions where the CPU has them and with the portable code."""
    row = next(r for r in rows if r[0] == 'image' and r[1] == name)
    path = os.path.join(folder, name)
    for label, env in (('', None), (' (portable SHA-256)', dict(os.environ, ENGINE_PROBE_PORTABLE_SHA='1'))):
        code, values, _ = disk_info(path, image_options(path, row[2]), env)
        check(code == 0 and values.get('total_sectors') == row[3] and values.get('sha256') == row[4],
              'disk-info %s%s: exit %d, %s' % (name, label, code, values))


def volumes(path, *options):
    code, out, err = probe('volumes', path, *options)
    lines = [line.split('\t') for line in out.splitlines()]
    return code, [(l[0], int(l[3]), int(l[2])) for l in lines], err


def mmls_starts(rows, leave_out=()):
    """Starts of mmls's numbered rows, without extended containers and the named left-outs."""
    return [int(r[2]) for r in rows if r[0] == 'mmls' and 'Extended' not in r[5] and r[5] not in leave_out]


def check_volumes(what, result, expected, mmls=None):
    code, found, err = result
    names_starts = [(n, s) for n, s, _ in found]
    check(code == 0 and names_starts == [(n, s) for n, s, *_ in expected],
          '%s: exit %d, found %s, expected %s' % (what, code, names_starts, expected))
    for (n, s, size), exp in zip(found, expected):
        if len(exp) > 2:
            check(size == exp[2], '%s: %s at %d is %d MB, expected %d' % (what, n, s, size, exp[2]))
    if mmls is not None:
        check([s for _, s, *_ in expected] == mmls, '%s: expected starts %s are not mmls\'s %s' % (what, expected, mmls))


MBR_VOLUMES = [('NTFS', 2048, 20), ('FAT32', 45056, 100), ('FAT16', 4196352, 16), ('FAT64', 8400896, 10),
               ('extX', 10487808, 32)]
GAP_VOLUMES = [('NTFS', 4096, 10), ('FAT32', 26624, 10), ('extX', 63488, 1)]
GPT_VOLUMES = [('NTFS', 34816, 19), ('FAT32', 75776, 64), ('FAT64', 206848, 10), ('p6linux', 227328, 32),
               ('FAT16', 292864, 100), ('FAT16', 497664, 16)]
SCAN_NAMES = ['FAT32', 'FAT16', 'FAT16', 'FAT64', 'NTFS', 'HFS+', 'FAT16']
NAMES = {'fat32': 'FAT32', 'fat16': 'FAT16', 'exfat': 'FAT64', 'ntfs': 'NTFS', 'hfsplus': 'HFS+'}


def scan_finds(rows, image):
    """What the scan lists for the `volume` rows of `image`: each volume, then its backup boot
    sector (FAT32 at +6, exFAT at +12, NTFS after its counted sectors) or, for HFS+, the volume
    its alternate header (1024 bytes before the end) would start."""
    volumes, backups = [], []
    for row in rows:
        if row[0] != 'volume' or row[1] != image:
            continue
        start, kind, sectors = int(row[2]), row[3], int(row[4])
        find = (NAMES[kind], start, sectors // 2048)
        volumes.append(find)
        backup = {'fat32': 6, 'exfat': 12, 'ntfs': sectors, 'hfsplus': sectors - 4}.get(kind)
        if backup is not None:
            backups.append((find[0], start + backup, find[2]))
    return volumes, sorted(volumes + backups, key=lambda v: v[1])


def check_hfs():
    """list and save with --fs HFS+ (any case) in both modes: the entries sleuthkit listed, a
    "/" inside a name written %2F, a damaged volume refused by Standard and read by Deep."""
    folder, rows = unpack('hfs', 'hfsplus')
    nohdr, _ = unpack('hfs-nohdr', 'hfsplus')
    image = os.path.join(folder, 'hfs.img')
    # The rows keep a name's stored "/": a part starts a new name only after a folder's path.
    folders = {r[6] for r in rows if r[0] == 'entry' and r[3] == 'd'}

    def printed(path, is_folder):
        out = []
        for part in path.split('/'):
            if out and '/'.join(out).replace('%2F', '/') not in folders:
                out[-1] += '%2F' + part
            else:
                out.append(part)
        return 'ROOT/' + '/'.join(out) + ('/' if is_folder else '')
    entries = sorted(printed(r[6], r[3] == 'd') for r in rows if r[0] == 'entry')
    # A volume whose header is gone starts as no disk does: it is read as a raw volume only when
    # the user says so.
    headerless = [os.path.join(nohdr, 'hfs-nohdr.img'), '--extent', 'FLAT']
    code, _, err = probe('list', headerless[0], '--start', '0', '--fs', 'HFS+', '--mode', 'deep')
    check(code == 1 and 'not a disk image' in err, 'list of hfs-nohdr without FLAT: exit %d, %r' % (code, err))
    for name, mode, path in (('HFS+', 'standard', [image]), ('hfs+', 'deep', [image]), ('HFS+', 'deep', headerless)):
        code, out, err = probe('list', *path, '--start', '0', '--fs', name, '--mode', mode)
        listed = sorted(line.split('\t')[0] for line in out.splitlines())
        check(code == 0 and listed == entries,
              'list --fs %s --mode %s %s: exit %d, %d of %d entries' % (name, mode, os.path.basename(path[0]), code,
                                                                        len(listed), len(entries)))
    code, _, err = probe('list', *headerless, '--start', '0', '--fs', 'HFS+')
    check(code == 2 and 'not HFS+' in err, 'list of hfs-nohdr in Standard mode: exit %d, %r' % (code, err))
    code, _, err = probe('list', image, '--start', '0', '--fs', 'HFS+', '--mode', 'advanced')
    check(code == 2 and 'standard deep' in err, 'list --fs HFS+ --mode advanced: exit %d, %r' % (code, err))
    out_dir = os.path.join(WORK, 'hfs-saved')
    shutil.rmtree(out_dir, ignore_errors=True)
    code, out, _ = probe('save', image, '--start', '0', '--fs', 'HFS+', '--out', out_dir,
                         '--path', 'ROOT/names/colon%2Fname.txt')
    saved = {r[2]: r[3] for r in rows if r[0] == 'saved'}
    written = os.path.join(out_dir, 'colon_name.txt')
    ok = code == 0 and out.startswith('ROOT/names/colon%2Fname.txt\tcolon_name.txt\t200\tok') and os.path.isfile(written)
    if ok:
        with open(written, 'rb') as f:
            ok = hashlib.sha256(f.read()).hexdigest() == saved['names/colon_name.txt']
    check(ok, 'save --path ROOT/names/colon%%2Fname.txt: exit %d, %r' % (code, out[:200]))
    disk = os.path.join(folder, 'hfs-disk.vmdk')
    for mode, has_old in (('standard', False), ('deep', True)):
        code, out, _ = probe('list', disk, '--start', '2048', '--fs', 'HFS+', '--mode', mode)
        check(code == 0 and (('ROOT/old.txt\t' in out) == has_old),
              'hfs-disk.vmdk list --mode %s: exit %d, old.txt %s' % (mode, code, 'ROOT/old.txt\t' in out))
def check_recycle_search_advanced():
    """The recycle-bin pass in list, --no-recycle-names against sleuthkit, search and --mode advanced."""
    folder = os.path.join(WORK, 'recycle')
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    subprocess.run('xz -dc "%s" | tar -xSf - -C "%s"' % (os.path.join(FIXTURES, 'recycle', 'ntfs.tar.xz'), folder),
                   shell=True, check=True)
    with open(os.path.join(FIXTURES, 'recycle', 'ntfs.expected')) as f:
        rows = [line.rstrip('\n').split('\t') for line in f if line.strip()]
    image = os.path.join(folder, 'ntfs.img')
    volume = [image, '--extent', 'FLAT', '--start', '0', '--fs', 'ntfs']

    code, out, _ = probe('list', *volume, '--no-recycle-names')
    stored = {line.split('\t')[0] for line in out.splitlines()}
    fls = {'ROOT/' + r[6] + ('/' if r[3] == 'd' else '') for r in rows if r[0] == 'entry'}
    check(code == 0 and fls <= stored, 'list --no-recycle-names misses %s' % sorted(fls - stored)[:5])
    code, out, _ = probe('list', *volume)
    shown = {line.split('\t')[0] for line in out.splitlines()}
    for r in rows:
        if r[0] != 'recycle':
            continue
        parent = 'ROOT/' + r[1].rsplit('/', 1)[0] + '/'
        name = parent + r[2] + ('/' if r[3] == '-' else '')
        check(code == 0 and name in shown, 'list shows %s' % name)

    code, out, err = probe('search', *volume, '--pattern', '^report')
    paths = [line.split('\t')[0] for line in out.splitlines()]
    check(code == 0 and paths == ['ROOT\\$RECYCLE.BIN\\S-1-5-21-1001\\report.txt',
                                  'ROOT\\$RECYCLE.BIN\\S-1-5-21-1002\\report.txt']
          and 'searched file 2' in err and 'Searching Finished' in err,
          'search ^report: exit %d, %r, %r' % (code, paths, err))
    code, out, err = probe('search', *volume, '--pattern', '[')
    check(code == 1 and out == '' and 'not allowed' in err, 'search [: exit %d, %r' % (code, err))
    code, _, _ = probe('search', *volume)
    check(code == 2, 'search without --pattern: exit %d' % code)
    code, _, _ = probe('search', os.path.join(WORK, 'no such image.vmdk'), '--start', '0', '--fs', 'ntfs',
                       '--pattern', 'x')
    check(code == 2, 'search of a missing image: exit %d' % code)

    code, out, err = probe('list', *volume, '--mode', 'advanced')
    check(code == 0 and 'MFT_ENTRY:0\t' in err and 'sectors per cluster: 8 4 2 16 32 64' in err
          and 'Number of MFT-ENTRY found = ' in err and 'ROOT/Documents/kept.txt\t' in out,
          'list --mode advanced: exit %d, %r' % (code, err))


def check_carve():
    """carve on the planted volume as its README shows it: the default table beside the probe."""
    folder, rows = unpack('raw-volume', 'raw')
    out = os.path.join(WORK, 'carved')
    shutil.rmtree(out, ignore_errors=True)
    code, listing, err = probe('carve', os.path.join(folder, 'vol.vmdk'), '--start', '0', '--out', out)
    check(code == 0 and 'read-errors\t0' in err and 'Pictures\t' in err, 'carve vol.vmdk: exit %d, %r' % (code, err))
    lines = {int(l.split('\t')[0]): l.split('\t') for l in listing.splitlines()}
    for kind, offset, length, sha, name, ftype in (r for r in rows if r[0] == 'planted'):
        line = lines.get(int(offset))
        check(line is not None and line[3] == '%s.%s' % (offset, line[2]) and line[4] == 'ok',
              'carve vol.vmdk: %s at %s: %r' % (name, offset, line))
        if line and ftype in ('png', 'bmp', 'wav', 'pdf'):
            saved = os.path.join(out, line[3])
            with open(saved, 'rb') as f:
                check(hashlib.sha256(f.read()).hexdigest() == sha, 'carve --out: %s differs from %s' % (saved, name))
    code, _, err = probe('carve', os.path.join(folder, 'vol.vmdk'), '--start', '0', '--settings', os.path.join(WORK, 'none.txt'))
    check(code == 1 and 'Cannot open the selected file' in err, 'carve with a missing settings file: exit %d' % code)
    # One record whose start signature is four zero bytes: every blank sector would be a file.
    blank = bytearray(177)
    blank[0:6] = 'nul'.encode('utf-16-le')
    blank[12], blank[33] = 3, 4
    blank[36:40] = b'\xff\xff\xff\xff'
    blank[53:61] = (10485760).to_bytes(8, 'little')
    with open(os.path.join(WORK, 'blank.txt'), 'wb') as f:
        f.write(bytes(blank))
    code, listing, err = probe('carve', os.path.join(folder, 'vol.vmdk'), '--start', '0', '--settings',
                               os.path.join(WORK, 'blank.txt'))
    check(code == 1 and listing == '' and '(record 0)' in err and 'matches blank space' in err,
          'carve with a blank-space start: exit %d, %r' % (code, err))
    code, _, _ = probe('carve', os.path.join(folder, 'vol.vmdk'))
    check(code == 64, 'carve without --start: exit %d' % code)


def trimmed(path):
    """A path as sleuthkit prints it: a FAT folder's short name is shown without its padding."""
    return '/'.join(part.rstrip(' ') for part in path.split('/'))


def check_fat_volume():
    """list and save on a FAT32 volume made by mkfs.fat and mtools, as a user in UTC would run
    them: every entry sleuthkit lists is listed, deleted or not, with its size, and saved with
    its bytes."""
    folder, rows = unpack('fat32-mkfs', 'fat')
    image = os.path.join(folder, 'fat32-mkfs.img')
    entries = {row[6]: row for row in rows if row[0] == 'entry'}
    utc = dict(os.environ, TZ='UTC')
    code, out, err = probe('list', image, '--start', '0', '--fs', 'fat32', env=utc)
    check(code == 0, 'fat32-mkfs list: exit %d, %r' % (code, err))
    listed = {}
    for line in out.splitlines():
        fields = line.split('\t')
        listed.setdefault(trimmed(fields[0][len('ROOT/'):].rstrip('/')), []).append(fields)
    for path, row in entries.items():
        found = listed.get(path, [])
        check(any(f[1] == row[2] and (row[3] == 'd' or f[2] == row[4]) for f in found),
              'fat32-mkfs list: %s (deleted %s, size %s) is %r' % (path, row[2], row[4], found))
    check(len(sum(listed.values(), [])) == len(entries),
          'fat32-mkfs list: %d lines for %d entries' % (len(sum(listed.values(), [])), len(entries)))
    saved = os.path.join(WORK, 'fat32-mkfs-saved')
    shutil.rmtree(saved, ignore_errors=True)
    code, out, err = probe('save', image, '--start', '0', '--fs', 'fat32', '--out', saved, env=utc)
    check(code == 0, 'fat32-mkfs save: exit %d, %r' % (code, err))
    digests = {}
    for line in out.splitlines():
        fields = line.split('\t')
        if len(fields) >= 4 and fields[0].startswith('ROOT/'):
            with open(os.path.join(saved, fields[1]), 'rb') as f:
                digests.setdefault(trimmed(fields[0][len('ROOT/'):]), []).append(hashlib.md5(f.read()).hexdigest())
    for path, row in entries.items():
        if row[3] == 'r':
            check(row[5] in digests.get(path, []), 'fat32-mkfs save: %s has %r, not %s' % (path, digests.get(path), row[5]))
    # Advanced: the copies of the FAT on stderr as the advanced-options page lists them (a
    # volume formatted as Windows does: FATs at sectors 32 and 1041), then the rebuild.
    folder, _ = unpack('fat32-msdos50', 'fat')
    msdos = os.path.join(folder, 'fat32-msdos50.img')
    code, out, err = probe('list', msdos, '--start', '0', '--fs', 'fat32', '--mode', 'advanced', '--formatted', env=utc)
    check(code == 0 and 'FAT32_ENTRY:0\t16384\n' in err and 'FAT32_ENTRY:1\t532992\n' in err,
          'fat32-msdos50 --mode advanced: exit %d, %r' % (code, err))
    check(out.startswith('ROOT/ORPHAN ENTRY/\t0\t'), 'fat32-msdos50 --mode advanced lists %r first' % out[:60])
    code, _, err = probe('list', image, '--start', '0', '--fs', 'fat16')
    check(code == 2 and 'Selected Drive is not in Fat16 Format' in err, 'fat32-mkfs as fat16: exit %d, %r' % (code, err))
    code, _, err = probe('list', image, '--start', '0', '--fs', 'fat32', '--mode', 'deep')
    check(code == 2 and 'standard advanced' in err, 'fat32-mkfs --mode deep: exit %d, %r' % (code, err))


def check_fat_overwritten():
    """save of a FAT16 volume where a deleted file's first cluster is a live file's now: that file
    is written empty and called overwritten, never filled from the next free clusters (another
    deleted file's), and the exit code says a file was not saved whole."""
    folder, rows = unpack('fat16-overwritten', 'fat')
    image = os.path.join(folder, 'fat16-overwritten.img')
    entries = {row[6]: row for row in rows if row[0] == 'entry'}
    saved = os.path.join(WORK, 'fat16-overwritten-saved')
    shutil.rmtree(saved, ignore_errors=True)
    code, out, err = probe('save', image, '--start', '0', '--fs', 'fat16', '--out', saved)
    lines = {trimmed(f[0]): f for f in (line.split('\t') for line in out.splitlines()) if len(f) == 4}
    check(code == 2, 'fat16-overwritten save: exit %d, %r' % (code, err))
    gone = lines.get('ROOT/_.TXT')
    check(gone is not None and gone[2:] == ['0', 'overwritten'] and os.path.getsize(os.path.join(saved, gone[1])) == 0,
          'fat16-overwritten save: _.TXT is %r' % (gone,))
    for path in ('DIR1/C.BIN', 'DIR1/_.BIN'):
        line = lines.get('ROOT/' + path)
        check(line is not None and line[3] == 'ok' and md5_of(os.path.join(saved, line[1])) == entries[path][5],
              'fat16-overwritten save: %s is %r' % (path, line))


def check_ntfs_size_past_its_data():
    """save of an NTFS file whose $DATA real size passes its allocation (a patch of one field of
    a volume mkntfs made): it is written as far as its allocation and called short by the rest,
    as FAT and exFAT call such a file, never ok."""
    import struct
    folder, rows = unpack('a', 'ntfs')
    image = os.path.join(folder, 'a.img')
    inode = next(int(r[1]) for r in rows if r[0] == 'entry' and r[6] == 'plain.bin')
    with open(image, 'r+b') as f:
        boot = f.read(512)
        cluster = struct.unpack_from('<H', boot, 0x0B)[0] * boot[0x0D]
        record = struct.unpack_from('<q', boot, 0x30)[0] * cluster + inode * 1024
        f.seek(record)
        raw = f.read(1024)
        at = struct.unpack_from('<H', raw, 0x14)[0]
        while struct.unpack_from('<I', raw, at)[0] != 0x80 or raw[at + 9] != 0:
            at += struct.unpack_from('<I', raw, at + 4)[0]
        allocated = struct.unpack_from('<q', raw, at + 0x28)[0]
        f.seek(record + at + 0x30)
        f.write(struct.pack('<q', allocated + 100000))
    saved = os.path.join(WORK, 'a-saved')
    shutil.rmtree(saved, ignore_errors=True)
    code, out, err = probe('save', image, '--start', '0', '--fs', 'ntfs', '--extent', 'FLAT', '--out', saved,
                           '--path', 'ROOT/plain.bin')
    line = out.splitlines()[0].split('\t') if out else []
    check(code == 2 and line[2:] == [str(allocated), 'short 100000'] and
          os.path.getsize(os.path.join(saved, line[1])) == allocated,
          'a.img with plain.bin past its allocation: exit %d, %r, %r' % (code, line, err))
    code, out, _ = probe('list', image, '--start', '0', '--fs', 'ntfs', '--extent', 'FLAT')
    check('ROOT/plain.bin\t0\t%d\t' % (allocated + 100000) in out, 'a.img list: plain.bin keeps its recorded size')


def check_ext():
    """list and save of an ext volume through its registry name, in any case; a hard-linked file under every name."""
    folder = os.path.join(WORK, 'ext')
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    subprocess.run('xz -dc "%s" | tar -xSf - -C "%s"' % (os.path.join(FIXTURES, 'ext', 'ext4.tar.xz'), folder),
                   shell=True, check=True)
    with open(os.path.join(FIXTURES, 'ext', 'ext4.expected')) as f:
        source = {r[4]: (int(r[2]), r[3]) for r in (line.rstrip('\n').split('\t') for line in f)
                  if r[0] == 'source' and r[1] == 'src'}
    image = os.path.join(folder, 'ext4.img')
    env = dict(os.environ, TZ='UTC')
    code, out, err = probe('list', image, '--start', '0', '--fs', 'EXTX', '--extent', 'FLAT', env=env)
    rows = [line.split('\t') for line in out.splitlines()]
    paths = {r[0]: r for r in rows}
    check(code == 0 and all('ROOT/' + p in paths and int(paths['ROOT/' + p][2]) == s for p, (s, _) in source.items()),
          'list --fs EXTX of ext4.img: exit %d, %d lines, %r' % (code, len(rows), err))
    check(paths.get('ROOT/readme.txt', [''] * 6)[5] == '05/06/1999  07:08 AM', 'ext4.img: readme.txt modification time')
    out_dir = os.path.join(WORK, 'ext-saved')
    shutil.rmtree(out_dir, ignore_errors=True)
    code, out, err = probe('save', image, '--start', '0', '--fs', 'extx', '--extent', 'FLAT', '--out', out_dir,
                           '--path', 'ROOT/d1/')
    saved = {}
    for name in os.listdir(out_dir) if os.path.isdir(out_dir) else []:
        with open(os.path.join(out_dir, name), 'rb') as f:
            saved[name] = hashlib.md5(f.read()).hexdigest()
    check(code == 0 and saved == {p[3:]: m for p, (_, m) in source.items() if p.startswith('d1/')},
          'save --path ROOT/d1/ of ext4.img: exit %d, %r, %r' % (code, sorted(saved), err))
    for mode in ('advanced', 'deep'):
        code, _, err = probe('list', image, '--start', '0', '--fs', 'extX', '--extent', 'FLAT', '--mode', mode)
        check(code == 2 and 'one of standard' in err, 'list --fs extX --mode %s: exit %d, %r' % (mode, code, err))
    code, _, err = probe('list', os.path.join(FIXTURES, 'ext', 'ext4.expected'), '--start', '0', '--fs', 'extX',
                         '--extent', 'FLAT')
    check(code == 2 and 'Selected Drive is not in ext Format' in err, 'list of a volume that is not ext: exit %d, %r'
          % (code, err))

    # One file under three names: list, save and search give every name, each with the file's bytes.
    folder, rows = unpack('data', 'ext')
    source = {r[4]: (int(r[2]), r[3]) for r in rows if r[0] == 'source' and r[1] == 'hsrc'}
    volume = (os.path.join(folder, 'ext4-hardlink.img'), '--start', '0', '--fs', 'extX', '--extent', 'FLAT')
    code, out, err = probe('list', *volume)
    listed = {r[0]: int(r[2]) for r in (line.split('\t') for line in out.splitlines()) if not r[0].endswith('/')}
    check(code == 0 and listed == {'ROOT/' + p: s for p, (s, _) in source.items()},
          'list of ext4-hardlink.img: exit %d, %r, %r' % (code, sorted(listed), err))
    out_dir = os.path.join(WORK, 'ext-hardlink-saved')
    shutil.rmtree(out_dir, ignore_errors=True)
    code, _, err = probe('save', *volume, '--out', out_dir)
    saved = {os.path.relpath(os.path.join(d, n), out_dir): md5_of(os.path.join(d, n))
             for d, _, names in os.walk(out_dir) for n in names}
    check(code == 0 and saved == {p: m for p, (_, m) in source.items()},
          'save of ext4-hardlink.img: exit %d, %r, %r' % (code, sorted(saved), err))
    code, out, err = probe('search', *volume, '--pattern', 'hardlink')
    check(code == 0 and sorted(line.split('\t')[0] for line in out.splitlines())
          == ['ROOT\\b_hardlink.txt', 'ROOT\\sub\\c_hardlink.txt'],
          'search hardlink on ext4-hardlink.img: exit %d, %r, %r' % (code, out, err))


def md5_of(path):
    with open(path, 'rb') as f:
        return hashlib.md5(f.read()).hexdigest()


def check_exfat():
    """list and save of the exfat fixture in both modes, as its README describes them."""
    folder, rows = unpack('exfat', 'exfat')
    image = os.path.join(folder, 'exfat.img')
    source = {r[3]: (int(r[1]), r[2]) for r in rows if r[0] == 'source'}
    utc = dict(os.environ, TZ='UTC')
    base = [image, '--start', '0', '--extent', 'FLAT']
    code, out, err = probe('list', *base, '--fs', 'exfat', env=utc)
    check(code == 0, 'exfat list: exit %d, %r' % (code, err))
    listed = {}
    for line in out.splitlines():
        path, deleted, size = line.split('\t')[:3]
        listed[path] = (deleted, int(size), line)
    for path, (size, _) in source.items():
        check(listed.get('ROOT/' + path, (None, -1))[:2] == ('0', size), 'exfat list: %s %r' % (path, listed.get('ROOT/' + path)))
    for path in ('GONE.BIN', 'fragdel.bin', 'olddir/', 'olddir/inside.bin'):
        check(listed.get('ROOT/' + path, ('0',))[0] == '1', 'exfat list: %s is not listed deleted' % path)
    readme = listed.get('ROOT/readme.txt', (0, 0, ''))[2]
    check('05/06/1999  07:08 AM\t-A' in readme, 'exfat list: readme.txt %r' % readme)

    out_dir = os.path.join(WORK, 'exfat-saved')
    shutil.rmtree(out_dir, ignore_errors=True)
    code, out, err = probe('save', *base, '--fs', 'fat64', '--out', out_dir, env=utc)
    check(code == 0, 'exfat save: exit %d, %r' % (code, err))
    for path, (size, md5) in source.items():
        saved = os.path.join(out_dir, path)
        check(os.path.isfile(saved) and md5_of(saved) == md5, 'exfat save: %s' % path)
    readme_time = os.stat(os.path.join(out_dir, 'readme.txt')).st_mtime if os.path.exists(os.path.join(out_dir, 'readme.txt')) else 0
    check(readme_time == 925974488, 'exfat save: readme.txt modified at %r' % readme_time)

    code, out, err = probe('list', *base, '--fs', 'exfat', '--mode', 'advanced', '--max', '2', env=utc)
    check(code == 0 and 'FAT64_ENTRY:0\t1048576\n' in err and 'HEAP_OFFSET_ENTRY:0\t2097152\n' in err,
          'exfat list --mode advanced: exit %d, %r' % (code, err))
    check('ROOT/readme.txt\t0\t8\t' in out, 'exfat list --mode advanced: no readme.txt')
    code, _, err = probe('list', *base, '--fs', 'exfat', '--mode', 'deep')
    check(code == 2 and 'standard advanced,' in err, 'exfat --mode deep: exit %d, %r' % (code, err))

    folder, _ = unpack('exfat-noboot', 'exfat')
    noboot = [os.path.join(folder, 'exfat-noboot.img'), '--start', '0', '--extent', 'FLAT', '--fs', 'exfat']
    code, _, err = probe('list', *noboot)
    check(code == 2 and 'not' in err and 'exfat' in err.lower(), 'exfat-noboot list: exit %d, %r' % (code, err))
    # Without the boot sector the heap is the backup boot sector's, listed last.
    code, out, err = probe('list', *noboot, '--mode', 'advanced', '--heap', '2', '--spc', '3', env=utc)
    check(code == 0 and 'HEAP_OFFSET_ENTRY:2\t2097152\n' in err and 'ROOT/readme.txt\t0\t8\t' in out,
          'exfat-noboot list --mode advanced: exit %d, %r' % (code, err))


def check_advanced_rebuilds():
    """--mode advanced on volumes that lost their boot sector, boot region or FAT, each as its
    formatter made it: the rebuild lists what sleuthkit listed on the intact volume, or, where
    there is nothing to list, says so and exits 2."""
    utc = dict(os.environ, TZ='UTC')
    for archive, fs, options in (('adv-fat32-zeroboot', 'fat32', []), ('adv-fat32-mformat', 'fat32', []),
                                 ('adv-fat32-mkdosfs', 'fat32', ['--spc', '1']),
                                 ('adv-exfat-nobackup', 'exfat', []), ('adv-exfat-nofat', 'exfat', [])):
        folder, rows = unpack(archive, 'advanced')
        volume = [os.path.join(folder, archive + '.vmdk'), '--start', '2048', '--fs', fs, '--mode', 'advanced']
        code, out, err = probe('list', *volume, *options, env=utc)
        check(code == 0, '%s list --mode advanced: exit %d, %r' % (archive, code, err))
        listed = {line.split('\t')[0] for line in out.splitlines()}
        for r in rows:
            if r[0] == 'entry' and r[2] == '0' and not r[4].startswith('$'):
                path = 'ROOT/' + r[4] + ('/' if r[3] == 'd' else '')
                check(path in listed, '%s list --mode advanced: no %s' % (archive, path))
        if archive == 'adv-exfat-nofat':
            # No FAT is left: the files are read from their first clusters on.
            out_dir = os.path.join(WORK, archive + '-saved')
            shutil.rmtree(out_dir, ignore_errors=True)
            code, out, err = probe('save', *volume, '--out', out_dir, '--path', 'ROOT/Docs/', env=utc)
            check(code == 0, '%s save --mode advanced: exit %d, %r' % (archive, code, err))
            report = os.path.join(out_dir, 'report.txt')
            check(os.path.isfile(report) and open(report, 'rb').read() == b'report body\n',
                  '%s save --mode advanced: Docs/report.txt' % archive)
    folder, _ = unpack('adv-exfat-empty', 'advanced')
    code, out, err = probe('list', os.path.join(folder, 'adv-exfat-empty.vmdk'), '--start', '2048', '--fs', 'exfat',
                           '--mode', 'advanced')
    check(code == 2 and out == '' and 'No files or folders could be rebuilt with the chosen options.' in err,
          'adv-exfat-empty list --mode advanced: exit %d, %r' % (code, err))


def check_kinds():
    """Without --kind the file's signature decides; a file that is no disk image is not opened;
    claims of 2^63 bytes cost what the image's table maps."""
    folder, rows = unpack('kinds')
    images = [r for r in rows if r[0] == 'image']
    digests = {r[1]: r[2] for r in rows if r[0] == 'blocks'}
    claims = {r[1]: int(r[2]) for r in rows if r[0] == 'claim'}
    for _, name, fmt, sectors, _, _ in images:
        path = os.path.join(folder, name)
        options = ['--extent', 'FLAT'] if fmt == 'raw' else []
        code, values, err = disk_info(path, options + ['--blocks'])
        pieces = dict(line.split('\t', 1) for line in err.splitlines() if line.startswith('pieces_read\t'))
        check(code == 0 and values.get('total_sectors') == sectors and values.get('blocks') == digests[name],
              'kinds %s disk-info without --kind: exit %d, %r, %r' % (name, code, values, err))
        # The disk's 8 MiB hold data in at most its 8 pieces, whatever the header claims.
        check(int(pieces.get('pieces_read', '-1')) in range(1, 9),
              'kinds %s disk-info read %r pieces' % (name, pieces.get('pieces_read')))
        if name in claims:
            check(claims[name] == 1 << 63, 'kinds %s claims %d' % (name, claims[name]))
        code, found, err = volumes(path, *options)
        check(code == 0 and found == [('FAT16', 2048, 6)], 'kinds %s volumes: exit %d, %r, %r' % (name, code, found, err))
    # A kind given that the file is not: read as what it is, and said.
    code, found, err = volumes(os.path.join(folder, 'kinds.vdi'), '--kind', 'vhd')
    check(code == 0 and found == [('FAT16', 2048, 6)] and
          'The file is a VDI image, not a VHD image as chosen: it is read as a VDI image.' in err,
          'kinds.vdi as --kind vhd: exit %d, %r, %r' % (code, found, err))
    # The raw disk is a raw disk also without FLAT; the VDI's claim is said.
    code, values, err = disk_info(os.path.join(folder, 'kinds.raw'), ['--blocks'])
    check(code == 0 and values.get('blocks') == digests['kinds.raw'], 'kinds.raw without FLAT: exit %d, %r' % (code, err))
    code, _, err = disk_info(os.path.join(folder, 'claim-2e63.vdi'), ['--blocks'])
    check("block table can map" in err, 'claim-2e63.vdi says nothing of its claim: %r' % err)
    for name in (r[1] for r in rows if r[0] == 'notimage'):
        for command in (['disk-info'], ['volumes'], ['list', '--start', '0', '--fs', 'ntfs']):
            code, out, err = probe(command[0], os.path.join(folder, name), *command[1:])
            check(code == 1 and out == '' and 'not a disk image' in err,
                  'kinds %s %s: exit %d, %r, %r' % (name, command[0], code, out, err))


def main():
    os.makedirs(WORK, exist_ok=True)
    check_exfat()
    check_fat_overwritten()
    check_ntfs_size_past_its_data()
    check_advanced_rebuilds()
    check_recycle_search_advanced()
    unpacked = {a: unpack(a) for a in ARCHIVES}
    for archive, (folder, rows) in unpacked.items():
        check_disk_info(archive, folder, rows)
    check_sha256(*unpacked['patched'], 'small.vmdk')

    folder, rows = unpacked['mbr']
    mmls = mmls_starts(rows)
    check_volumes('mbr.raw volumes', volumes(os.path.join(folder, 'mbr.raw'), '--extent', 'FLAT'), MBR_VOLUMES, mmls)
    check_volumes('mbr.raw volumes --gpt (no GPT)',
                  volumes(os.path.join(folder, 'mbr.raw'), '--extent', 'FLAT', '--gpt'), MBR_VOLUMES)
    for row in rows:
        if row[0] == 'image' and row[5] == 'qemu' and 'streamOptimized' not in row[1] and row[2] != 'raw':
            path = os.path.join(folder, row[1])
            check_volumes('%s volumes' % row[1], volumes(path, *image_options(path, row[2])), MBR_VOLUMES)

    folder, rows = unpacked['gap']
    check_volumes('gap.raw volumes', volumes(os.path.join(folder, 'gap.raw'), '--extent', 'FLAT'), GAP_VOLUMES,
                  mmls_starts(rows))
    folder, rows = unpacked['loop']
    check_volumes('loop.raw volumes', volumes(os.path.join(folder, 'loop.raw'), '--extent', 'FLAT'), GAP_VOLUMES)

    folder, rows = unpacked['gpt']
    gpt = os.path.join(folder, 'gpt.raw')
    check_volumes('gpt.raw volumes --gpt', volumes(gpt, '--extent', 'FLAT', '--gpt'), GPT_VOLUMES,
                  mmls_starts(rows, ('Microsoft reserved partition',)))
    check_volumes('gpt.raw volumes', volumes(gpt, '--extent', 'FLAT'), [('Unknown', 1)])

    folder, rows = unpacked['scan']
    scan = os.path.join(folder, 'scan.raw')
    skipped, everything = scan_finds(rows, 'scan.raw')
    check([v[0] for v in skipped] == SCAN_NAMES, 'scan.expected: volumes %s' % skipped)
    check_volumes('scan.raw volumes --scan --skip', volumes(scan, '--extent', 'FLAT', '--scan', '--skip'), skipped,
                  mmls_starts(rows))
    check_volumes('scan.raw volumes --scan', volumes(scan, '--extent', 'FLAT', '--scan'), everything)
    check_volumes('scan.raw volumes --scan --skip --range', volumes(scan, '--extent', 'FLAT', '--scan', '--skip',
                                                                    '--range', '165888', '391168'),
                  skipped[2:5])

    folder, _ = unpacked['tail']
    for name, options in (('tail.raw', ['--extent', 'FLAT']), ('tail.vdi', ['--kind', 'vdi']),
                          ('tail.vhd', ['--kind', 'vhd'])):
        check_volumes('%s volumes --scan' % name, volumes(os.path.join(folder, name), '--scan', *options),
                      [('FAT16', 129024, 16)])

    folder, _ = unpacked['scanhostile']
    flat = ['--extent', 'FLAT', '--scan']
    check_volumes('exfat-small.raw volumes --scan', volumes(os.path.join(folder, 'exfat-small.raw'), *flat), [])
    check_volumes('ntfs-huge.raw volumes --scan --skip',
                  volumes(os.path.join(folder, 'ntfs-huge.raw'), *flat, '--skip'), [('NTFS', 2048, 536870912)])
    # The NTFS's backup boot sector still lies after its original 40959 sectors.
    check_volumes('ntfs-huge.raw volumes --scan', volumes(os.path.join(folder, 'ntfs-huge.raw'), *flat),
                  [('NTFS', 2048), ('NTFS', 43007), ('FAT64', 43008, 10), ('FAT64', 43020, 10)])
    check_volumes('hfs-sector1.raw volumes --scan', volumes(os.path.join(folder, 'hfs-sector1.raw'), *flat), [])

    code, _, err = probe('disk-info', os.path.join(WORK, 'no such image.vmdk'))
    check(code == 1 and 'cannot open' in err, 'a missing image: exit %d, %r' % (code, err))
    code, _, err = probe('volumes', os.path.join(WORK, 'no such image.vhd'), '--kind', 'vhd')
    check(code == 1 and 'invalid handle ...' in err, 'a missing VHD: exit %d, %r' % (code, err))
    code, _, _ = probe('volumes')
    check(code == 64, 'volumes without an image: exit %d' % code)
    code, _, _ = probe('no-such-command')
    check(code == 64, 'an unknown command: exit %d' % code)
    # list and save answer as the other commands do: 1 when the image does not open, 64 for
    # a file system no parser reads or a mode no file system has.
    missing = os.path.join(WORK, 'no such image.vmdk')
    for command in (['list'], ['save', '--out', os.path.join(WORK, 'saved')]):
        code, _, err = probe(*command, missing, '--start', '0', '--fs', 'ntfs')
        check(code == 1 and err.strip() != '', '%s of a missing image: exit %d, %r' % (command[0], code, err))
        code, _, err = probe(*command, missing, '--start', '0', '--fs', 'FAT12')
        check(code == 64 and 'no parser' in err, '%s of a FAT12 volume: exit %d, %r' % (command[0], code, err))
        code, _, err = probe(*command, missing, '--start', '0', '--fs', 'ntfs', '--mode', 'quick')
        check(code == 64 and 'standard advanced deep' in err, '%s --mode quick: exit %d, %r' % (command[0], code, err))

    check_kinds()
    check_carve()
    check_fat_volume()
    check_ext()
    check_hfs()

    print('%d passed, %d failed' % (passes, len(failures)))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
