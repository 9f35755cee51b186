// Moves the configuration block between memory and ZOL.EXE: finds the block by its
// signature and reads or overwrites the 118 bytes in place.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "config/FileCause.h"
#include "files/DiskImage.h"

inline constexpr std::string_view TargetName = "ZOL.EXE";

// Where the block is read from or written to: a file, or a file inside a disk image.
struct TargetFile {
    std::string Path;    // the file; for a file inside a disk image, the image
    std::string Inside;  // the file's path inside the image ("/ZOL/ZOL.EXE"); else empty
    int Partition = 0;   // the image's partition that holds it; 0: the only volume
    bool InImage = false;
    // As the windows and messages name it: the file, or IMG:/PATH.
    std::string Shown() const { return InImage ? Path + ":" + Inside : Path; }
};

enum class TransferMode : std::uint8_t {
    Read,   // Get: the file opened for reading and writing, so a read-only one is refused
    Write,  // Save
    Peek,   // read through a read-only open: a read-only file will do
};

// Searches the file for pattern (a length byte, then that many characters) and, at
// the first match, reads count bytes into block or writes count bytes from block
// over the file. Only an existing regular file is taken, and for Read and Write
// only one that has a write permission bit; it is never created. Succeeds only if
// every step, the close included, did; otherwise says why. A failed read leaves
// block as it was; a failed write puts the file's old bytes and length back as far
// as the file lets it. pattern and block may be the same memory.
//
// A file inside a disk image is found in it and its bytes are read and rewritten in
// place through the image, the file system left as it was; such a file cannot grow,
// and a failure of the image itself names the image (FileFailure::ImageName).
FileFailure TransferBlock(const TargetFile& target, const std::uint8_t* pattern,
                          std::uint8_t* block, std::uint16_t count, TransferMode mode);
// The same for the file of that name.
FileFailure TransferBlock(const std::string& fileName, const std::uint8_t* pattern,
                          std::uint8_t* block, std::uint16_t count, TransferMode mode);

// The write direction with the new bytes made from the old ones, in one pass over
// the file: reads the count bytes at the match into block, lets edit change them and
// writes them back. Fails (TooShort) when the file ends inside them.
FileFailure EditBlock(const TargetFile& target, const std::uint8_t* pattern, std::uint8_t* block,
                      std::uint16_t count, const std::function<void(std::uint8_t* block)>& edit);
FileFailure EditBlock(const std::string& fileName, const std::uint8_t* pattern, std::uint8_t* block,
                      std::uint16_t count, const std::function<void(std::uint8_t* block)>& edit);

// Finds the file target names inside its disk image, the image opened for reading
// only and looked over as a transfer looks at it.
FileFailure FindInImage(const TargetFile& target, ImageFile& file);
