// The one door between the kit and the machine it runs on. The terminal back-end
// (kit/HostTerminal.cpp) implements it for real; tests link a fake instead.
// Everything above the kit sees only Video, the keyboard queue and these calls.
#pragma once
#include <cstdint>
#include <string>

// Takes the terminal. False, with a one-line reason, when it cannot be used.
bool HostStart(std::string& whyNot);
// Gives the terminal back exactly as it was found. Safe to call twice.
void HostStop();
// Shows the changes in Video (cells, cursor) on the terminal.
void HostPresent();
// Shows the screen, then blocks until at least one keystroke is queued.
void HostWaitKey();
// Shows the screen, then waits ms milliseconds; keys typed meanwhile are queued.
void HostSleep(int ms);
// The bell: character 7 on standard output.
void HostBell();
// Milliseconds on the host's monotonic clock.
std::uint64_t HostNowMs();
