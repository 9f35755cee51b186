// A thread that stands by for signals while the program waits in a file operation.
// A read on a network or FUSE file system that has gone away does not end for a
// signal that has a handler: the kernel holds the signal until the read returns, so
// the handler that gives the terminal back would never run. While a guard lives, the
// thread that made it holds the signals that end or stop the program back, and the
// standing-by thread takes them instead: the handlers run there at once, give the
// terminal back and end or stop the program, which takes the waiting thread along.
//
// Windows has no such signals: there base/SignalStandbyWindows.cpp does nothing.
#pragma once

// Starts the standing-by thread, once; the terminal's back-end calls it when it has
// put its signal handlers in place. Until then (and in programs that never call it)
// a guard does nothing: signals without handlers end a program in any wait.
void StartSignalStandby();

// While it lives, the signals the standing-by thread takes are held back in this
// thread, and taken there.
struct SignalsToStandby {
    alignas(8) unsigned char Old[128];  // the thread's signal mask before
    bool Active = false;
    SignalsToStandby();
    ~SignalsToStandby();
    SignalsToStandby(const SignalsToStandby&) = delete;
    SignalsToStandby& operator=(const SignalsToStandby&) = delete;
};
