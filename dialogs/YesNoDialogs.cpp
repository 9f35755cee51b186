// The three yes/no settings, one question each, answered into one switch byte; and
// the question asked before changes not saved are dropped.
#include <cstdint>
#include <string_view>

#include "dialogs/Dialogs.h"
#include "kit/Prompts.h"
#include "kit/Screen.h"
#include "kit/Windows.h"

namespace {

// The question, its reading of the switch and what each answer stores come from the
// setting's row (config/ConfigBlock.h); the disk swap question asks the inverse of its
// field: yes means no EMS.
struct YesNoSetting {
    int Row, Col, Height, Width;  // of the window
    const char* Header;
    std::string_view Setting;
};
// clang-format off
constexpr YesNoSetting YesNoSettings[] = {
    // window       header                        setting
    {15, 20, 5, 44, "[ Sounds or Window ]",       "SoundNotify"},
    {15, 20, 5, 40, "[ Swap or Full TSR ]",       "SwapMode"},
    {15, 20, 5, 40, "[ Force to use Disk Swap ]", "AllowEms"},
};
// clang-format on

constexpr int QuestionRow = 17;
constexpr int QuestionCol = 23;

void AskSetting(const YesNoSetting& d) {
    const Setting& s = *FindSetting(d.Setting);
    const std::uint8_t attr = ColourAttr(DialogFore, 0);
    HideTextCursor();
    OpenWindow(d.Row, d.Col, d.Height, d.Width, attr, d.Header);
    // The answer that keeps what the field now reads as is proposed.
    const bool on = SwitchOn(s, SettingValue(s, ConfigBlock));
    const char deflt = on == (s.YesStores == 1) ? 'Y' : 'N';
    std::uint8_t scanCode = 0;  // not used: only the answer counts
    const bool yes = AskYesNo(s.Dialog, QuestionRow, QuestionCol, attr, deflt, scanCode);
    SetSettingValue(s, ConfigBlock, yes ? s.YesStores : 1 - s.YesStores);
    HideTextCursor();
    CloseWindow();
}

}  // namespace

namespace {

// A question asked before something is lost, in a window of its own: N proposed.
bool AskBeforeLoss(const char* header, const char* question) {
    const std::uint8_t attr = ColourAttr(DialogFore, 0);
    HideTextCursor();
    OpenWindow(15, 20, 5, 40, attr, header);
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

void SoundWindowDialog() { AskSetting(YesNoSettings[0]); }
void SwapModeDialog() { AskSetting(YesNoSettings[1]); }
void DiskSwapDialog() { AskSetting(YesNoSettings[2]); }
