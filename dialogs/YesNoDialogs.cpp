// The three yes/no settings, one question each, answered into one switch byte; and
// the question asked before changes not saved are dropped.
#include <cstdint>

#include "dialogs/Dialogs.h"
#include "kit/Colours.h"
#include "kit/Prompts.h"
#include "kit/Screen.h"
#include "kit/Windows.h"

namespace {

struct YesNoSetting {
    int Row, Col, Height, Width;  // of the window
    const char* Header;
    const char* Question;
    std::uint8_t ConfigBlockImage::*Field;
    bool (*IsOn)();                    // the block's reading of the switch
    char LetterWhenOn, LetterWhenOff;  // the default answer shown
    std::uint8_t YesStores, NoStores;
};

// The disk swap question asks the inverse of its field: yes means no EMS.
// clang-format off
constexpr YesNoSetting YesNoSettings[] = {
    // window       header                        question                              field                           reading        on   off  yes no
    {15, 20, 5, 44, "[ Sounds or Window ]",       "Want to display results on screen?", &ConfigBlockImage::SoundNotify, SoundNotifyOn, 'N', 'Y', 0,  1},
    {15, 20, 5, 40, "[ Swap or Full TSR ]",       "Do you want to use Swap mode?",      &ConfigBlockImage::SwapMode,    SwapModeOn,    'Y', 'N', 1,  0},
    {15, 20, 5, 40, "[ Force to use Disk Swap ]", "Use Disk Swapping Only Mode?",       &ConfigBlockImage::AllowEms,    AllowEmsOn,    'N', 'Y', 0,  1},
};
// clang-format on

constexpr int QuestionRow = 17;
constexpr int QuestionCol = 23;

void AskSetting(const YesNoSetting& s) {
    const std::uint8_t attr = ColourAttr(DialogFore, 0);
    HideTextCursor();
    OpenWindow(s.Row, s.Col, s.Height, s.Width, attr, s.Header);
    const char deflt = s.IsOn() ? s.LetterWhenOn : s.LetterWhenOff;
    std::uint8_t scanCode = 0;  // not used: only the answer counts
    const bool yes = AskYesNo(s.Question, QuestionRow, QuestionCol, attr, deflt, scanCode);
    ConfigBlock.*s.Field = yes ? s.YesStores : s.NoStores;
    HideTextCursor();
    CloseWindow();
}

}  // namespace

bool DropChangesDialog(const char* question) {
    const std::uint8_t attr = ColourAttr(DialogFore, 0);
    HideTextCursor();
    OpenWindow(15, 20, 5, 40, attr, "[ Changes not saved ]");
    std::uint8_t scanCode = 0;
    const bool yes = AskYesNo(question, QuestionRow, QuestionCol, attr, 'N', scanCode);
    HideTextCursor();
    CloseWindow();
    return yes;
}

void SoundWindowDialog() { AskSetting(YesNoSettings[0]); }
void SwapModeDialog() { AskSetting(YesNoSettings[1]); }
void DiskSwapDialog() { AskSetting(YesNoSettings[2]); }
