// How long the back-end waits for the terminal's answers, as tables of explicit times
// (milliseconds since the terminal was taken).
#include <gtest/gtest.h>

#include <string>

#include "host/TerminalReplies.h"

namespace {

std::string Named(const ReplyTimes& t) {
    return "probe at " + std::to_string(t.ProbeAt) + ", round trip " +
           std::to_string(t.RoundTripMs) + ", last query at " + std::to_string(t.AskedAt);
}

}  // namespace

TEST(TerminalReplies, LeavingWaitsAsLongAsTheRoundTripSaysWithinItsBounds) {
    const struct {
        ReplyTimes Times;
        int Deadline;
    } cases[] = {
        // A quick terminal: three round trips, but never less than the floor.
        {{10, 2, 4000}, 4000 + ReplyWaitMs},
        {{10, 200, 4000}, 4000 + 600},
        // A slow one: three round trips up to the cap.
        {{10, 1000, 4000}, 4000 + 3000},
        {{10, 3000, 4000}, 4000 + 9000},
        {{10, 8000, 9000}, 9000 + ReplyWaitCapMs},  // answers 8 s late: all 8 s waited for
        {{10, 3400, 9000}, 9000 + ReplyWaitCapMs},
        {{10, 60000, 9000}, 9000 + ReplyWaitCapMs},
        // Left before the probe was sent: the exit's query alone.
        {{-1, -1, 0}, 0 + ReplyWaitCapMs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Named(c.Times));
        EXPECT_EQ(RepliesDeadline(c.Times), c.Deadline);
    }
}

TEST(TerminalReplies, AProbeNotAnsweredYetIsWaitedForUpToTheCapAfterTheLastQuery) {
    const struct {
        ReplyTimes Times;
        int Now;
        bool Never;
        int Deadline;
    } cases[] = {
        // Left before the answer to the probe: it may still come, and the answer to the
        // query that leaving sent comes a round trip after that one.
        {{10, -1, 10}, 3000, false, 10 + ReplyWaitCapMs},
        {{10, -1, 3000}, 3000, false, 3000 + ReplyWaitCapMs},
        {{10, -1, 9000}, 9000, false, 9000 + ReplyWaitCapMs},
        {{10, -1, 10}, 10 + ReplyWaitCapMs - 1, false, 10 + ReplyWaitCapMs},
        // The whole cap passed without an answer: this terminal does not answer.
        {{10, -1, 10}, 10 + ReplyWaitCapMs, true, 10 + ReplyWaitCapMs},
        // Answered: it answers, however long it took.
        {{10, 9000, 10}, 60000, false, 10 + ReplyWaitCapMs},
        // Not even probed yet: nothing to go by.
        {{-1, -1, 0}, 60000, false, ReplyWaitCapMs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Named(c.Times) + ", now " + std::to_string(c.Now));
        EXPECT_EQ(NeverAnswers(c.Times, c.Now), c.Never);
        EXPECT_EQ(RepliesDeadline(c.Times), c.Deadline);
    }
}
