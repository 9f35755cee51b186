// How long to wait for the terminal's answers to our queries: rules over explicit
// times, in milliseconds since the terminal was taken, so that they can be tested
// without waiting. The back-end keeps the times (where its signal handlers read them
// too) and asks these.
#pragma once

// How long leaving waits for the answer to its last query, so that a terminal slow to
// answer (a remote one) does not answer into the shell: RoundTrips times the round
// trip measured at start (from the probe to its answer), within ReplyWaitMs and
// ReplyWaitCapMs. A terminal that has not answered the probe yet counts as slow: the
// wait is up to the cap after the last query, for every answer still due. One that lets
// the cap pass after the probe without an answer never answers, and is not waited for.
// The manual names the cap.
constexpr int ReplyWaitMs = 500;
constexpr int ReplyWaitCapMs = 10000;
constexpr int RoundTrips = 3;

struct ReplyTimes {
    int ProbeAt = -1;      // when the start-up probe went; -1: not yet
    int RoundTripMs = -1;  // from the probe to its answer; -1: no answer yet
    int AskedAt = 0;       // when the last query went
};

// The probe has gone unanswered for the whole cap: this terminal does not answer.
bool NeverAnswers(const ReplyTimes& t, int now);

// Until when leaving waits for the answers still due.
int RepliesDeadline(const ReplyTimes& t);
