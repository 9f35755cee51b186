// Moves the configuration block between memory and ZOL.EXE: finds the block by its
// signature and reads or overwrites the 118 bytes in place.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "config/FileCause.h"

inline constexpr std::string_view TargetName = "ZOL.EXE";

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
FileFailure TransferBlock(const std::string& fileName, const std::uint8_t* pattern,
                          std::uint8_t* block, std::uint16_t count, TransferMode mode);

// The write direction with the new bytes made from the old ones, in one pass over
// the file: reads the count bytes at the match into block, lets edit change them and
// writes them back. Fails (TooShort) when the file ends inside them.
FileFailure EditBlock(const std::string& fileName, const std::uint8_t* pattern, std::uint8_t* block,
                      std::uint16_t count, const std::function<void(std::uint8_t* block)>& edit);
