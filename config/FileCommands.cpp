// Get and Save: the two file commands of the Files menu, each a status window
// around one TransferBlock call and, when it fails, the bell and a failure window.
#include "config/FileCommands.h"

#include <string>
#include <string_view>

#include "config/ConfigBlock.h"
#include "config/Patcher.h"
#include "kit/Colours.h"
#include "kit/Files.h"
#include "kit/Screen.h"
#include "kit/Windows.h"

namespace {

// The status and failure windows of both commands.
constexpr int WindowRow = 15, WindowCol = 20, WindowHeight = 5, WindowWidth = 40;
constexpr int TextRow = 17, TextCol = 27;

void ShowWindow(std::string_view text) {
    const std::uint8_t attr = ColourAttr(DialogFore, 0);
    OpenWindow(WindowRow, WindowCol, WindowHeight, WindowWidth, attr, "");
    WriteAt(TextRow, TextCol, text, attr);
    // On the terminal whole before the search starts, however long it takes.
    ShowScreen();
}

void FailureWindow(std::string_view text) {
    HideTextCursor();
    Bell();
    ShowWindow(text);
    Pause(2000);
    HideTextCursor();
    CloseWindow();
}

}  // namespace

void GetCommand() {
    std::string fullName;
    bool done = false;
    if (LocateFile(std::string(TargetName), fullName)) {
        HideTextCursor();
        ShowWindow("Reading the ZOL.EXE defaults");
        done = TransferBlock(fullName, BlockBytes(), BlockBytes(), ConfigBlockSize, false);
        Pause(1000);
        HideTextCursor();
        CloseWindow();
    }
    if (!done) FailureWindow("Cannot read ZOL.EXE file");
}

void SaveCommand() {
    HideTextCursor();
    ShowWindow("Patching the ZOL.EXE file");
    // Only the current directory; when nothing there matches, the open fails.
    std::string name(TargetName);
    MatchFileName(name, name);
    const bool done = TransferBlock(name, BlockBytes(), BlockBytes(), ConfigBlockSize, true);
    Pause(1000);
    HideTextCursor();
    CloseWindow();
    if (!done) FailureWindow("Cannot patch ZOL.EXE file");
}
