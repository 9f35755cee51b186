#include <cctype>
#include <string>

#include "kit/Keys.h"
#include "kit/Prompts.h"
#include "kit/Screen.h"

bool AskYesNo(std::string_view prompt, int row, int col, std::uint8_t attr, char defaultLetter,
              std::uint8_t& scanCode) {
    const int savedRow = Video.CursorRow, savedCol = Video.CursorCol;
    const CursorShape savedShape = Video.Shape;

    const char deflt = static_cast<char>(std::toupper(static_cast<unsigned char>(defaultLetter)));
    std::string text(prompt);
    if (deflt == 'Y' || deflt == 'N') text += std::string(" [") + deflt + "] ";
    text += ' ';
    WriteAt(row, col, text, attr);
    GotoRowCol(row, col + static_cast<int>(text.size()) - 1);
    ShowTextCursor();

    bool answer = false;
    for (;;) {
        const KeyWord key = WaitKey();
        const char ch = static_cast<char>(std::toupper(CharOf(key)));
        if (ch == 'Y' || ch == 'N') {
            answer = ch == 'Y';
        } else if (key == KeyEnter && (deflt == 'Y' || deflt == 'N')) {
            answer = deflt == 'Y';
        } else {
            continue;
        }
        scanCode = ScanOf(key);
        break;
    }
    GotoRowCol(savedRow, savedCol);
    SetCursorShape(savedShape);
    return answer;
}
