/*
 * Collects the key words by asking BiosKeyWord about each key in turn, without and then with Num
 * Lock.
 */
#include "kit/Keys.h"

#include "base/BiosKeys.h"

std::vector<KeyWord> DeliveredKeys(std::uint8_t shift) {
    const auto held =
        static_cast<std::uint8_t>(shift & (ShiftLeft | ShiftRight | ShiftCtrl | ShiftAlt));
    std::vector<KeyWord> keys;
    for (const std::uint8_t locks : {std::uint8_t{0}, ShiftNumLock}) {
        for (int key = 1; key < static_cast<int>(PcKey::Count); ++key) {
            KeyWord word = 0;
            if (BiosKeyWord(static_cast<PcKey>(key), static_cast<std::uint8_t>(held | locks), word))
                keys.push_back(word);
        }
    }
    // A word delivered in both Num Lock states is listed twice.
    return keys;
}
