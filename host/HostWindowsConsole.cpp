// The Windows console back-end: host/Host.h on the console of Windows (conhost, Windows
// Terminal) and of Wine.
//
// HostStart makes a screen buffer of our own and shows it in place of the user's, sized
// 80x25 where the console lets a program size it (Windows Terminal does not: the view
// onto the screen then follows what shows, as on a small terminal), and takes the
// input in its own modes: key, mouse and window-size records, with no line editing,
// echo or Ctrl+C handling by the console. Frames go out as cells through
// WriteConsoleOutputW, the attribute byte as it is (the console's sixteen colours are
// the CGA's one to one), each character as its code page 437 glyph in UTF-16. Input
// comes as records from ReadConsoleInputW: key records through TranslateConsoleKey
// (host/WindowsKeys.h), which gives every keystroke its exact shift byte, right Shift
// included; mouse records to the mouse sink.
//
// Every way out gives the console back as it was found: HostStop, exit(), and the
// console's control events (Ctrl+C sent by another program, Ctrl+Break, the close
// button, log-off, shut-down) through SetConsoleCtrlHandler, whose handler restores the
// user's screen buffer, title and input modes before Windows ends the program. The
// code pages are never changed: all text goes in and out as UTF-16.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/CodePage.h"
#include "host/Host.h"
#include "host/HostOutput.h"
#include "host/WindowsKeys.h"

void OnlyOneHostBackEndPerProgram() {}

namespace {

constexpr int MinRows = 22;
constexpr int MinCols = ScreenCols;
constexpr DWORD RecordsPerRead = 64;

// What the console was, and what we put in its place.
struct ConsoleState {
    const VideoMemory* Screen = nullptr;
    KeySink KeysTo = nullptr;
    MouseSink MouseTo = nullptr;
    MouseChoice Mouse = MouseChoice::Default;

    bool Started = false;
    bool ExitHookSet = false;
    HANDLE In = INVALID_HANDLE_VALUE;
    HANDLE UserBuffer = INVALID_HANDLE_VALUE;  // the buffer shown when we came
    HANDLE Ours = INVALID_HANDLE_VALUE;        // the buffer we draw on
    DWORD SavedInMode = 0;
    wchar_t SavedTitle[512] = {};
    bool TitleSaved = false;
    bool MouseOn = false;

    // What the console shows of ours.
    bool Known = false;
    VideoMemory Shown{};
    int Rows = ScreenRows, Cols = ScreenCols;  // the window's size
    FrameView View;
    bool TooSmall = false;
    int CursorRow = -1, CursorCol = -1;
    int CursorShape = -1;

    ConsoleKeyState Keys;
    std::uint8_t Buttons = 0;  // the mouse buttons down as the last record told
    unsigned long Given = 0;   // keystrokes and mouse events handed on
};
ConsoleState Con;

// Guards the restore: the control handler runs on a thread of its own.
CRITICAL_SECTION RestoreLock;
bool RestoreLockMade = false;

// Puts the user's buffer, title and input modes back. Safe to call twice, and from
// the control handler's thread.
void GiveBack() {
    if (!RestoreLockMade) return;
    EnterCriticalSection(&RestoreLock);
    if (Con.Ours != INVALID_HANDLE_VALUE) {
        SetConsoleMode(Con.In, Con.SavedInMode);
        FlushConsoleInputBuffer(Con.In);
        SetConsoleActiveScreenBuffer(Con.UserBuffer);
        if (Con.TitleSaved) SetConsoleTitleW(Con.SavedTitle);
        CloseHandle(Con.Ours);
        Con.Ours = INVALID_HANDLE_VALUE;
    }
    LeaveCriticalSection(&RestoreLock);
}

BOOL WINAPI OnControlEvent(DWORD event) {
    // Every event ends the program, the console given back to the user first. Ctrl+C
    // reaches the program as a key where the console honours its input mode; as an
    // event (sent by another program, or by Wine's console over a terminal) it ends
    // the program as Ctrl+Break does, with the status that tells so. The close button,
    // log-off and shut-down are Windows' own to finish.
    GiveBack();
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) ExitProcess(STATUS_CONTROL_C_EXIT);
    return FALSE;
}

// The window's size in cells, from the buffer's window rectangle.
bool WindowSize(int& rows, int& cols) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(Con.Ours, &info)) return false;
    rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    cols = info.srWindow.Right - info.srWindow.Left + 1;
    return true;
}

// 80x25 where the console allows it: the window shrunk to fit first (a buffer is never
// smaller than its window), then the buffer, then the window grown to it.
void AskForScreenSize() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(Con.Ours, &info)) return;
    SMALL_RECT small{
        0, 0,
        static_cast<SHORT>(std::min<int>(info.srWindow.Right - info.srWindow.Left, ScreenCols - 1)),
        static_cast<SHORT>(
            std::min<int>(info.srWindow.Bottom - info.srWindow.Top, ScreenRows - 1))};
    SetConsoleWindowInfo(Con.Ours, TRUE, &small);
    SetConsoleScreenBufferSize(Con.Ours, COORD{ScreenCols, ScreenRows});
    SMALL_RECT whole{0, 0, ScreenCols - 1, ScreenRows - 1};
    SetConsoleWindowInfo(Con.Ours, TRUE, &whole);
}

void ClearOurs() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(Con.Ours, &info)) return;
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD done;
    FillConsoleOutputCharacterW(Con.Ours, L' ', cells, COORD{0, 0}, &done);
    FillConsoleOutputAttribute(Con.Ours, 0x07, cells, COORD{0, 0}, &done);
}

// Looks at the window's size again: a new view, or the notice that it is too small.
void TakeWindowSize() {
    int rows = ScreenRows, cols = ScreenCols;
    if (!WindowSize(rows, cols)) return;
    Con.Rows = rows;
    Con.Cols = cols;
    Con.TooSmall = rows < MinRows || cols < MinCols;
    Con.Known = false;
    ClearOurs();
    if (Con.TooSmall) {
        const std::wstring need = L"zolcfg needs a console of at least 80x22; this one is " +
                                  std::to_wstring(cols) + L"x" + std::to_wstring(rows) +
                                  L". Keys are ignored until then.";
        DWORD done;
        WriteConsoleOutputCharacterW(Con.Ours, need.c_str(), static_cast<DWORD>(need.size()),
                                     COORD{0, 0}, &done);
        CONSOLE_CURSOR_INFO hidden{25, FALSE};
        SetConsoleCursorInfo(Con.Ours, &hidden);
        Con.CursorShape = -1;
    }
}

wchar_t WideGlyph(std::uint8_t code) {
    const char* utf8 = GlyphUtf8(code);
    char32_t u = U' ';
    if (DecodeUtf8One(utf8, static_cast<int>(std::strlen(utf8)), u) <= 0 || u > 0xFFFF) u = U'?';
    return static_cast<wchar_t>(u);
}

void PlaceCursor(const VideoMemory& screen) {
    // While the screen's cursor is hidden it rests on the selection, for screen readers
    // and magnifiers that follow it.
    int row = screen.CursorRow, col = screen.CursorCol;
    const bool hidden = screen.Shape == CursorShape::Hidden;
    if (hidden && screen.FocusRow > 0) {
        row = screen.FocusRow;
        col = screen.FocusCol;
    }
    const int onRow = row - Con.View.Top;
    const bool inView = onRow >= 1 && onRow <= Con.View.Rows && col >= 1 && col <= ScreenCols;
    const int shape = hidden || !inView ? 0 : screen.Shape == CursorShape::Block ? 2 : 1;
    if (shape != Con.CursorShape) {
        CONSOLE_CURSOR_INFO info{shape == 2 ? 100u : 25u, shape != 0 ? TRUE : FALSE};
        SetConsoleCursorInfo(Con.Ours, &info);
        Con.CursorShape = shape;
    }
    if (inView && (row != Con.CursorRow || col != Con.CursorCol)) {
        SetConsoleCursorPosition(Con.Ours,
                                 COORD{static_cast<SHORT>(col - 1), static_cast<SHORT>(onRow - 1)});
        Con.CursorRow = row;
        Con.CursorCol = col;
    }
}

// Writes the rectangle of cells that changed since the last frame, in one call.
void Present() {
    if (!Con.Started || Con.Ours == INVALID_HANDLE_VALUE || Con.TooSmall || Con.Screen == nullptr)
        return;
    const VideoMemory& screen = *Con.Screen;
    const FrameView view = ChooseView(screen, std::min(Con.Rows, ScreenRows), ColourMode::Ansi16);
    if (!(view == Con.View)) Con.Known = false;
    Con.View = view;
    int top = ScreenRows, bottom = -1, left = ScreenCols, right = -1;
    for (int r = view.Top; r < view.Top + view.Rows; ++r)
        for (int c = 0; c < ScreenCols; ++c)
            if (!Con.Known || !(screen.Cells[r][c] == Con.Shown.Cells[r][c])) {
                top = std::min(top, r);
                bottom = std::max(bottom, r);
                left = std::min(left, c);
                right = std::max(right, c);
            }
    if (bottom >= 0) {
        const int h = bottom - top + 1, w = right - left + 1;
        CHAR_INFO cells[ScreenRows * ScreenCols];
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                const Cell cell = screen.Cells[top + r][left + c];
                cells[r * w + c].Char.UnicodeChar = WideGlyph(cell.Char);
                cells[r * w + c].Attributes = cell.Attr;
            }
        SMALL_RECT at{static_cast<SHORT>(left), static_cast<SHORT>(top - view.Top),
                      static_cast<SHORT>(right), static_cast<SHORT>(bottom - view.Top)};
        WriteConsoleOutputW(Con.Ours, cells, COORD{static_cast<SHORT>(w), static_cast<SHORT>(h)},
                            COORD{0, 0}, &at);
    }
    Con.Shown = screen;
    Con.Known = true;
    PlaceCursor(screen);
}

void GiveKey(KeyStroke stroke) {
    ++Con.Given;
    if (Con.KeysTo != nullptr) Con.KeysTo(stroke);
}

void TakeKey(const KEY_EVENT_RECORD& k) {
    const ConsoleKeyRecord record{k.bKeyDown != FALSE,
                                  k.wRepeatCount,
                                  k.wVirtualKeyCode,
                                  k.wVirtualScanCode,
                                  static_cast<char16_t>(k.uChar.UnicodeChar),
                                  k.dwControlKeyState};
    KeyStroke stroke;
    if (!TranslateConsoleKey(record, Con.Keys, stroke) || Con.TooSmall) return;
    const int times = record.Down ? std::clamp<int>(record.Repeat, 1, 16) : 1;
    for (int i = 0; i < times; ++i) GiveKey(stroke);
}

void GiveMouse(MouseAction action, std::uint8_t button, const MOUSE_EVENT_RECORD& m) {
    const int row = m.dwMousePosition.Y + 1 + Con.View.Top;
    const int col = m.dwMousePosition.X + 1;
    const bool onScreen = row >= 1 && row <= ScreenRows && col >= 1 && col <= ScreenCols;
    std::uint8_t shift = 0;
    if (m.dwControlKeyState & ConShift) shift |= ShiftLeft;
    if (m.dwControlKeyState & (ConLeftCtrl | ConRightCtrl)) shift |= ShiftCtrl;
    if (m.dwControlKeyState & (ConLeftAlt | ConRightAlt)) shift |= ShiftAlt;
    const MouseEvent ev{action, button, onScreen ? row : 0, onScreen ? col : 0, shift};
    ++Con.Given;
    if (Con.MouseTo != nullptr) Con.MouseTo(ev);
}

void TakeMouse(const MOUSE_EVENT_RECORD& m) {
    if (!Con.MouseOn || Con.TooSmall) return;
    if (m.dwEventFlags & MOUSE_WHEELED) {
        const auto delta = static_cast<SHORT>(HIWORD(m.dwButtonState));
        GiveMouse(delta > 0 ? MouseAction::WheelUp : MouseAction::WheelDown, 0, m);
        return;
    }
    if (m.dwEventFlags & (MOUSE_MOVED | MOUSE_HWHEELED)) return;
    // The console's button bits: 1 left, 2 right, 4 the middle (second from the left).
    const std::uint8_t now = static_cast<std::uint8_t>(
        ((m.dwButtonState & FROM_LEFT_1ST_BUTTON_PRESSED) ? MouseLeft : 0) |
        ((m.dwButtonState & RIGHTMOST_BUTTON_PRESSED) ? MouseRight : 0) |
        ((m.dwButtonState & FROM_LEFT_2ND_BUTTON_PRESSED) ? MouseMiddle : 0));
    for (const std::uint8_t b : {MouseLeft, MouseRight, MouseMiddle}) {
        if ((now & b) && !(Con.Buttons & b)) GiveMouse(MouseAction::Press, b, m);
        if (!(now & b) && (Con.Buttons & b)) GiveMouse(MouseAction::Release, b, m);
    }
    Con.Buttons = now;
}

// Waits up to timeoutMs (INFINITE: no limit) for records and takes what came.
void ReadRecords(DWORD timeoutMs) {
    if (WaitForSingleObject(Con.In, timeoutMs) != WAIT_OBJECT_0) return;
    INPUT_RECORD records[RecordsPerRead];
    DWORD n = 0;
    if (!ReadConsoleInputW(Con.In, records, RecordsPerRead, &n)) {
        // No console any more: nothing will ever come.
        HostStop();
        std::exit(1);
    }
    for (DWORD i = 0; i < n; ++i) {
        const INPUT_RECORD& r = records[i];
        if (r.EventType == KEY_EVENT)
            TakeKey(r.Event.KeyEvent);
        else if (r.EventType == MOUSE_EVENT)
            TakeMouse(r.Event.MouseEvent);
        else if (r.EventType == WINDOW_BUFFER_SIZE_EVENT)
            TakeWindowSize();
    }
}

void Wait(bool untilKey, int ms) {
    const unsigned long before = Con.Given;
    const std::uint64_t end = HostNowMs() + static_cast<std::uint64_t>(ms < 0 ? 0 : ms);
    for (;;) {
        Present();
        const std::uint64_t now = HostNowMs();
        if (!Con.TooSmall && (untilKey ? Con.Given != before : now >= end)) return;
        ReadRecords(untilKey || Con.TooSmall ? INFINITE : static_cast<DWORD>(end - now));
    }
}

}  // namespace

void HostConnect(const VideoMemory* screen, KeySink keys, MouseSink mouse) {
    Con.Screen = screen;
    Con.KeysTo = keys;
    Con.MouseTo = mouse;
}

void HostUseMouse(MouseChoice choice) { Con.Mouse = choice; }

bool HostStart(std::string& whyNot) {
    if (Con.Started) return true;
    Con.In = GetStdHandle(STD_INPUT_HANDLE);
    Con.UserBuffer = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    if (Con.In == INVALID_HANDLE_VALUE || !GetConsoleMode(Con.In, &Con.SavedInMode)) {
        whyNot = "standard input is not a console";
        return false;
    }
    if (Con.UserBuffer == INVALID_HANDLE_VALUE || !GetConsoleMode(Con.UserBuffer, &mode)) {
        whyNot = "standard output is not a console";
        return false;
    }
    if (!RestoreLockMade) {
        InitializeCriticalSection(&RestoreLock);
        RestoreLockMade = true;
    }
    // Every way out is covered before the console is changed in any way.
    if (!Con.ExitHookSet) {
        std::atexit([] { HostStop(); });
        SetConsoleCtrlHandler(OnControlEvent, TRUE);
        Con.ExitHookSet = true;
    }
    Con.TitleSaved =
        GetConsoleTitleW(Con.SavedTitle, static_cast<DWORD>(std::size(Con.SavedTitle))) > 0;
    EnterCriticalSection(&RestoreLock);
    Con.Ours =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    LeaveCriticalSection(&RestoreLock);
    if (Con.Ours == INVALID_HANDLE_VALUE) {
        whyNot = "cannot make a console screen buffer";
        return false;
    }
    AskForScreenSize();
    int rows = 0, cols = 0;
    if (WindowSize(rows, cols) && (rows < MinRows || cols < MinCols)) {
        GiveBack();
        whyNot = "the console is " + std::to_string(cols) + "x" + std::to_string(rows) +
                 "; zolcfg needs at least " + std::to_string(MinCols) + "x" +
                 std::to_string(MinRows);
        return false;
    }
    Con.MouseOn = Con.Mouse != MouseChoice::Off;
    // Records, not lines: no echo, no line editing, Ctrl+C as a key. Quick Edit would
    // take the mouse for selecting text; it comes back with the user's modes.
    DWORD in = ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;
    if (Con.MouseOn)
        in |= ENABLE_MOUSE_INPUT;
    else
        in |= Con.SavedInMode & ENABLE_QUICK_EDIT_MODE;
    SetConsoleMode(Con.In, in);
    SetConsoleMode(Con.Ours, ENABLE_PROCESSED_OUTPUT);
    SetConsoleActiveScreenBuffer(Con.Ours);
    SetConsoleTitleW(L"zolcfg");
    Con.Keys = ConsoleKeyState{};
    Con.Buttons = 0;
    Con.CursorRow = Con.CursorCol = Con.CursorShape = -1;
    Con.View = FrameView{};
    Con.Started = true;
    TakeWindowSize();
    return true;
}

void HostStop() {
    if (!Con.Started) return;
    Con.Started = false;
    GiveBack();
}

void HostPresent() { Present(); }

void HostWaitKey() { Wait(true, 0); }

// The console's records are exact keys at every wait: nothing to switch.
void HostExactKeys(bool) {}

void HostSleep(int ms) {
    if (!Con.Started) {
        Sleep(static_cast<DWORD>(ms < 0 ? 0 : ms));
        return;
    }
    Wait(false, ms);
}

void HostBell() {
    Present();
    if (Con.Started) {
        // BEL through the processed output of our buffer sounds and prints nothing.
        DWORD done;
        WriteConsoleW(Con.Ours, L"\a", 1, &done, nullptr);
        Con.CursorRow = Con.CursorCol = -1;
        PlaceCursor(*Con.Screen);
    } else {
        std::fputc('\a', stdout);
        std::fflush(stdout);
    }
}

int HostViewTop() { return Con.View.Top; }

std::uint64_t HostNowMs() { return GetTickCount64(); }
