"""Writes the seed corpus of the disk-image fuzz target (tests/fuzz/corpus/image),
a few KB each. The FAT12 ones are laid out byte by byte here, since mkfs.fat makes
nothing under 64 KB, and checked with fsck.fat and mtools when they are installed;
the FAT16 and FAT32 ones are made by mkfs.fat and mtools (needed then) and kept in
the target's sparse form: "FATSPARS", the image's size, then each run of sectors
that is not all zeros (big-endian offset and length, the bytes). Run it again after
changing it and commit what it writes:

    python3 tests/fuzz/MakeImageSeeds.py [DIR]

The seeds: a bare FAT12 volume holding a fragmented /ZOL/ZOL.EXE among a label, a
long name and a deleted entry; one with 1024-byte sectors and two sectors a cluster;
one holding ZOL.EXE twice; a disk with an MBR, a primary and a logical partition; a
FAT16 and a FAT32 volume holding /ZOL/ZOL.EXE; the fragmented FAT12 volume in a
qcow2, a dynamic and a fixed VHD and a VDI made by qemu-img.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def boot_sector(sector, clusters_sectors, total, root_entries, fat_sectors, label, hidden=0):
    """A FAT12 boot sector: one reserved sector, one FAT."""
    s = bytearray(sector)
    s[0:3] = b"\xeb\x3c\x90"
    s[3:11] = b"SEEDFAT "
    struct.pack_into("<HBHBHHBHHHI", s, 11, sector, clusters_sectors, 1, 1, root_entries,
                     total, 0xF8, fat_sectors, 1, 1, hidden)
    struct.pack_into("<BBBI11s8s", s, 36, 0x80, 0, 0x29, 0x5EED0001, label, b"FAT12   ")
    s[510:512] = b"\x55\xaa"
    return s


def fat12(entries, sectors, sector):
    """The FAT's bytes from a list of entry values (clusters 0, 1, 2, ...)."""
    out = bytearray(sectors * sector)
    for n, v in enumerate(entries):
        at = n * 3 // 2
        pair = out[at] | out[at + 1] << 8
        pair = (pair & 0x000F) | v << 4 if n % 2 else (pair & 0xF000) | v
        out[at], out[at + 1] = pair & 0xFF, pair >> 8
    return out


def entry(name, attr, cluster, size):
    return struct.pack("<11sBBBHHHHHHHI", name, attr, 0, 0, 0, 0, 0, 0, 0, 0, cluster, size)


def checksum(short_name):
    total = 0
    for c in short_name:
        total = (((total & 1) << 7) + (total >> 1) + c) & 0xFF
    return total


def long_name_entry(text, short_name):
    """The one long-name entry for up to 12 characters, before short_name's entry."""
    chars = (text.encode("utf-16-le") + b"\0\0").ljust(26, b"\xff")
    return (bytes([0x41]) + chars[0:10] + bytes([0x0F, 0, checksum(short_name)]) + chars[10:22] + b"\0\0"
            + chars[22:26])


def volume(sector, cluster_sectors, clusters, root, files, chains, label=b"NO NAME    "):
    """A volume: root is the list of root entries; files maps cluster -> bytes;
    chains is the FAT (a dict cluster -> next, 0xFFF for the end)."""
    cluster = sector * cluster_sectors
    root_sectors = max(1, len(root) * 32 // sector)
    root_entries = root_sectors * sector // 32
    fat_sectors = 1
    total = 1 + fat_sectors + root_sectors + clusters * cluster_sectors
    fat = [0xFF8, 0xFFF] + [0] * clusters
    for c, n in chains.items():
        fat[c] = n
    out = boot_sector(sector, cluster_sectors, total, root_entries, fat_sectors, label)
    out += fat12(fat, fat_sectors, sector)
    out += b"".join(root).ljust(root_sectors * sector, b"\0")
    data = bytearray(clusters * cluster)
    for c, content in files.items():
        data[(c - 2) * cluster:(c - 2) * cluster + len(content)] = content
    return bytes(out + data)


def filler(size, seed):
    out = bytearray(size)
    x = seed
    for i in range(size):
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        out[i] = x & 0xFF
    return bytes(out)


def directory(cluster, parent, entries, size):
    return (entry(b".          ", 0x10, cluster, 0) + entry(b"..         ", 0x10, parent, 0)
            + b"".join(entries)).ljust(size, b"\0")


def fragmented():
    """Clusters 2: /ZOL, 3, 5, 6: /ZOL/ZOL.EXE, 4: /README.TXT."""
    exe = filler(1300, 7)
    root = [entry(b"SEED VOLUME", 0x08, 0, 0),
            long_name_entry("zol", b"ZOL        "),
            entry(b"ZOL        ", 0x10, 2, 0),
            b"\xe5" + entry(b"OLD     EXE", 0x20, 0, 0)[1:],
            entry(b"README  TXT", 0x20, 4, 5)]
    files = {2: directory(2, 0, [entry(b"ZOL     EXE", 0x20, 3, len(exe))], 512),
             3: exe[0:512], 4: b"seed\n", 5: exe[512:1024], 6: exe[1024:]}
    return volume(512, 1, 10, root, files, {2: 0xFFF, 3: 5, 4: 0xFFF, 5: 6, 6: 0xFFF},
                  b"SEED VOLUME")


def big_sectors():
    """1024-byte sectors, two to a cluster; /ZOL/ZOL.EXE across two clusters."""
    exe = filler(3000, 9)
    root = [entry(b"ZOL        ", 0x10, 2, 0)]
    files = {2: directory(2, 0, [entry(b"ZOL     EXE", 0x20, 3, len(exe))], 2048),
             3: exe[:2048], 4: exe[2048:]}
    return volume(1024, 2, 4, root, files, {2: 0xFFF, 3: 4, 4: 0xFFF})


def twice():
    """/ZOL.EXE and /A/ZOL.EXE."""
    root = [entry(b"ZOL     EXE", 0x20, 2, 600), entry(b"A          ", 0x10, 4, 0)]
    files = {2: filler(600, 3), 4: directory(4, 0, [entry(b"ZOL     EXE", 0x20, 5, 10)], 512),
             5: b"0123456789"}
    return volume(512, 1, 5, root, files, {2: 3, 3: 0xFFF, 4: 0xFFF, 5: 0xFFF})


def partitioned():
    """An MBR with partition 1 (FAT12, at sector 1) and an extended partition holding
    partition 5 (FAT12)."""
    first = volume(512, 1, 4, [entry(b"ZOL     EXE", 0x20, 2, 100)], {2: filler(100, 1)},
                   {2: 0xFFF})
    logical = volume(512, 1, 4, [entry(b"ZOL        ", 0x10, 2, 0)],
                     {2: directory(2, 0, [entry(b"ZOL     EXE", 0x20, 3, 700)], 512),
                      3: filler(512, 2), 4: filler(188, 3)}, {2: 0xFFF, 3: 4, 4: 0xFFF})
    sectors = len(first) // 512
    ext_start = 1 + sectors

    def table(entries):
        s = bytearray(512)
        for i, (kind, start, count) in enumerate(entries):
            struct.pack_into("<B3sB3sII", s, 446 + 16 * i, 0, b"\0\0\0", kind, b"\0\0\0",
                             start, count)
        s[510:512] = b"\x55\xaa"
        return s
    mbr = table([(0x01, 1, sectors), (0x05, ext_start, 1 + len(logical) // 512)])
    ebr = table([(0x01, 1, len(logical) // 512)])
    return bytes(mbr + first + ebr + logical)


def tool(name):
    found = shutil.which(name) or shutil.which(name, path="/usr/sbin:/sbin")
    if not found:
        sys.exit("MakeImageSeeds: needs %s (dosfstools, mtools)" % name)
    return found


def made_by_mkfs(fat_args, kilobytes):
    """A volume from mkfs.fat holding /ZOL/ZOL.EXE, in the sparse form."""
    with tempfile.TemporaryDirectory() as tmp:
        image, exe = os.path.join(tmp, "img"), os.path.join(tmp, "ZOL.EXE")
        with open(exe, "wb") as f:
            f.write(filler(1500, 5))
        env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
        quiet = dict(check=True, stdout=subprocess.DEVNULL, env=env)
        subprocess.run([tool("mkfs.fat"), "-C", "--invariant"] + fat_args + [image, str(kilobytes)],
                       **quiet)
        subprocess.run([tool("mmd"), "-i", image, "::/ZOL"], **quiet)
        subprocess.run([tool("mcopy"), "-i", image, exe, "::/ZOL/ZOL.EXE"], **quiet)
        with open(image, "rb") as f:
            data = f.read()
    return sparse(data)


def sparse(data):
    """An image in the target's sparse form: its runs of sectors that hold anything."""
    out = bytearray(b"FATSPARS" + struct.pack(">I", len(data)))
    at = 0
    while at < len(data):
        if not any(data[at:at + 512]):
            at += 512
            continue
        end = at
        while end < len(data) and end - at < 65024 and any(data[end:end + 512]):
            end += 512
        out += struct.pack(">IH", at, end - at) + data[at:end]
        at = end
    return bytes(out)


def fat16():
    return made_by_mkfs(["-F", "16", "-s", "1"], 4096)


def fat32():
    return made_by_mkfs(["-F", "32", "-s", "1"], 34000)


def container(fmt, options=()):
    """The fragmented FAT12 volume in a container qemu-img makes, in the sparse form."""
    with tempfile.TemporaryDirectory() as tmp:
        raw, out = os.path.join(tmp, "raw"), os.path.join(tmp, "out")
        with open(raw, "wb") as f:
            f.write(fragmented())
        qemu = shutil.which("qemu-img")
        if not qemu:
            sys.exit("MakeImageSeeds: needs qemu-img (qemu-utils)")
        subprocess.run([qemu, "convert", "-f", "raw", "-O", fmt] + list(options) + [raw, out],
                       check=True)
        with open(out, "rb") as f:
            return sparse(f.read())


# name: (maker, the files mtools must read: (image offset, path)...; none: sparse)
SEEDS = {
    "fat12-fragmented": (fragmented, [(0, "::/ZOL/ZOL.EXE"), (0, "::/README.TXT")]),
    "fat12-1024-byte-sectors": (big_sectors, [(0, "::/ZOL/ZOL.EXE")]),
    "fat12-twice": (twice, [(0, "::/ZOL.EXE"), (0, "::/A/ZOL.EXE")]),
    "mbr-primary-and-logical": (partitioned, [(512, "::/ZOL.EXE"), (4608, "::/ZOL/ZOL.EXE")]),
    "fat16-sparse": (fat16, []),
    "fat32-sparse": (fat32, []),
    "qcow2-sparse": (lambda: container("qcow2"), []),
    "vhd-dynamic-sparse": (lambda: container("vpc"), []),
    "vhd-fixed-sparse": (lambda: container("vpc", ["-o", "subformat=fixed"]), []),
    "vdi-sparse": (lambda: container("vdi"), []),
}


def check(path, reads):
    """fsck.fat (for a bare volume) and mtools must take the image as it is."""
    fsck = shutil.which("fsck.fat") or "/usr/sbin/fsck.fat"
    if not reads:
        return
    if os.path.exists(fsck) and reads[0][0] == 0:
        subprocess.run([fsck, "-n", path], check=True, stdout=subprocess.DEVNULL)
    if shutil.which("mtype"):
        env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
        for offset, name in reads:
            subprocess.run(["mtype", "-i", "%s@@%d" % (path, offset), name], check=True, env=env,
                           stdout=subprocess.DEVNULL)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "corpus", "image")
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for name, (make, reads) in SEEDS.items():
            image = make()
            probe = os.path.join(tmp, name)
            with open(probe, "wb") as f:
                f.write(image)
            check(probe, reads)
            with open(os.path.join(out, name), "wb") as f:
                f.write(image)
            print("%s: %d bytes" % (name, len(image)))


if __name__ == "__main__":
    main()
