#include "kit/Keys.h"

#include "host/HostInput.h"

std::vector<KeyWord> DeliveredKeys(std::uint8_t shift) {
    const auto mods = static_cast<std::uint8_t>(
        ((shift & (ShiftLeft | ShiftRight)) ? ModShift : 0) | ((shift & ShiftCtrl) ? ModCtrl : 0) |
        ((shift & ShiftAlt) ? ModAlt : 0));
    std::vector<KeyWord> keys;
    for (const std::uint8_t locks : {std::uint8_t{0}, ShiftNumLock}) {
        DecodeOptions options;
        options.LockBits = locks;
        for (int key = 1; key < static_cast<int>(PcKey::Count); ++key) {
            KeyStroke stroke;
            if (TranslateKey(static_cast<PcKey>(key), mods, options, stroke))
                keys.push_back(stroke.Key);
        }
    }
    return keys;
}
