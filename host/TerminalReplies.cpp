#include "host/TerminalReplies.h"

#include <algorithm>

bool NeverAnswers(const ReplyTimes& t, int now) {
    return t.RoundTripMs < 0 && t.ProbeAt >= 0 && now - t.ProbeAt >= ReplyWaitCapMs;
}

int RepliesDeadline(const ReplyTimes& t) {
    if (t.RoundTripMs < 0) return t.AskedAt + ReplyWaitCapMs;
    const int wait = RoundTrips * std::min(t.RoundTripMs, ReplyWaitCapMs);
    return t.AskedAt + std::clamp(wait, ReplyWaitMs, ReplyWaitCapMs);
}
