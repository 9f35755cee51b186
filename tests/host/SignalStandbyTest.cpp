// The thread that stands by for signals during file operations: a signal sent while
// the guard lives is handled there, and one that the handler raises again to end the
// program by it ends the program, also when the guard ends while the handler runs.
// Each case runs in a child process, which the signal is to end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "base/SignalStandby.h"

namespace {

volatile sig_atomic_t HandlerStarted = 0;
volatile sig_atomic_t GuardEnding = 0;
volatile sig_atomic_t HandledBy = 0;  // 1: the main thread, 2: another

pid_t MainThread = 0;

// As the terminal's end-signal handler does: its work, then the signal again with
// its default action.
void OnSignal(int sig) {
    HandledBy = gettid() == MainThread ? 1 : 2;
    HandlerStarted = 1;
    while (!GuardEnding) {
    }
    const timespec pause{0, 50 * 1000 * 1000};  // the guard's end meanwhile
    nanosleep(&pause, nullptr);
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

TEST(SignalStandby, ASignalDuringAGuardEndsTheProgramFromTheStandingByThread) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        MainThread = gettid();
        signal(SIGUSR1, OnSignal);
        StartSignalStandby();
        {
            const SignalsToStandby standby;
            kill(getpid(), SIGUSR1);
            while (!HandlerStarted) {
            }
            GuardEnding = 1;
        }
        // Only a signal left pending for ever lets the child get here.
        _exit(HandledBy == 2 ? 3 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status))
        << "exit " << WEXITSTATUS(status) << " (3: handled by the standing-by thread, not ended)";
    EXPECT_EQ(WTERMSIG(status), SIGUSR1);
}
