// The one door between the kit and the machine it runs on, and the only header of the
// host the kit includes. Two back-ends define these procedures: the terminal's
// (host/HostTerminal.cpp, the library terminalhost) for the program, and the tests'
// fake (tests/support/FakeHost.cpp); each program links exactly one of them.
// The host knows nothing of the kit: it shows the screen it was given and hands
// the keystrokes it decodes to the sink it was given.
#pragma once
#include <cstdint>
#include <string>

#include "base/KeyStroke.h"
#include "base/MouseEvent.h"
#include "base/TextScreen.h"

// Defined by each back-end, and first in its file, so that the first complaint about a
// program linked with two is "multiple definition of `OnlyOneHostBackEndPerProgram()'".
// It does nothing.
void OnlyOneHostBackEndPerProgram();

// Takes a decoded keystroke; false when there is no room for it (it is dropped).
using KeySink = bool (*)(KeyStroke);
// Takes a mouse event at a cell of the screen; false when there is no room for it.
using MouseSink = bool (*)(const MouseEvent&);

// The screen to show and where keystrokes and mouse events go (a null sink drops
// them). Called before anything else.
void HostConnect(const VideoMemory* screen, KeySink keys, MouseSink mouse);
// Whether HostStart asks the terminal for mouse reports (base/MouseEvent.h: by
// default the terminal profile decides). Called before HostStart.
void HostUseMouse(MouseChoice choice);
// Takes the terminal. False, with a one-line reason, when it cannot be used.
bool HostStart(std::string& whyNot);
// Gives the terminal back exactly as it was found. Safe to call twice.
void HostStop();
// Shows the changes of the screen (cells, cursor) on the terminal.
void HostPresent();
// Shows the screen, then blocks until at least one keystroke or mouse event has gone
// to its sink.
void HostWaitKey();
// On: the keystrokes decoded from now on are exact keys, for a wait that takes a key
// as it was pressed (the hot key). The terminal is asked for its fullest report of
// keys where it has one (the sides of Shift, Ctrl+Shift with a letter), and a bare LF
// stays Ctrl+J. Off: back to the keys as every other wait reads them, where LF is
// Enter. Every way out of the program puts the terminal's modes back either way.
void HostExactKeys(bool on);
// Shows the screen, then waits ms milliseconds; keys typed meanwhile go to the sink.
void HostSleep(int ms);
// The bell: character 7 on standard output.
void HostBell();
// How many rows of the screen lie above the terminal's first row in what the terminal
// shows now (a terminal of fewer than 25 rows shows the rows that hold something):
// terminal row t shows screen row t + HostViewTop().
int HostViewTop();
// Milliseconds on the host's monotonic clock.
std::uint64_t HostNowMs();
