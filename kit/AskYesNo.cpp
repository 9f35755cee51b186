/*
 * Puts a yes-or-no question on one screen row and waits until a key settles it. The prompt, with
 * the default letter in brackets if there is one, is drawn once; then a loop takes keys, and
 * clicks turned into keys, passing over whatever is not an answer. The cursor's place and shape
 * are put back before returning, while the text stays on the screen.
 */
#include <cctype>
#include <string>

#include "kit/Keys.h"
#include "kit/Prompts.h"
#include "kit/Screen.h"

bool AskYesNo(std::string_view prompt, int row, int col, std::uint8_t attr, char defaultLetter,
              std::uint8_t& scanCode, PromptMouse mouse) {
    const int savedRow = Video.CursorRow, savedCol = Video.CursorCol;
    const CursorShape savedShape = Video.Shape;

    const char deflt = static_cast<char>(std::toupper(static_cast<unsigned char>(defaultLetter)));
    // With any other letter there is no default: no bracket is drawn and Enter is passed over.
    const bool hasDefault = deflt == 'Y' || deflt == 'N';
    std::string text(prompt);
    if (hasDefault) text += std::string(" [") + deflt + "] ";
    text += ' ';
    WriteAt(row, col, text, attr);
    // The cursor rests on the last blank written: a 5-character prompt at column 10 with a default
    // makes 11 characters, so it lands on column 20.
    GotoRowCol(row, col + static_cast<int>(text.size()) - 1);
    ShowTextCursor();

    // The bracketed default, "[Y]" or "[N]", answers a left click as Enter.
    const int bracket = col + static_cast<int>(prompt.size()) + 1;
    const MouseKeyArea answerArea[] = {
        {row, bracket, row, bracket + 2, MouseAction::Press, KeyEnter}};
    std::span<const MouseKeyArea> areas;
    if (hasDefault && mouse == PromptMouse::Taken) areas = answerArea;

    bool answer = false;
    for (;;) {
        const KeyWord key = WaitKeyOrMouse(areas).Key;
        const char ch = static_cast<char>(std::toupper(CharOf(key)));
        if (ch == 'Y' || ch == 'N') {
            answer = ch == 'Y';
        } else if (key == KeyEnter && hasDefault) {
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
