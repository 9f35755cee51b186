#include "tests/support/CommandStory.h"

#include "kit/Windows.h"
#include "tests/support/FakeHost.h"

std::vector<std::string> CommandStory() {
    std::vector<std::string> out;
    for (const auto& e : Timeline) {
        if (e.What == TimelineEvent::Bell) {
            out.push_back("bell");
        } else if (e.Ms != ExplodeStepMs) {
            std::string text = TextAt(e.Screen, 17, 27, 28);
            text.erase(text.find_last_not_of(' ') + 1);
            out.push_back(std::to_string(e.Ms) + " " + text);
        }
    }
    return out;
}
