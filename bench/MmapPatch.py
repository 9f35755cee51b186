"""What a user would script instead of the patcher: map the file, find the signature,
read or overwrite the block there.

    python3 MmapPatch.py read|write FILE BLOCKHEX
"""
import mmap
import sys


def main():
    what, name, block = sys.argv[1], sys.argv[2], bytes.fromhex(sys.argv[3])
    with open(name, "r+b") as f, mmap.mmap(f.fileno(), 0) as m:
        at = m.find(block[:56])
        if at < 0:
            return 1
        if what == "write":
            m[at:at + len(block)] = block
            m.flush()
            return 0
        return 0 if m[at:at + len(block)] == block else 1


sys.exit(main())
