#include "base/SignalStandby.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/select.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

static_assert(sizeof(sigset_t) <= sizeof(SignalsToStandby::Old), "room for a signal mask");

namespace {

// The thread's orders through a pipe, and its answer that it holds them back again.
int Orders[2] = {-1, -1};
int Answers[2] = {-1, -1};
std::atomic<bool> Running{false};
constexpr char Take = 't', Leave = 'l';

// Every signal but those the kernel sends a thread for what it did itself, which
// must reach that thread.
sigset_t TakenSignals() {
    sigset_t set;
    sigfillset(&set);
    const int own[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGXFSZ, SIGPIPE};
    for (const int sig : own) sigdelset(&set, sig);
    return set;
}

bool ReadByte(int fd, char& c) {
    for (;;) {
        const ssize_t n = read(fd, &c, 1);
        if (n == 1) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

void WriteByte(int fd, char c) {
    while (write(fd, &c, 1) < 0 && errno == EINTR) {
    }
}

// Waits for orders; while told to take the signals, waits with them open to it.
void* StandBy(void*) {
    sigset_t all, open;
    sigfillset(&all);
    const sigset_t taken = TakenSignals();
    sigfillset(&open);
    for (int sig = 1; sig < NSIG; ++sig)
        if (sigismember(&taken, sig) == 1) sigdelset(&open, sig);
    bool taking = false;
    for (;;) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(Orders[0], &readable);
        const int ready =
            pselect(Orders[0] + 1, &readable, nullptr, nullptr, nullptr, taking ? &open : &all);
        if (ready < 0) continue;  // a signal taken: its handler has run
        char order;
        if (!ReadByte(Orders[0], order)) return nullptr;
        if (order == Take) {
            taking = true;
            continue;
        }
        // A handler that ran here as the order came, or runs now, may have raised its
        // signal again for this thread (to end or stop the program by it): every such
        // one is taken before the signals are held back again, or it would wait here
        // for ever. A look that took a signal is made again.
        const timespec now{0, 0};
        while (pselect(0, nullptr, nullptr, nullptr, &now, &open) < 0 && errno == EINTR) {
        }
        taking = false;
        WriteByte(Answers[1], Leave);
    }
}

bool MakePipe(int (&fds)[2]) {
    if (pipe(fds) != 0) return false;
    for (const int fd : fds) fcntl(fd, F_SETFD, FD_CLOEXEC);
    return true;
}

}  // namespace

void StartSignalStandby() {
    if (Running.load()) return;
    if (!MakePipe(Orders)) return;
    if (!MakePipe(Answers)) {
        close(Orders[0]);
        close(Orders[1]);
        return;
    }
    // Made with every signal held, so that it takes none before it is told to.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    pthread_t thread;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, 64 * 1024);
    const bool made = pthread_create(&thread, &attr, StandBy, nullptr) == 0;
    pthread_attr_destroy(&attr);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    Running.store(made);
}

SignalsToStandby::SignalsToStandby() : Old{} {
    if (!Running.load()) return;
    const sigset_t taken = TakenSignals();
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &taken, &old);
    std::memcpy(Old, &old, sizeof old);
    WriteByte(Orders[1], Take);
    Active = true;
}

SignalsToStandby::~SignalsToStandby() {
    if (!Active) return;
    // Not before the other thread holds them back again: a signal it is handling
    // now ends or stops the program before this one goes on.
    WriteByte(Orders[1], Leave);
    char answer;
    ReadByte(Answers[0], answer);
    sigset_t old;
    std::memcpy(&old, Old, sizeof old);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}
