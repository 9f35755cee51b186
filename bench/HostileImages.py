"""Disk images made to cost: zolcfg must read or refuse each within 0.5 s and 64 MiB.

Each image is a sparse FAT32 volume written here field by field (a few sectors and
the FAT entries the shape needs; the rest are holes), holding a 70 KB ZOL.EXE:

- a root directory whose chain runs through 16,777,216 clusters (64 MiB of FAT);
- a loop in ZOL.EXE's chain two clusters past its size, on a 129 GiB volume;
- a directory of 65,537 entries (all deleted ones), which is damage;
- the largest FAT32 volume, 268,435,445 clusters, whose whole FAT (1 GiB) a write
  reads once to see that no other chain links into ZOL.EXE's block: once with the
  FAT a hole (a sparse image: holes are skipped), once with every entry in use.

Each is run with `--get MarkCol` and `--set MarkCol=N` (N changing from run to run, so
that each writes) as whole processes; the table
gives the median wall time of the rounds and the largest peak RSS (wait4).
"""
import os
import statistics
import struct
import subprocess
import time

SECTOR = 512
GOAL_MS, GOAL_MIB = 500, 64


class Fat32:
    def __init__(self, path, clusters, cluster_sectors):
        self.path, self.clusters, self.spc = path, clusters, cluster_sectors
        self.reserved, self.fats = 32, 2
        self.fat_sectors = ((clusters + 2) * 4 + SECTOR - 1) // SECTOR
        self.data = self.reserved + self.fats * self.fat_sectors
        total = self.data + clusters * cluster_sectors
        with open(path, "wb") as f:
            f.truncate(total * SECTOR)
        boot = bytearray(SECTOR)
        boot[0:3] = b"\xEB\x58\x90"
        boot[3:11] = b"ZOLBENCH"
        struct.pack_into("<HBHBHHBHHHII", boot, 11, SECTOR, cluster_sectors, self.reserved,
                         self.fats, 0, 0, 0xF8, 0, 63, 255, 0, total)
        struct.pack_into("<IHHIHH", boot, 36, self.fat_sectors, 0, 0, 2, 1, 6)
        boot[64], boot[66] = 0x80, 0x29
        boot[71:82] = b"HOSTILE    "
        boot[82:90] = b"FAT32   "
        boot[510:512] = b"\x55\xAA"
        self.write(0, bytes(boot))
        self.link(0, [0x0FFFFFF8, 0x0FFFFFFF])  # the media entry and the reserved one

    def write(self, offset, data):
        with open(self.path, "r+b") as f:
            f.seek(offset)
            f.write(data)

    def link(self, first, values):
        """FAT entries first, first + 1, ... set to values, in both FATs."""
        data = struct.pack("<%dI" % len(values), *values)
        for copy in range(self.fats):
            self.write((self.reserved + copy * self.fat_sectors) * SECTOR + first * 4, data)

    def run(self, first, count):
        """A chain of count clusters from first, one after the other, ended."""
        step = 1 << 20
        for at in range(first, first + count, step):
            n = min(step, first + count - at)
            values = list(range(at + 1, at + n + 1))
            if at + n == first + count:
                values[-1] = 0x0FFFFFFF
            self.link(at, values)

    def cluster_offset(self, cluster):
        return (self.data + (cluster - 2) * self.spc) * SECTOR

    def entry(self, cluster, slot, name, attr, first, size):
        e = struct.pack("<11sBBBHHHHHHHI", name, attr, 0, 0, 0, 0, 0, first >> 16, 0, 0,
                        first & 0xFFFF, size)
        self.write(self.cluster_offset(cluster) + 32 * slot, e)

    def file(self, cluster, data):
        self.write(self.cluster_offset(cluster), data)
        return (len(data) + self.spc * SECTOR - 1) // (self.spc * SECTOR)


def zol_exe(bench_bin, tmp):
    exe = os.path.join(tmp, "hostile-ZOL.EXE")
    size = 70000
    subprocess.run([os.path.join(bench_bin, "zolcfg_patchbench"), "make", exe, str(size),
                    str(size - 1000), "7"], check=True)
    with open(exe, "rb") as f:
        data = f.read()
    os.remove(exe)
    return data


def make_images(bench_bin, tmp, smoke):
    exe = zol_exe(bench_bin, tmp)
    images = []
    # The root directory's chain: 2 -> 3 -> ... through 16,777,216 clusters.
    long_root = 1 << 16 if smoke else 1 << 24
    v = Fat32(os.path.join(tmp, "long-root.img"), long_root + 64, 8)
    v.run(2, long_root)
    first = long_root + 2
    v.run(first, v.file(first, exe))
    v.entry(2, 0, b"ZOL     EXE", 0x20, first, len(exe))
    images.append(("a root directory of %d clusters" % long_root, v.path, 0))
    # A loop just past ZOL.EXE's size: 129 GiB of 4 KiB clusters.
    clusters = (1 << 20) if smoke else (129 << 30) // 4096
    v = Fat32(os.path.join(tmp, "late-loop.img"), clusters, 8)
    v.link(2, [0x0FFFFFFF])
    n = v.file(3, exe)
    v.run(3, n)
    v.link(3 + n - 1, [3 + n])  # on to the cluster past the size, to one more...
    v.link(3 + n, [4 + n])
    v.link(4 + n, [4 + n])      # ...which links to itself
    v.entry(2, 0, b"ZOL     EXE", 0x20, 3, len(exe))
    images.append(("a loop past ZOL.EXE's size, %d clusters" % clusters, v.path, 0))
    # A directory of 65,537 entries, all deleted.
    v = Fat32(os.path.join(tmp, "long-dir.img"), 70000, 1)
    v.link(2, [0x0FFFFFFF])
    n = v.file(3, exe)
    v.run(3, n)
    v.entry(2, 0, b"ZOL     EXE", 0x20, 3, len(exe))
    big, count = 3 + n, 65537 * 32 // SECTOR + 1
    v.run(big, count)
    v.write(v.cluster_offset(big), b"\xE5" * (count * SECTOR))
    v.entry(2, 1, b"BIG        ", 0x10, big, 0)
    images.append(("a directory of 65,537 entries", v.path, 1))
    # The largest FAT32 volume: a write reads its whole FAT once.
    clusters = (1 << 16) if smoke else 0x0FFFFFF5
    v = Fat32(os.path.join(tmp, "largest.img"), clusters, 1)
    v.link(2, [0x0FFFFFFF])
    n = v.file(3, exe)
    v.run(3, n)
    v.entry(2, 0, b"ZOL     EXE", 0x20, 3, len(exe))
    images.append(("the largest FAT32 volume, %d clusters" % clusters, v.path, 0))
    # The same with every entry of the FAT in use (1 GiB written here).
    v = Fat32(os.path.join(tmp, "largest-full.img"), clusters, 1)
    end_marks = b"\xff\xff\xff\x0f" * (1 << 18)
    with open(v.path, "r+b") as f:
        f.seek(v.reserved * SECTOR + 8)
        for left in range(clusters * 4, 0, -len(end_marks)):
            f.write(end_marks[:min(left, len(end_marks))])
    v.link(2, [0x0FFFFFFF])
    n = v.file(3, exe)
    v.run(3, n)
    v.entry(2, 0, b"ZOL     EXE", 0x20, 3, len(exe))
    images.append(("the largest FAT32 volume, every FAT entry in use", v.path, 0))
    return images


def run_once(bench_bin, argv):
    """Wall time, peak RSS in MiB and exit code of one run, through zolcfg_patchbench peak
    (a small process to fork from, so that the peak is the program's)."""
    t0 = time.perf_counter()
    r = subprocess.run([os.path.join(bench_bin, "zolcfg_patchbench"), "peak"] + argv,
                       stdout=subprocess.PIPE, check=True)
    dt = time.perf_counter() - t0
    code, rss = r.stdout.decode().split()
    return dt, int(rss) / 1024.0, int(code)


def hostile_bench(bench_bin, zolcfg, tmp, smoke, rows, failures):
    for shape, img, refused in make_images(bench_bin, tmp, smoke):
        for verb in ("--get", "--set"):
            # Each --set changes the value, so that each one writes (and checks first).
            argv = lambda r: [zolcfg, verb, "MarkCol" if verb == "--get" else
                              "MarkCol=%d" % (7 + r % 2), "--image", img]
            run_once(bench_bin, argv(1))  # warm the page cache
            times, peak, code = [], 0.0, 0
            for r in range(1 if smoke else 5):
                dt, rss, code = run_once(bench_bin, argv(r))
                times.append(dt)
                peak = max(peak, rss)
            if (code != 0) != bool(refused):
                failures.append("%s %s: exit %d" % (shape, verb, code))
            rows.append((shape, verb, "refused" if code else "read" if verb == "--get"
                         else "written", statistics.median(times) * 1e3, peak))
        os.remove(img)


def table(rows):
    out = ["Hostile disk images (whole processes; goal: %d ms and %d MiB)" % (GOAL_MS, GOAL_MIB),
           "| image | verb | outcome | median ms | peak RSS MiB | within the goal |",
           "|---|---|---|---:|---:|---|"]
    for shape, verb, outcome, ms, rss in rows:
        out.append("| %s | %s | %s | %.1f | %.1f | %s |" % (
            shape, verb, outcome, ms, rss, "yes" if ms <= GOAL_MS and rss <= GOAL_MIB else "NO"))
    return out
