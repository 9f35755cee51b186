// VFAT long names, as Windows 95, Linux's vfat, DOSBox-X and mtools write them: a run
// of 32-byte entries of attribute 0x0F in front of the 8.3 entry they name, each with
// 13 UTF-16 characters, numbered down to 1 (the first, 0x40 marking the last), each
// carrying the checksum of the 8.3 name. A run that is not whole, not in order or
// whose checksum is not the 8.3 name's names nothing: the 8.3 name stands alone, as
// DOS sees it.
#pragma once
#include <cstdint>
#include <string>

// The checksum of an 8.3 name's 11 bytes, as the long-name entries carry it.
std::uint8_t ShortNameChecksum(const std::uint8_t* name11);

// Reads a directory's entries one after another and gives each 8.3 entry the long
// name in front of it, if any.
struct LongNameReader {
    std::u16string Parts[20];  // by number - 1
    int Expected = 0;          // the number the next entry must have; 0: no run
    int Count = 0;             // the run's entries
    std::uint8_t Checksum = 0;
    bool Broken = false;
};

// Takes one entry: true when it is a long-name entry (taken into the run), false
// for any other (the caller reads it as an 8.3 entry, a deleted one or the end).
bool TakeLongNameEntry(LongNameReader& reader, const std::uint8_t* entry);
// The long name of the 8.3 entry that follows the run, as UTF-8 (empty when none
// holds up); the run is over after it, whatever the entry.
std::string LongNameFor(LongNameReader& reader, const std::uint8_t* entry);
// Forgets a run (a deleted entry, a volume label between).
void ForgetLongName(LongNameReader& reader);

// Whether two names are the same as Windows matches long names: without regard to
// case (ASCII and Latin-1 letters), trailing dots and blanks left out as Windows
// leaves them out of names it is given.
bool SameLongName(const std::string& a, const std::string& b);
