// The yes/no settings, one question each, answered into one switch byte; and the
// questions asked before changes are lost: unsaved edits, or another program's change
// on disk.
#include <cstdint>

#include "dialogs/Dialogs.h"
#include "kit/Prompts.h"
#include "kit/Screen.h"
#include "kit/Windows.h"

namespace {

// Every yes/no dialog's window: rows 15 to 19 from column 20, the question on its
// middle row; only the width is the setting's.
constexpr int WindowRow = 15, WindowCol = 20, WindowHeight = 5;
constexpr int QuestionRow = 17;
constexpr int QuestionCol = 23;

}  // namespace

// The header, question and width, the reading of the switch and what each answer
// stores come from the setting's row (config/ConfigBlock.h); the disk swap question
// asks the inverse of its field: yes means no EMS.
void SwitchDialog(const Setting& s) {
    const std::uint8_t attr = ColourAttr(DialogFore, 0);
    HideTextCursor();
    OpenWindow(WindowRow, WindowCol, WindowHeight, s.Width, attr, s.Header);
    // The answer that keeps what the field now reads as is proposed.
    const bool on = SwitchOn(s, SettingValue(s, ConfigBlock));
    const char deflt = on == (s.YesStores == 1) ? 'Y' : 'N';
    std::uint8_t scanCode = 0;  // not used: only the answer counts
    const bool yes = AskYesNo(s.Dialog, QuestionRow, QuestionCol, attr, deflt, scanCode);
    SetSettingValue(s, ConfigBlock, yes ? s.YesStores : 1 - s.YesStores);
    HideTextCursor();
    CloseWindow();
}

namespace {

// A question asked before something is lost, in a window of its own: N proposed.
bool AskBeforeLoss(const char* header, const char* question) {
    const std::uint8_t attr = ColourAttr(DialogFore, 0);
    HideTextCursor();
    OpenWindow(WindowRow, WindowCol, WindowHeight, 40, attr, header);
    std::uint8_t scanCode = 0;
    const bool yes = AskYesNo(question, QuestionRow, QuestionCol, attr, 'N', scanCode);
    HideTextCursor();
    CloseWindow();
    return yes;
}

}  // namespace

bool DropChangesDialog(const char* question) {
    return AskBeforeLoss("[ Changes not saved ]", question);
}

bool OverwriteChangeDialog() {
    return AskBeforeLoss("[ ZOL.EXE changed on disk ]", "Save over its new settings?");
}
