// Moves the configuration block between memory and ZOL.EXE: finds the block by its
// signature and reads or overwrites the 118 bytes in place.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view TargetName = "ZOL.EXE";

// Searches the file for pattern (a length byte, then that many characters) and, at
// the first match, reads count bytes into block or writes count bytes from block
// over the file. Only an existing regular file that has a write permission bit is
// taken; it is never created. True only if every step, the close included,
// succeeded. A failed read leaves block as it was; a failed write puts the file's
// old bytes and length back as far as the file lets it. pattern and block may be
// the same memory.
bool TransferBlock(const std::string& fileName, const std::uint8_t* pattern, std::uint8_t* block,
                   std::uint16_t count, bool write);
