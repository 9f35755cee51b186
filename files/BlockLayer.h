// QEMU's own block layer, for the images this reader cannot patch in place (internal
// snapshots, backing files, compressed clusters, dirty bitmaps, VHDX, sparse VMDK):
// qemu-storage-daemon is started for the one run with the image as its block device
// and an NBD export on a Unix socket in a private directory, and the guest's bytes
// are read and written through it with libnbd. QEMU then keeps snapshots, backing
// chains, compression and bitmaps right, and takes its own locks on the image.
//
// libnbd is not linked: it is opened at run time (dlopen), so the program starts,
// and serves every other image, where it is not installed. POSIX systems only
// (files/BlockLayerPosix.cpp); Windows refuses those images (files/BlockLayerWindows.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/GuestDisk.h"

// The library opened, and the daemon looked for along PATH; a test names others.
extern const char* NbdLibraryName;     // "libnbd.so.0"
extern const char* StorageDaemonName;  // "qemu-storage-daemon"

// What this machine lacks for the block layer, as the Debian package to install;
// empty when it has both; NoBlockLayerHere on a system it is not reached on.
std::string BlockLayerMissing();
inline constexpr const char* NoBlockLayerHere = "-";

// Starts the daemon on the image, as the format named (qemu's driver name), and
// connects to it; disk then reads (and, when writable, writes) the guest's bytes
// through it. Fails with InUse when QEMU finds the image locked, BlockLayerFailed
// with the daemon's words otherwise.
ImageFailure StartBlockLayer(const std::string& image, const std::string& format, bool writable,
                             GuestDisk& disk);
// Disconnects, ends the daemon and waits for it, and removes its directory. False
// when the daemon did not end cleanly (errno says why).
bool EndBlockLayer(GuestDisk& disk);

bool BlockLayerRead(BlockLayerLink& link, std::uint64_t offset, std::uint8_t* buffer,
                    std::size_t count);
// Writes and flushes, so the bytes are in the image when it returns.
bool BlockLayerWrite(BlockLayerLink& link, std::uint64_t offset, const std::uint8_t* buffer,
                     std::size_t count);
