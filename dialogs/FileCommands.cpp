// Get and Save: the two file commands of the Files menu, each a status window
// around one TransferBlock call and, when it fails, the bell and a failure window.
// The row below each window's text tells where Get read from when that is not the
// current directory, and why a command failed.
#include "dialogs/FileCommands.h"

#include <string>
#include <string_view>

#include "base/Text.h"
#include "config/ConfigBlock.h"
#include "config/Patcher.h"
#include "config/Target.h"
#include "dialogs/Dialogs.h"
#include "kit/Screen.h"
#include "kit/Windows.h"

namespace {

// How long the status window and the failure window stay.
constexpr int StatusPauseMs = 1000, FailurePauseMs = 2000;

// The status and failure windows of both commands.
constexpr int WindowRow = 15, WindowCol = 20, WindowHeight = 5, WindowWidth = 40;
constexpr int TextRow = 17, TextCol = 27;
// The row of the place or cause, one blank inside the frame on either side.
constexpr int NoteRow = 18;
constexpr int NoteLeft = WindowCol + 2, NoteRight = WindowCol + WindowWidth - 3;
constexpr std::size_t NoteWidth = NoteRight - NoteLeft + 1;

// Below the text when it fits there, else as far left as it needs.
void WriteNote(const std::string& note, std::uint8_t attr) {
    if (note.empty()) return;
    const int length = static_cast<int>(note.size());
    const int col = TextCol + length - 1 <= NoteRight ? TextCol : NoteRight - length + 1;
    WriteAt(NoteRow, col, note, attr);
}

void ShowWindow(std::string_view text, const std::string& note) {
    const std::uint8_t attr = ColourAttr(DialogFore, 0);
    OpenWindow(WindowRow, WindowCol, WindowHeight, WindowWidth, attr, "");
    WriteAt(TextRow, TextCol, text, attr);
    WriteNote(note, attr);
    // On the terminal whole before the search starts, however long it takes.
    ShowScreen();
}

void FailureWindow(std::string_view text, FileFailure failure, const std::string& name) {
    HideTextCursor();
    Bell();
    ShowWindow(text, CauseLine(failure, name, NoteWidth));
    Pause(FailurePauseMs);
    HideTextCursor();
    CloseWindow();
}

// Where a file outside the current directory is: Save will not write there.
std::string PlaceNote(std::string_view word, const TargetFile& target) {
    if (InCurrentDirectory(target)) return {};
    const std::string prefix = std::string(word) + " ";
    return prefix + CutFromLeft(ScreenText(target.Shown()), NoteWidth - prefix.size());
}

}  // namespace

void GetCommand() {
    TargetFile target;
    const FileFailure lookup = FindReadTarget(target);
    GetFound(target, lookup);
}

void GetFound(const TargetFile& target, FileFailure lookup) {
    FileFailure failure = lookup;
    if (!Failed(failure)) {
        HideTextCursor();
        ShowWindow("Reading the ZOL.EXE defaults", PlaceNote("from", target));
        failure =
            TransferBlock(target, BlockBytes(), BlockBytes(), ConfigBlockSize, TransferMode::Read);
        if (!Failed(failure)) KeepAsSaved();
        Pause(StatusPauseMs);
        HideTextCursor();
        CloseWindow();
    }
    if (Failed(failure)) FailureWindow("Cannot read ZOL.EXE file", failure, target.Shown());
}

void SaveCommand() {
    TargetFile target;
    FileFailure failure = FindWriteTarget(target);
    HideTextCursor();
    ShowWindow("Patching the ZOL.EXE file", Failed(failure) ? "" : PlaceNote("into", target));
    if (!Failed(failure))
        failure =
            TransferBlock(target, BlockBytes(), BlockBytes(), ConfigBlockSize, TransferMode::Write);
    if (!Failed(failure)) KeepAsSaved();
    Pause(StatusPauseMs);
    HideTextCursor();
    CloseWindow();
    if (Failed(failure)) FailureWindow("Cannot patch ZOL.EXE file", failure, target.Shown());
}
