// The block's bytes that no setting holds, but for the signature: where a test puts
// values that Get must load and Save, --set and --reset must leave as they are. Taken
// from the settings' table, so a setting that takes some of them moves the tests
// with it. Header only, for the test programs of every layer.
#pragma once
#include <cstddef>
#include <vector>

#include "config/ConfigBlock.h"

inline std::vector<std::size_t> ReservedOffsets() {
    std::vector<std::size_t> out;
    for (const FieldPlace& f : UnheldFields)
        if (f.Offset != offsetof(ConfigBlockImage, Signature))
            for (std::size_t i = 0; i < f.Size; ++i) out.push_back(f.Offset + i);
    return out;
}
