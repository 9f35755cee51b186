"""Runs every benchmark of zolcfg side by side with the tools a user would pick
instead and prints one table. Whole processes are timed round by round, each round
running every tool once in turn, and the medians are reported.

    RunBench.py --bin BUILD/bench --zolcfg BUILD/zolcfg [--micro BUILD/bench/zolcfg_microbench]
                [--smoke] [--markdown FILE]

--smoke runs every piece once on small inputs and checks only that each one worked
(the block found and patched, every program started and ended): nothing about time.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import HostileImages

HERE = os.path.dirname(os.path.abspath(__file__))
MIB = 1 << 20
READ_SIZE = 65521  # the patcher's buffer, as zolcfg_patchbench buffer says (checked at start)
OVERLAP = 56       # the carried bytes between reads


def straddle_offset(size):
    """A block whose signature crosses the last read boundary before the end."""
    step = READ_SIZE - OVERLAP
    k = (size - READ_SIZE - 4 * OVERLAP) // step
    return READ_SIZE + k * step - OVERLAP // 2


def run_timed(argv, stdout=subprocess.DEVNULL):
    t0 = time.perf_counter()
    r = subprocess.run(argv, stdout=stdout, stderr=subprocess.PIPE)
    return time.perf_counter() - t0, r


def patch_bench(args, tmp, sizes, rounds_for, block_hex, rows, failures):
    pb = os.path.join(args.bin, "zolcfg_patchbench")
    signature = bytes.fromhex(block_hex)[:56]
    block = bytes.fromhex(block_hex)
    for size in sizes:
        for placement in ("end", "straddle"):
            name = os.path.join(tmp, "file-%d-%s" % (size, placement))
            offset = size - 1000 if placement == "end" else straddle_offset(size)
            subprocess.run([pb, "make", name, str(size), str(offset), str(size)], check=True)
            os.sync()  # so no tool pays for writing the file back
            tools = [
                ("zolcfg read", [pb, "read", name]),
                ("zolcfg write", [pb, "write", name]),
                ("cat", ["cat", name]),
                ("grep -c -F -a", [b"grep", b"-c", b"-F", b"-a", signature, name.encode()]),
                ("python3 mmap read", [sys.executable, os.path.join(HERE, "MmapPatch.py"),
                                       "read", name, block_hex]),
                ("python3 mmap write", [sys.executable, os.path.join(HERE, "MmapPatch.py"),
                                        "write", name, block_hex]),
            ]
            for _, argv in tools:  # warm the page cache and the programs alike
                run_timed(argv)
            times = {t: [] for t, _ in tools}
            rounds = rounds_for(size)
            for r in range(rounds):
                order = tools[r % len(tools):] + tools[:r % len(tools)]
                for tool, argv in order:
                    dt, res = run_timed(argv)
                    if res.returncode != 0:
                        failures.append("%s on %s: exit %d %s" % (tool, name, res.returncode,
                                                                 res.stderr.decode()[:200]))
                    times[tool].append(dt)
            with open(name, "rb") as f:
                f.seek(offset)
                if f.read(len(block)) != block:
                    failures.append("the block at %d of %s is not the one written" % (offset, name))
            os.remove(name)
            med = {t: statistics.median(v) for t, v in times.items()}
            for tool, _ in tools:
                rows.append((size, placement, tool, med[tool], size / med[tool] / 1e9,
                             med[tool] / med["cat"], med[tool] / med["grep -c -F -a"], rounds))


KB = 1 << 10
# What --set changes in the command-line runs: a hot key by name, two colours.
SET_PAIRS = ["HotKey=Ctrl+Alt+F1", "MarkFore=yellow", "MarkBack=blue"]


def cli_bench(args, tmp, sizes, rounds_for, rows, failures):
    """zolcfg --show, --get, --show --json and --set as a script runs them, beside cat
    and grep of the same file. --set's time includes its fsync."""
    pb = os.path.join(args.bin, "zolcfg_patchbench")
    zolcfg = os.path.abspath(args.zolcfg)
    signature = bytes.fromhex(subprocess.run([pb, "block"], stdout=subprocess.PIPE,
                                             check=True).stdout.decode().strip())[:56]
    for size in sizes:
        name = os.path.join(tmp, "cli-%d.exe" % size)
        offset = size - 1000  # the whole file is read, as cat reads it
        subprocess.run([pb, "make", name, str(size), str(offset), str(size)], check=True)
        os.sync()
        tools = [
            ("zolcfg --show", [zolcfg, "--show", "--file", name]),
            ("zolcfg --get", [zolcfg, "--get", "HotKey", "MarkFore", "--file", name]),
            ("zolcfg --show --json", [zolcfg, "--show", "--json", "--file", name]),
            ("zolcfg --set", [zolcfg, "--file", name, "--set"] + SET_PAIRS),
            ("cat", ["cat", name]),
            ("grep -c -F -a", [b"grep", b"-c", b"-F", b"-a", signature, name.encode()]),
        ]
        for _, argv in tools:
            run_timed(argv)
        times = {t: [] for t, _ in tools}
        rounds = rounds_for(size)
        for r in range(rounds):
            for tool, argv in tools[r % len(tools):] + tools[:r % len(tools)]:
                dt, res = run_timed(argv)
                if res.returncode != 0:
                    failures.append("%s on %s: exit %d %s" % (tool, name, res.returncode,
                                                             res.stderr.decode()[:200]))
                times[tool].append(dt)
        shown = subprocess.run([zolcfg, "--show", "--file", name], stdout=subprocess.PIPE).stdout
        for line in (b"HotKey='<Ctrl><Alt><F1>'", b"MarkFore=yellow", b"MarkBack=blue"):
            if line not in shown.split(b"\n"):
                failures.append("--set did not change %s: %s" % (line.decode(), shown[:300]))
        got = subprocess.run([zolcfg, "--get", "HotKey", "MarkFore", "--file", name],
                             stdout=subprocess.PIPE).stdout
        if got != b"<Ctrl><Alt><F1>\nyellow\n":
            failures.append("--get printed %r" % got[:300])
        try:
            json_out = json.loads(subprocess.run([zolcfg, "--show", "--json", "--file", name],
                                                 stdout=subprocess.PIPE).stdout)
            if json_out.get("HotKey") != "<Ctrl><Alt><F1>" or json_out.get("MarkBack") != 1:
                failures.append("--show --json printed %r" % json_out)
        except ValueError as e:
            failures.append("--show --json printed no JSON: %s" % e)
        os.remove(name)
        med = {t: statistics.median(v) for t, v in times.items()}
        for tool, _ in tools:
            rows.append((size, tool, med[tool], med[tool] / med["cat"],
                         med[tool] / med["grep -c -F -a"], rounds))


def image_bench(args, tmp, image_size, rounds, rows, failures):
    """zolcfg --show of a 70 KB ZOL.EXE inside a sparse FAT32 image, raw and in each
    container read in place, beside --show of the same file as a plain one: only the
    boot sector, the FAT sectors the chain needs, the root directory and the file's
    clusters are read (and the container's tables that map them), so the image should
    cost little. An overlay read through qemu-storage-daemon shows what the block
    layer costs."""
    pb = os.path.join(args.bin, "zolcfg_patchbench")
    zolcfg = os.path.abspath(args.zolcfg)
    exe = os.path.join(tmp, "ZOL.EXE")
    size = 70 * KB
    subprocess.run([pb, "make", exe, str(size), str(size - 1000), "7"], check=True)
    img = os.path.join(tmp, "fat32.img")
    with open(img, "wb") as f:
        f.truncate(image_size)
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1", PATH=os.environ.get("PATH", "") + ":/usr/sbin:/sbin")
    subprocess.run(["mkfs.fat", "-F", "32", img], check=True, env=env, stdout=subprocess.DEVNULL)
    subprocess.run(["mcopy", "-i", img, exe, "::/ZOL.EXE"], check=True, env=env)
    # The same volume as the emulators keep it (read in place), and as an overlay on a
    # qcow2 base, which only QEMU's block layer reads (qemu-storage-daemon, libnbd).
    made = []
    for name, fmt, options in (("qcow2", "qcow2", []), ("dynamic VHD", "vpc", []),
                               ("VDI", "vdi", [])):
        path = os.path.join(tmp, "fat32." + fmt)
        subprocess.run(["qemu-img", "convert", "-f", "raw", "-O", fmt] + options + [img, path],
                       check=True)
        made.append((name, path))
    base, overlay = os.path.join(tmp, "base.qcow2"), os.path.join(tmp, "overlay.qcow2")
    subprocess.run(["qemu-img", "convert", "-f", "raw", "-O", "qcow2", img, base], check=True)
    subprocess.run(["qemu-img", "create", "-q", "-f", "qcow2", "-b", base, "-F", "qcow2", overlay],
                   check=True)
    os.sync()
    size_text = fmt_size(image_size)
    tools = [
        ("zolcfg --show (the file itself)", [zolcfg, "--show", "--file", exe]),
        ("zolcfg --show --image (%s FAT32, raw)" % size_text, [zolcfg, "--show", "--image", img]),
    ]
    for name, path in made:
        tools.append(("zolcfg --show --image (%s FAT32, %s)" % (size_text, name),
                      [zolcfg, "--show", "--image", path]))
    tools += [
        ("zolcfg --show --image (%s FAT32, qcow2 overlay: QEMU's block layer)" % size_text,
         [zolcfg, "--show", "--image", overlay]),
        ("cat", ["cat", exe]),
    ]
    for _, argv in tools:
        run_timed(argv)
    times = {t: [] for t, _ in tools}
    for r in range(rounds):
        for tool, argv in tools[r % len(tools):] + tools[:r % len(tools)]:
            dt, res = run_timed(argv)
            if res.returncode != 0:
                failures.append("%s: exit %d %s" % (tool, res.returncode, res.stderr.decode()[:200]))
            times[tool].append(dt)
    for f in [img, base, overlay] + [path for _, path in made]:
        os.remove(f)
    med = {t: statistics.median(v) for t, v in times.items()}
    for tool, _ in tools:
        rows.append((size, tool, med[tool], med[tool] / med["cat"],
                     med[tool] / med["zolcfg --show (the file itself)"], rounds))


MENU = ["1", "Hot key", "2", "Colors", "3", "Sound or windows", "4", "Marker position",
        "5", "Tsr handling", "6", "Files"]


def screen_run(sb, argv, extra, workdir):
    r = subprocess.run([sb, "--dir", workdir] + extra + ["--"] + argv,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    if r.returncode != 0:
        raise RuntimeError("%s: %s" % (argv[0], r.stderr.decode()))
    return json.loads(r.stdout)


# One walk through every screen, key by key: what each key changes is priced.
ZOLCFG_CHANGES = [
    ("Right on the bar", "\x1b[C"),
    ("open Files pull-down", "f"),
    ("close pull-down (Esc)", "\x1b"),
    ("open yes/no dialog", "s"),
    ("close yes/no dialog", "\r"),
    ("open hot key dialog", "h"),
    ("hot key Ctrl+F3", "\x1b[1;5R"),
    ("close hot key dialog (Y)", "y"),
    ("open marker dialog", "m"),
    ("close marker dialog (Esc)", "\x1b"),
    ("open Colors dialog", "c"),
    ("Up in the Colors dialog", "\x1b[A"),
    ("Left in the Colors dialog", "\x1b[D"),
    ("close Colors dialog", "\x1b"),
]
# What a change may cost against the minimal encoding of each frame it sends (the
# frames write whole phrases and the blanks between them, for screen readers).
CHANGE_LIMIT = 1.05


# The entries of the PATH directory the lookup at start has to read, beside the
# machine's own PATH: each an empty file, as a directory full of programs.
BIG_PATH_ENTRIES = 3000
BIG_PATH_LABEL = "zolcfg, a %d-entry directory on PATH" % BIG_PATH_ENTRIES


def big_path_dir(tmp):
    big = os.path.join(tmp, "bigpath")
    os.makedirs(big, exist_ok=True)
    for i in range(BIG_PATH_ENTRIES):
        open(os.path.join(big, "program-%04d" % i), "w").close()
    return big


def screen_bench(args, tmp, rounds, idle, failures):
    """The screen: zolcfg started where there is no ZOL.EXE to read, with the machine's
    own PATH and with a 3000-entry directory in front of it (the lookup at start reads
    every directory), beside dialog, whiptail and a trivial program."""
    sb = os.path.join(args.bin, "zolcfg_screenbench")
    workdir = os.path.join(tmp, "screen")
    os.makedirs(workdir, exist_ok=True)
    zolcfg = os.path.abspath(args.zolcfg)
    machine_path = os.environ.get("PATH", "")
    big_path = ["--env", "PATH=%s:%s" % (big_path_dir(tmp), machine_path)]
    # The walk changes settings: Exit to DOS asks first, and Y leaves.
    progs = [("zolcfg", [zolcfg], "fey", ZOLCFG_CHANGES, []),
             ("zolcfg --no-explode", [zolcfg, "--no-explode"], "fey", ZOLCFG_CHANGES, []),
             (BIG_PATH_LABEL, [zolcfg], "fe", [], big_path),
             ("trivial program (floor)", [os.path.join(args.bin, "zolcfg_trivial")], "", [], [])]
    for tool in ("dialog", "whiptail"):
        path = shutil.which(tool)
        if path:
            progs.append((tool, [path, "--menu", "Choose", "16", "50", "6"] + MENU, "\x1b",
                          [("Down in the menu", "\x1b[B")], []))
        elif not args.smoke:
            failures.append("%s is not installed: its figures are missing" % tool)
    startup = {p[0]: [] for p in progs}
    for r in range(rounds):
        for name, argv, exit_keys, _, env in progs[r % len(progs):] + progs[:r % len(progs)]:
            res = screen_run(sb, argv, ["--startup-only"] + env +
                             (["--exit", exit_keys] if exit_keys else []), workdir)
            startup[name].append(res["startup_ms"])
    full = {}
    for name, argv, exit_keys, actions, env in progs:
        extra = ["--idle", str(idle)] + env
        for label, keys in actions:
            extra += ["--action", "%s=%s" % (label, keys)]
        if exit_keys:
            extra += ["--exit", exit_keys]
        full[name] = screen_run(sb, argv, extra, workdir)
        full[name]["startup_median_ms"] = statistics.median(startup[name])
    for name in ("zolcfg", BIG_PATH_LABEL):
        if full[name]["exit"] != 0:
            failures.append("%s did not end through Exit: %s" % (name, full[name]["exit"]))
        if full[name]["first_bytes"] == 0:
            failures.append("%s showed nothing" % name)
    return full


# Get's own pauses, which a start in a directory with ZOL.EXE waits through as Files,
# Get from the menu does: its status window's pause (the burst lasts at least this
# long before a quiet ends it).
GET_PAUSE_MS = 1000


def get_at_start_bench(args, tmp, rounds, failures):
    """A start in a directory holding ZOL.EXE: exec to the menu after the start-up's
    Get, against Files, Get chosen from the menu (key to the menu), in the same run;
    the difference is what the start costs beyond Get's own pauses."""
    sb = os.path.join(args.bin, "zolcfg_screenbench")
    pb = os.path.join(args.bin, "zolcfg_patchbench")
    workdir = os.path.join(tmp, "with-zol")
    os.makedirs(workdir, exist_ok=True)
    exe = os.path.join(workdir, "ZOL.EXE")
    subprocess.run([pb, "make", exe, str(70 * KB), str(70 * KB - 1000), "11"], check=True)
    starts, gets, differences = [], [], []
    for _ in range(rounds):
        res = screen_run(sb, [os.path.abspath(args.zolcfg)],
                         ["--min-ms", str(GET_PAUSE_MS), "--idle", "0",
                          "--action", "Files, Get=fg", "--exit", "fe"], workdir)
        get = res["changes"][0]["ms"] if res.get("changes") else -1
        if res["exit"] != 0 or res["startup_ms"] < GET_PAUSE_MS or get < GET_PAUSE_MS:
            failures.append("the start with ZOL.EXE did not show Get's window: %r" % res)
            continue
        starts.append(res["startup_ms"])
        gets.append(get)
        differences.append(res["startup_ms"] - get)
    if not starts:
        return {}
    return {"start": statistics.median(starts), "get": statistics.median(gets),
            "difference": statistics.median(differences), "rounds": len(starts)}


def micro_bench(args, smoke):
    if not args.micro:
        return []
    argv = [args.micro, "--benchmark_format=json"]
    argv.append("--benchmark_min_time=0.001" if smoke else "--benchmark_min_time=0.3")
    r = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)
    return json.loads(r.stdout)["benchmarks"]


def fmt_size(n):
    if n >= 1 << 30:
        return "%d GiB" % (n >> 30)
    return "%d MiB" % (n >> 20) if n >= MIB else "%d KB" % (n >> 10)


def table(patch_rows, cli_rows, image_rows, hostile_rows, screen, get_start, micro, machine):
    out = []
    out.append("Machine: " + machine)
    out.append("")
    out.append("Search and patch (whole processes, median of interleaved rounds, page cache warm)")
    out.append("| file | block | tool | median ms | GB/s | x cat | x grep | rounds |")
    out.append("|---|---|---|---:|---:|---:|---:|---:|")
    for size, placement, tool, med, gbs, xcat, xgrep, rounds in patch_rows:
        out.append("| %s | %s | %s | %.2f | %.2f | %.2f | %.2f | %d |" % (
            fmt_size(size), placement, tool, med * 1e3, gbs, xcat, xgrep, rounds))
    out.append("")
    out.append("Command line (whole processes, median of interleaved rounds, page cache warm)")
    out.append("| file | tool | median ms | x cat | x grep | rounds |")
    out.append("|---|---|---:|---:|---:|---:|")
    for size, tool, med, xcat, xgrep, rounds in cli_rows:
        out.append("| %s | %s | %.2f | %.2f | %.2f | %d |" % (
            fmt_size(size), tool, med * 1e3, xcat, xgrep, rounds))
    out.append("")
    out.append("ZOL.EXE inside a sparse disk image (whole processes, median of interleaved rounds)")
    out.append("| file | tool | median ms | x cat | x --show of the file | rounds |")
    out.append("|---|---|---:|---:|---:|---:|")
    for size, tool, med, xcat, xplain, rounds in image_rows:
        out.append("| %s | %s | %.2f | %.2f | %.2f | %d |" % (
            fmt_size(size), tool, med * 1e3, xcat, xplain, rounds))
    out.append("")
    out += HostileImages.table(hostile_rows)
    out.append("")
    if screen:
        out.append("The screen (80x25 pseudo-terminal, libvterm; start-up: median of rounds;"
                   " no ZOL.EXE to read)")
        out.append("| program | first frame ms | x dialog | first frame bytes | x minimal |"
                   " peak RSS KiB | idle CPU ms | idle wake-ups | idle bytes |")
        out.append("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
        dialog = screen.get("dialog", {}).get("startup_median_ms")
        for name, r in screen.items():
            minimal = r["first_minimal"]
            out.append("| %s | %.2f | %s | %d | %s | %d | %s | %s | %s |" % (
                name, r["startup_median_ms"],
                "%.2f" % (r["startup_median_ms"] / dialog) if dialog else "-", r["first_bytes"],
                "%.3f" % (r["first_bytes"] / minimal) if minimal else "-", r["rss_kib"],
                "%.3f" % r["idle_cpu_ms"] if "idle_cpu_ms" in r else "-",
                r.get("idle_wakeups", "-"), r.get("idle_bytes", "-")))
        out.append("")
        out.append("Changes (bytes sent for one key, against the minimal encoding of the change)")
        out.append("| program | change | cells changed | bytes | minimal | x minimal |"
                   " x minimal of each frame |")
        out.append("|---|---|---:|---:|---:|---:|---:|")
        for name, r in screen.items():
            for c in r.get("changes", []):
                out.append("| %s | %s | %d | %d | %d | %s | %s |" % (
                    name, c["name"], c["cells"], c["bytes"], c["minimal"],
                    "%.3f" % (c["bytes"] / c["minimal"]) if c["minimal"] else "-",
                    "%.3f" % (c["bytes"] / c["frame_minimal"]) if c["frame_minimal"] else "-"))
        out.append("")
        for name in ("zolcfg", "zolcfg --no-explode"):
            changes = [c for c in screen.get(name, {}).get("changes", []) if c["frame_minimal"]]
            if not changes:
                continue
            worst = max(changes, key=lambda c: c["bytes"] / c["frame_minimal"])
            total = sum(c["bytes"] for c in changes) / sum(c["frame_minimal"] for c in changes)
            out.append("%s, bytes per change against the minimal encoding of each frame: %.3f "
                       "over the walk, at most %.3f (%s); limit %.2f: %s" % (
                           name, total, worst["bytes"] / worst["frame_minimal"], worst["name"],
                           CHANGE_LIMIT,
                           "within" if worst["bytes"] <= CHANGE_LIMIT * worst["frame_minimal"]
                           else "OVER"))
        out.append("")
    if get_start:
        out.append("A start in a directory holding ZOL.EXE (a 70 KB file; median of %d rounds)"
                   % get_start["rounds"])
        out.append("| measure | median ms |")
        out.append("|---|---:|")
        out.append("| exec to the menu, after the start's Get window | %.2f |" % get_start["start"])
        out.append("| Files, Get from the menu: key to the menu | %.2f |" % get_start["get"])
        out.append("| the start beyond Get's own pauses (the difference) | %.2f |"
                   % get_start["difference"])
        out.append("")
    if micro:
        out.append("Micro-benchmarks (Google Benchmark; a 65521-byte buffer for the searches)")
        out.append("| benchmark | ns | GB/s or bytes |")
        out.append("|---|---:|---:|")
        for b in micro:
            extra = ""
            if "bytes_per_second" in b:
                extra = "%.1f GB/s" % (b["bytes_per_second"] / 1e9)
            elif "bytes" in b:
                extra = "%d bytes" % b["bytes"]
            out.append("| %s | %.0f | %s |" % (b["name"], b["real_time"], extra))
    return "\n".join(out)


def machine_text():
    cpu = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    mem = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES") / (1 << 30)
    return "%s, %d cores, %.0f GiB, %s %s, temp dir %s" % (
        cpu, os.cpu_count(), mem, os.uname().sysname, os.uname().release, tempfile.gettempdir())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--zolcfg", required=True)
    ap.add_argument("--micro")
    ap.add_argument("--smoke", action="store_true")
    ap.add_argument("--markdown")
    args = ap.parse_args()
    args.bin = os.path.abspath(args.bin)  # the screen runs start in a directory of their own

    failures = []
    tmp = tempfile.mkdtemp(prefix="zolcfg-bench-")
    try:
        block_hex = subprocess.run([os.path.join(args.bin, "zolcfg_patchbench"), "block"],
                                   stdout=subprocess.PIPE, check=True).stdout.decode().strip()
        buffer = subprocess.run([os.path.join(args.bin, "zolcfg_patchbench"), "buffer"],
                                stdout=subprocess.PIPE, check=True).stdout.decode().strip()
        if int(buffer) != READ_SIZE:
            sys.exit("RunBench: the patcher reads %s bytes at once, not %d" % (buffer, READ_SIZE))
        if args.smoke:
            sizes, rounds_for, screen_rounds, idle = [256 * 1024], (lambda s: 1), 1, 0.2
            cli_sizes = [70 * KB]
        else:
            if shutil.disk_usage(tmp).free < 3 << 30:
                sys.exit("RunBench: less than 3 GiB free in %s for the 1 GiB files" % tmp)
            sizes = [MIB, 64 * MIB, 1024 * MIB]
            rounds_for = lambda s: 21 if s <= MIB else 11 if s <= 64 * MIB else 7
            screen_rounds, idle = 15, 5
            cli_sizes = [70 * KB, 64 * MIB]
        rows = []
        patch_bench(args, tmp, sizes, rounds_for, block_hex, rows, failures)
        cli_rows = []
        cli_bench(args, tmp, cli_sizes,
                  (lambda s: 1) if args.smoke else (lambda s: 41 if s <= MIB else 21), cli_rows, failures)
        image_rows = []
        image_bench(args, tmp, 40 * MIB if args.smoke else 2 << 30, 1 if args.smoke else 41,
                    image_rows, failures)
        hostile_rows = []
        HostileImages.hostile_bench(args.bin, os.path.abspath(args.zolcfg), tmp, args.smoke,
                                    hostile_rows, failures)
        screen = screen_bench(args, tmp, screen_rounds, idle, failures)
        get_start = get_at_start_bench(args, tmp, 1 if args.smoke else 15, failures)
        micro = micro_bench(args, args.smoke)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)

    text = table(rows, cli_rows, image_rows, hostile_rows, screen, get_start, micro,
                 machine_text())
    print(text)
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(text + "\n")
    for f in failures:
        print("FAILED: " + f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
