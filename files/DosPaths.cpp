#include "files/DosPaths.h"

#include <algorithm>

namespace {

// The volumes in the order DOS lettered them from C: on.
std::vector<int> DosOrder(std::vector<int> numbers) {
    std::sort(numbers.begin(), numbers.end());
    std::vector<int> order;
    const auto primary = [](int n) { return n >= 1 && n <= 4; };
    const auto first = std::find_if(numbers.begin(), numbers.end(), primary);
    if (first != numbers.end()) order.push_back(*first);
    for (const int n : numbers)
        if (n >= 5) order.push_back(n);
    for (const int n : numbers)
        if (primary(n) && (first == numbers.end() || n != *first)) order.push_back(n);
    return order;
}

}  // namespace

DosPath ReadDosPath(const std::string& text) {
    DosPath out;
    if (text.size() >= 2 && text[1] == ':' &&
        ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'))) {
        out.Drive = static_cast<char>(text[0] & ~0x20);
        out.Path = text.substr(2);
    } else {
        out.Path = text;
    }
    return out;
}

char DriveOf(int partition, const std::vector<int>& fatPartitions) {
    if (partition == 0) return 'A';
    const std::vector<int> order = DosOrder(fatPartitions);
    const auto at = std::find(order.begin(), order.end(), partition);
    if (at == order.end() || at - order.begin() > 'Z' - 'C') return 0;
    return static_cast<char>('C' + (at - order.begin()));
}

int PartitionOf(char drive, const std::vector<int>& fatPartitions) {
    const std::vector<int> order = DosOrder(fatPartitions);
    const int index = drive - 'C';
    if (index < 0 || index >= static_cast<int>(order.size())) return -1;
    return order[static_cast<std::size_t>(index)];
}
