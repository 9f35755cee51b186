// The hot key dialog: shows the present hot key, captures a new one, names it and
// asks whether it is right, until the user says yes.
#include <algorithm>
#include <string>
#include <string_view>

#include "dialogs/Dialogs.h"
#include "dialogs/HotKey.h"
#include "dialogs/KeyNames.h"
#include "kit/Input.h"
#include "kit/Prompts.h"
#include "kit/Screen.h"
#include "kit/Windows.h"

namespace {

constexpr int WindowRow = 15, WindowCol = 20, WindowHeight = 7, WindowWidth = 60;
// The columns inside the frame.
constexpr int InnerLeft = WindowCol + 1, InnerRight = WindowCol + WindowWidth - 2;

void BlankRow(int row, std::uint8_t attr) {
    WriteAt(row, InnerLeft, std::string(InnerRight - InnerLeft + 1, ' '), attr);
}

// Writes text from col, or further left (down to the first inner column) when it
// would reach the frame; what still does not fit is cut at the last inner column.
// A name loaded from the file may be 40 characters, too long behind its caption.
void WriteInside(int row, int col, std::string_view text, std::uint8_t attr) {
    const int length = static_cast<int>(text.size());
    if (col + length - 1 > InnerRight) col = std::max(InnerLeft, InnerRight + 1 - length);
    WriteAt(row, col, text.substr(0, static_cast<std::size_t>(InnerRight - col + 1)), attr);
}

}  // namespace

void HotKeyDialog(WordRef hotKeyCode, NameField& hotKeyName) {
    const std::uint8_t attr = ColourAttr(DialogFore, 0);
    HideTextCursor();
    OpenWindow(WindowRow, WindowCol, WindowHeight, WindowWidth, attr,
               "[ Enter Your Hot Key Selection ]");
    // A hot key is a key: the whole dialog, its question too, leaves the mouse alone.
    std::uint8_t answerScan = 0;
    do {
        for (int row : {16, 18, 19, 20}) BlankRow(row, attr);
        // The name is DOS data: its bytes are shown as the DOS screen shows them, each
        // as its code page 437 glyph, which the host draws and never sends as a byte.
        WriteInside(16, 26, "Your present Hot Key is " + NameText(hotKeyName), attr);
        WriteInside(17, 36, "Enter your new Hot Key...", attr);
        SetFocus(17, 36);  // the request is what a screen reader should read now
        CaptureHotKey(hotKeyCode);
        SetFocus(0, 0);
        const std::string name = MakeHotKeyName(hotKeyCode.Get());
        WriteInside(19, 26, "Your choice is " + name, attr);
        // Stored before the question, so the name matches the code on every path.
        StoreName(hotKeyName, name);
    } while (!AskYesNo("Is this correct? ", 20, 39, attr, 'Y', answerScan, PromptMouse::Ignored));
    HideTextCursor();
    CloseWindow();
}
