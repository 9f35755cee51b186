// Get and Save: the two file commands of the Files menu, each a status window
// around one TransferBlock call and, when it fails, the bell and a failure window.
// The row below each window's text tells where Get read from when that is not the
// current directory, and why a command failed.
#include "dialogs/FileCommands.h"

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/SignalStandby.h"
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

// The file Get or Save last read or wrote (the image, for a file inside one), by its
// device and inode, and the block it then held.
struct KnownFile {
    bool Known = false;
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::string Shown;  // its name, as the target names it
    std::array<std::uint8_t, ConfigBlockSize> Block{};
};
KnownFile LastFile;

bool Identify(const TargetFile& target, struct stat& info) {
    return stat(target.Path.c_str(), &info) == 0;
}

void Remember(const TargetFile& target) {
    struct stat info;
    LastFile.Known = Identify(target, info);
    LastFile.Device = static_cast<std::uint64_t>(info.st_dev);
    LastFile.Inode = static_cast<std::uint64_t>(info.st_ino);
    LastFile.Shown = target.Shown();
    std::memcpy(LastFile.Block.data(), BlockBytes(), ConfigBlockSize);
}

// Whether another program changed the file Save is about to write since this one
// last read or wrote it: another block in it, or another file at its name.
bool ChangedElsewhere(const TargetFile& target) {
    if (!LastFile.Known || target.Shown() != LastFile.Shown) return false;
    struct stat info;
    if (!Identify(target, info)) return false;
    if (static_cast<std::uint64_t>(info.st_dev) != LastFile.Device ||
        static_cast<std::uint64_t>(info.st_ino) != LastFile.Inode)
        return true;
    std::array<std::uint8_t, ConfigBlockSize> now{};
    if (Failed(TransferBlock(target, FactoryBlock.data(), now.data(), ConfigBlockSize,
                             TransferMode::Peek)))
        return false;  // Save itself says what is wrong
    return now != LastFile.Block;
}

}  // namespace

void ForgetLastFile() { LastFile = KnownFile{}; }

// Every look at the files goes on with the signals that end or stop the program taken
// elsewhere (base/SignalStandby.h), so that a file system that stalls never holds the
// terminal.
void GetCommand() {
    TargetFile target;
    FileFailure lookup;
    {
        const SignalsToStandby standby;
        lookup = FindReadTarget(target);
    }
    GetFound(target, lookup);
}

void GetFound(const TargetFile& target, FileFailure lookup) {
    FileFailure failure = lookup;
    if (!Failed(failure)) {
        HideTextCursor();
        ShowWindow("Reading the ZOL.EXE defaults", PlaceNote("from", target));
        {
            const SignalsToStandby standby;
            failure = TransferBlock(target, BlockBytes(), BlockBytes(), ConfigBlockSize,
                                    TransferMode::Read);
            if (!Failed(failure)) {
                KeepAsSaved();
                Remember(target);
            }
        }
        Pause(StatusPauseMs);
        HideTextCursor();
        CloseWindow();
    }
    if (Failed(failure)) FailureWindow("Cannot read ZOL.EXE file", failure, target.Shown());
}

void SaveCommand() {
    TargetFile target;
    FileFailure failure;
    bool changed = false;
    {
        const SignalsToStandby standby;
        failure = FindWriteTarget(target);
        changed = !Failed(failure) && ChangedElsewhere(target);
    }
    if (changed && !OverwriteChangeDialog()) return;
    HideTextCursor();
    ShowWindow("Patching the ZOL.EXE file", Failed(failure) ? "" : PlaceNote("into", target));
    if (!Failed(failure)) {
        const SignalsToStandby standby;
        failure =
            TransferBlock(target, BlockBytes(), BlockBytes(), ConfigBlockSize, TransferMode::Write);
        if (!Failed(failure)) {
            KeepAsSaved();
            Remember(target);
        }
    }
    Pause(StatusPauseMs);
    HideTextCursor();
    CloseWindow();
    if (Failed(failure)) FailureWindow("Cannot patch ZOL.EXE file", failure, target.Shown());
}
