// Numbers stored in bytes: low byte first, as DOS keeps them (the configuration
// block's words, the fields of FAT volumes, partition tables, VHD's and VDI's
// headers), or high byte first (qcow2's and VHD's tables). The one reading and
// writing of them.
#pragma once
#include <cstdint>

constexpr std::uint16_t Le16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

constexpr std::uint32_t Le32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

constexpr std::uint64_t Le64(const std::uint8_t* bytes) {
    return Le32(bytes) | std::uint64_t{Le32(bytes + 4)} << 32;
}

constexpr std::uint16_t Be16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

constexpr std::uint32_t Be32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

constexpr std::uint64_t Be64(const std::uint8_t* bytes) {
    return std::uint64_t{Be32(bytes)} << 32 | Be32(bytes + 4);
}

constexpr void PutLe16(std::uint8_t* bytes, std::uint16_t value) {
    bytes[0] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
}
