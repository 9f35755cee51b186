// Windows: QEMU's block layer is not reached (no qemu-storage-daemon, no libnbd here);
// every image that needs it is refused with the qemu-img convert lines.
#include <cerrno>

#include "files/BlockLayer.h"

const char* NbdLibraryName = "libnbd.so.0";
const char* StorageDaemonName = "qemu-storage-daemon";

std::string BlockLayerMissing() { return NoBlockLayerHere; }

ImageFailure StartBlockLayer(const std::string&, const std::string&, bool, GuestDisk&) {
    ImageFailure f;
    f.Cause = ImageCause::NeedsBlockLayer;
    f.Missing = BlockLayerMissing();
    return f;
}

bool EndBlockLayer(GuestDisk& disk) {
    disk.Link = nullptr;
    return true;
}

bool BlockLayerRead(BlockLayerLink&, std::uint64_t, std::uint8_t*, std::size_t) {
    errno = ENOSYS;
    return false;
}

bool BlockLayerWrite(BlockLayerLink&, std::uint64_t, const std::uint8_t*, std::size_t) {
    errno = ENOSYS;
    return false;
}
