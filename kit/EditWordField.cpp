#include "kit/Prompts.h"

// Not written yet: ends at once, escaped, keeping the value.
void EditWordField(std::string_view, int, int, int, std::uint8_t, std::uint8_t, long, long,
                   bool& escaped, std::uint16_t&, std::uint8_t& scanCode) {
    escaped = true;
    scanCode = 1;
}
