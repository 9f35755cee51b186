#!/usr/bin/python3
"""FAT32 and long names, judged by Linux's own vfat driver in QEMU (no KVM needed).

DOSBox 0.74 mounts neither FAT32 nor long names, so Linux is the real reader here: the
kernel the console tests boot (Debian's linux-image package, downloaded into the build
folder once with apt-get download, nothing installed; console.kernel) boots a small
initramfs of its own with busybox and that package's vfat, fat, nls and virtio modules,
unpacked with the kernel. Two boots:

1. Linux writes: a FAT32 volume in a qcow2 (QEMU allocates its clusters as the guest
   writes) gets "/Program Files (DOS)/Zol utility/zol.exe", copied by Linux's vfat.
   zolcfg then patches that file in place, named by its long names, and the same
   file in a FAT32 raw image whose long names mtools wrote; qemu-img check must find
   the qcow2 clean.
2. Linux reads: both volumes mounted read-only, the file's SHA-256 and the long names
   printed on the serial line, compared with what zolcfg wrote into a plain copy.
"""
import glob
import gzip
import hashlib
import os
import re
import shutil
import stat
import subprocess

import console

MODULES = ["virtio_ring", "virtio", "virtio_pci_modern_dev", "virtio_pci_legacy_dev",
           "virtio_pci", "virtio_blk", "fat", "vfat", "nls_cp437", "nls_iso8859-1"]
DIR, LONG = "Program Files (DOS)", "Zol utility"
CHANGE = ["MarkCol=42", "SoundNotify=sound"]

INIT = """#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
exec > /dev/ttyS0 2>&1
for m in %(modules)s; do insmod /modules/$m.ko || echo "VFAT no module $m"; done
i=0
while [ ! -b /dev/vda ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done
mkdir -p /mnt/a /mnt/b
if grep -q phase=write /proc/cmdline; then
    mount -t vfat -o utf8,iocharset=iso8859-1,codepage=437 /dev/vda /mnt/a &&
        mkdir -p "/mnt/a/%(dir)s/%(long)s" &&
        cp /ZOL.EXE "/mnt/a/%(dir)s/%(long)s/zol.exe" && umount /mnt/a && echo "VFAT written"
else
    for d in a b; do
        mount -t vfat -o ro,utf8,iocharset=iso8859-1,codepage=437 /dev/vd$d /mnt/$d || echo "VFAT no mount $d"
        echo "VFAT sum $d $(sha256sum "/mnt/$d/%(dir)s/%(long)s/zol.exe" | cut -d' ' -f1)"
        echo "VFAT names $d $(ls /mnt/$d | tr '\\n' '|')/$(ls "/mnt/$d/%(dir)s" | tr '\\n' '|')/$(ls "/mnt/$d/%(dir)s/%(long)s" | tr '\\n' '|')"
    done
fi
echo "VFAT done"
poweroff -f
""" % {"modules": " ".join(MODULES), "dir": DIR, "long": LONG}


def missing():
    for tool, package in (("qemu-system-x86_64", "qemu-system-x86"), ("qemu-img", "qemu-utils"),
                          ("mcopy", "mtools"), ("dpkg-deb", "dpkg"), ("apt-get", "apt")):
        if shutil.which(tool) is None:
            return f"{tool} is not installed (package {package})"
    if shutil.which("mkfs.fat") is None and not os.path.exists("/usr/sbin/mkfs.fat") and \
            not os.path.exists("/sbin/mkfs.fat"):
        return "mkfs.fat is not installed (package dosfstools)"
    if not os.path.exists("/bin/busybox") or not console.statically_linked("/bin/busybox"):
        return "no static /bin/busybox (package busybox-static)"
    return None


def kernel_and_modules(build):
    """The console tests' kernel and the modules the boots load, unpacked with it from
    the one download of its package (console.KERNEL_FILES)."""
    vmlinuz = console.kernel(build)
    found = {}
    for name in MODULES:
        hits = glob.glob(os.path.join(os.path.abspath(build), "kernel", "lib", "modules", "*",
                                      "kernel", "**", name + ".ko"), recursive=True)
        if not hits:
            raise RuntimeError(f"no {name}.ko unpacked from the kernel package")
        found[name] = hits[0]
    return vmlinuz, found


def initramfs(build, found, exe):
    d, f, x = stat.S_IFDIR | 0o755, stat.S_IFREG | 0o644, stat.S_IFREG | 0o755
    entries = [("bin", d, b""), ("proc", d, b""), ("sys", d, b""), ("dev", d, b""),
               ("mnt", d, b""), ("modules", d, b""),
               ("bin/busybox", x, open("/bin/busybox", "rb").read()),
               ("init", x, INIT.encode()), ("ZOL.EXE", f, open(exe, "rb").read())]
    entries += [(f"modules/{m}.ko", f, open(p, "rb").read()) for m, p in found.items()]
    path = os.path.join(build, "initrd.cpio.gz")
    with gzip.open(path, "wb") as out:
        out.write(console.cpio(entries))
    return path


def boot(build, vmlinuz, initrd, phase, drives):
    """One boot to its poweroff; the serial line's lines that begin with VFAT."""
    serial = os.path.join(build, f"serial-{phase}.log")
    args = ["qemu-system-x86_64", "-m", "256", "-kernel", vmlinuz, "-initrd", initrd,
            "-append", f"quiet console=ttyS0 phase={phase}", "-display", "none",
            "-serial", f"file:{serial}", "-monitor", "none", "-no-reboot", "-nodefaults"]
    for path, fmt in drives:
        args += ["-drive", f"file={path},format={fmt},if=virtio"]
    ran = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                         timeout=240)
    if ran.returncode != 0:
        raise RuntimeError(f"QEMU ended with {ran.returncode}: {ran.stderr.strip()[-300:]}")
    with open(serial, errors="replace") as f:
        return [line.strip() for line in f if line.startswith("VFAT")]


def tool(name):
    return shutil.which(name) or shutil.which(name, path="/usr/sbin:/sbin") or name


def run(opts, out):
    """Returns (rows, failure or None); each row (case, seen, expected, PASS or FAIL)."""
    why = missing()
    if why:
        return [], f"cannot run: {why}"
    build = os.path.abspath(os.path.join(out, "vfat"))
    shutil.rmtree(os.path.join(build, "work"), ignore_errors=True)
    work = os.path.join(build, "work")
    os.makedirs(work)
    try:
        vmlinuz, found = kernel_and_modules(os.path.join(out, "console"))
    except (RuntimeError, OSError) as e:
        return [], f"no kernel or modules: {e}"
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    q = dict(check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env, cwd=work)
    exe = os.path.join(work, "ZOL.EXE")
    expected = os.path.join(work, "expected.exe")
    rows = []
    try:
        subprocess.run([opts.makedemo, exe], **q)
        shutil.copy(exe, expected)
        subprocess.run([opts.zolcfg, "--set"] + CHANGE + ["--file", expected], **q)
        want = hashlib.sha256(open(expected, "rb").read()).hexdigest()
        raw, guest, mtools = (os.path.join(work, n) for n in ("fat32.raw", "guest.qcow2",
                                                              "mtools.img"))
        for image in (raw, mtools):
            subprocess.run([tool("mkfs.fat"), "-C", "-F", "32", image, str(64 * 1024)], **q)
        subprocess.run(["qemu-img", "convert", "-f", "raw", "-O", "qcow2", raw, guest], **q)
        os.remove(raw)
        subprocess.run(["mmd", "-i", mtools, f"::/{DIR}", f"::/{DIR}/{LONG}"], **q)
        subprocess.run(["mcopy", "-i", mtools, exe, f"::/{DIR}/{LONG}/zol.exe"], **q)
        initrd = initramfs(build, found, exe)
        wrote = boot(build, vmlinuz, initrd, "write", [(guest, "qcow2")])
        rows.append(("Linux's vfat writes a long-named file into a qcow2", " ".join(wrote),
                     "VFAT written VFAT done",
                     "PASS" if wrote == ["VFAT written", "VFAT done"] else "FAIL"))
        for image, what in ((guest, "the qcow2 Linux wrote"), (mtools, "the FAT32 mtools wrote")):
            patched = subprocess.run([opts.zolcfg, "--set"] + CHANGE +
                                     ["--image", image, "--file", f"/{DIR}/{LONG}/zol.exe"],
                                     capture_output=True, text=True, cwd=work)
            rows.append((f"zolcfg patches {what}", f"exit {patched.returncode} "
                         f"{patched.stderr.strip()}".strip(), "exit 0",
                         "PASS" if patched.returncode == 0 and not patched.stderr else "FAIL"))
        checked = subprocess.run(["qemu-img", "check", "-f", "qcow2", guest], capture_output=True,
                                 text=True)
        rows.append(("qemu-img check of the patched qcow2", f"exit {checked.returncode}", "exit 0",
                     "PASS" if checked.returncode == 0 else "FAIL"))
        read = boot(build, vmlinuz, initrd, "read", [(guest, "qcow2"), (mtools, "raw")])
        names = f"{DIR}|/{LONG}|/zol.exe|"
        for d, what in (("a", "the qcow2 Linux wrote"), ("b", "the FAT32 mtools wrote")):
            sums = [line.split()[3] for line in read
                    if re.match(rf"VFAT sum {d} \S+$", line)]
            seen = sums[0] if sums else "nothing: " + " ".join(read)
            rows.append((f"Linux reads back what zolcfg patched in {what}", seen, want,
                         "PASS" if seen == want else "FAIL"))
            listed = [line[len(f"VFAT names {d} "):] for line in read
                      if line.startswith(f"VFAT names {d} ")]
            seen = listed[0] if listed else "nothing"
            rows.append((f"Linux keeps the long names of {what}", seen, names,
                         "PASS" if seen == names else "FAIL"))
    except (RuntimeError, OSError, subprocess.SubprocessError) as e:
        detail = getattr(e, "stderr", None)
        return rows, f"{e}{': ' + detail.strip() if isinstance(detail, str) else ''}"
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return rows, None


def report(result, results_md):
    """Prints the table and one line; returns (passed, failed)."""
    rows, failure = result
    lines = ["| Linux's vfat | seen | expected | result |", "|---|---|---|---|"]
    lines += [f"| {' | '.join(row)} |" for row in rows]
    print("\n".join(lines))
    with open(results_md, "a") as f:
        f.write("\n" + "\n".join(lines) + "\n")
    bad = [row for row in rows if row[3] != "PASS"]
    if failure:
        print(f"FAIL Linux's vfat: {failure}")
    print(f"{'FAIL' if bad or failure else 'RAN '} Linux's vfat (FAT32, long names, a qcow2 "
          f"written by Linux): {len(rows)} cases, {len(bad)} failed")
    return (0, 1) if bad or failure else (1, 0)
