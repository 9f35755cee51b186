// The terminal's modes: every run of the modes the back-end can go through (the start,
// kitty's answer, an exact key waited for and no longer) and every way out of it
// (leaving or an end signal where the terminal answers, a stop, a hang-up, a terminal
// that never answers, a continue after a stop, a signal in the middle of a frame)
// leave a terminal exactly as it was found. The terminal is a small model written from
// the terminals' own documentation (xterm's control sequences, kitty's keyboard
// protocol), not from the back-end's table.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/HostOutput.h"
#include "host/TerminalModes.h"

namespace {

// What a terminal keeps of the sequences it was sent, as far as modes go.
struct ModelTerminal {
    bool AltScreen = false;
    // Kitty's keyboard flags: one stack for each screen. The shell's own flags are
    // pushed on the main screen's.
    int KittyMain = 1, KittyAlt = 0;
    bool KittyUnderflow = false;                    // popped more than was pushed
    int OtherKeys = 0;                              // modifyOtherKeys level
    std::map<int, bool> Private;                    // DEC private modes (CSI ? n h / l)
    std::map<int, std::vector<bool>> SavedPrivate;  // XTSAVE, XTRESTORE
    int CursorStyle = 0;                            // DECSCUSR
    int LinuxCursor = 0;                            // CSI ? n c
    bool PenDefault = true;
    bool G0Lines = false;  // DEC line graphics in G0
    bool ShiftedOut = false;

    // Equal in everything a user or the next program sees: a mode never set is off, an
    // XTSAVE taken back is no save.
    bool operator==(const ModelTerminal& o) const {
        const auto on = [](const std::map<int, bool>& m) {
            std::map<int, bool> r;
            for (const auto& [n, v] : m)
                if (v) r[n] = true;
            return r;
        };
        const auto saves = [](const std::map<int, std::vector<bool>>& m) {
            std::map<int, std::vector<bool>> r;
            for (const auto& [n, v] : m)
                if (!v.empty()) r[n] = v;
            return r;
        };
        return AltScreen == o.AltScreen && KittyMain == o.KittyMain && KittyAlt == o.KittyAlt &&
               KittyUnderflow == o.KittyUnderflow && OtherKeys == o.OtherKeys &&
               on(Private) == on(o.Private) && saves(SavedPrivate) == saves(o.SavedPrivate) &&
               CursorStyle == o.CursorStyle && LinuxCursor == o.LinuxCursor &&
               PenDefault == o.PenDefault && G0Lines == o.G0Lines && ShiftedOut == o.ShiftedOut;
    }

    bool Mode(int n) const {
        const auto it = Private.find(n);
        return it != Private.end() && it->second;
    }
    int& Kitty() { return AltScreen ? KittyAlt : KittyMain; }

    void Csi(char prefix, const std::vector<int>& p, char intermediate, char final) {
        const int p0 = p.empty() ? -1 : p[0];
        if (prefix == '?' && (final == 'h' || final == 'l')) {
            for (int n : p) {
                if (n == 1049) AltScreen = final == 'h';
                Private[n] = final == 'h';
            }
        } else if (prefix == '?' && final == 's') {
            for (int n : p) SavedPrivate[n].push_back(Mode(n));
        } else if (prefix == '?' && final == 'r') {
            for (int n : p) {
                auto& saved = SavedPrivate[n];
                if (saved.empty()) continue;
                Private[n] = saved.back();
                saved.pop_back();
            }
        } else if (prefix == '?' && final == 'c') {
            LinuxCursor = p0 < 0 ? 0 : p0;
        } else if (prefix == '>' && final == 'm' && p0 == 4) {
            OtherKeys = p.size() > 1 ? p[1] : 0;  // no value: back to the resource's, 0
        } else if (prefix == '>' && final == 'u') {
            ++Kitty();
        } else if (prefix == '<' && final == 'u') {
            const int n = p0 < 1 ? 1 : p0;
            if (Kitty() < n) KittyUnderflow = true;
            Kitty() = Kitty() < n ? 0 : Kitty() - n;
        } else if (prefix == 0 && intermediate == ' ' && final == 'q') {
            CursorStyle = p0 < 0 ? 0 : p0;
        } else if (prefix == 0 && intermediate == 0 && final == 'm') {
            PenDefault = p.empty() || (p.size() == 1 && p0 <= 0);
        }
    }

    // Every byte through a small parser: CAN ends any sequence, as terminals do.
    void Feed(const std::string& bytes) {
        enum { Ground, Esc, Csi_, Designate } state = Ground;
        char prefix = 0, intermediate = 0;
        std::vector<int> params;
        bool number = false;
        for (const char ch : bytes) {
            const auto c = static_cast<unsigned char>(ch);
            if (c == 0x18) {
                state = Ground;
                continue;
            }
            switch (state) {
                case Ground:
                    if (c == 0x1B) state = Esc;
                    if (c == 0x0E) ShiftedOut = true;
                    if (c == 0x0F) ShiftedOut = false;
                    break;
                case Esc:
                    if (c == '[') {
                        state = Csi_;
                        prefix = intermediate = 0;
                        params.clear();
                        number = false;
                    } else if (c == '(') {
                        state = Designate;
                    } else {
                        state = Ground;  // ESC ) 0 and the like: another set
                    }
                    break;
                case Designate:
                    G0Lines = c == '0';
                    state = Ground;
                    break;
                case Csi_:
                    if (c >= '<' && c <= '?' && params.empty() && !number) {
                        prefix = static_cast<char>(c);
                    } else if (c >= '0' && c <= '9') {
                        if (!number) params.push_back(0);
                        number = true;
                        params.back() = params.back() * 10 + (c - '0');
                    } else if (c == ';') {
                        if (!number) params.push_back(-1);
                        number = false;
                    } else if (c >= 0x20 && c <= 0x2F) {
                        intermediate = static_cast<char>(c);
                    } else if (c >= 0x40 && c <= 0x7E) {
                        Csi(prefix, params, intermediate, static_cast<char>(c));
                        state = Ground;
                    }
                    break;
            }
        }
    }
};

struct Terminal {
    const char* Name;
    bool KeyboardModes;
    bool Mouse;
    FrameOptions Frame;
    bool MetaEscapeByUser;  // the user's own metaSendsEscape, which must come back
};
const Terminal Terminals[] = {
    {"xterm with the mouse", true, true, {ColourMode::Ansi16, true, false}, false},
    {"xterm, metaSendsEscape set by the user", true, true, {ColourMode::Ansi16, true, false}, true},
    {"xterm without the mouse, DEC lines",
     true,
     false,
     {ColourMode::Ansi16, false, false, LineDrawing::DecG0},
     false},
    {"the Linux console",
     false,
     true,
     {ColourMode::Ansi16, true, true, LineDrawing::DecShift, true},
     false},
    {"the Linux console without the mouse",
     false,
     false,
     {ColourMode::Ansi16, false, true, LineDrawing::DecShift, true},
     false},
};

// What may happen to the modes during a run.
enum class Step { KittyAnswer, ExactOn, ExactOff };

struct ModeRun {
    std::vector<Step> Steps;
    std::string Text;  // what the run sent
    ModeSet On = 0;    // the modes it holds at its end
    bool Exact = false;
};

// Every run of up to three steps that the back-end can go through: kitty answers
// once at most and only where its query went (the keyboard modes), and an exact key is
// waited for only when none is.
std::vector<ModeRun> Runs(const Terminal& term) {
    std::vector<ModeRun> out;
    ModeRun start;
    start.On = StartModes(term.KeyboardModes, term.Mouse);
    start.Text = ModeChangeText(0, start.On);
    std::vector<ModeRun> frontier{start};
    for (int depth = 0; depth <= 3; ++depth) {
        std::vector<ModeRun> next;
        for (const ModeRun& r : frontier) {
            out.push_back(r);
            for (const Step step : {Step::KittyAnswer, Step::ExactOn, Step::ExactOff}) {
                ModeRun n = r;
                n.Steps.push_back(step);
                if (step == Step::KittyAnswer) {
                    if (!term.KeyboardModes || HasMode(r.On, TermMode::Kitty)) continue;
                    n.On = WithKittyAnswer(r.On, r.Exact);
                } else {
                    const bool exact = step == Step::ExactOn;
                    if (exact == r.Exact) continue;
                    n.Exact = exact;
                    n.On = WithExactKeys(r.On, exact, term.KeyboardModes);
                }
                n.Text += ModeChangeText(r.On, n.On);
                next.push_back(n);
            }
        }
        frontier = next;
    }
    return out;
}

std::string Restore(ModeSet on, const FrameOptions& frame) {
    FixedText t;
    BuildRestoreText(on, frame, t);
    return std::string(t.Text, static_cast<std::size_t>(t.Length));
}

// The ways out of a run holding the modes on: what they send.
struct WayOut {
    const char* Name;
    std::string (*Text)(ModeSet on, const FrameOptions& frame);
};
// Leaving, or an end signal, where the terminal answers: the reports off first and a
// query behind them, then the rest.
std::string Leave(ModeSet on, const FrameOptions& frame) {
    const ModeSet quiet = on & ~ReportingModes(on);
    return ModeChangeText(on, quiet) + "\x1b[c" + Restore(quiet, frame);
}
// A hang-up, or a terminal that never answered (or a way out in the background).
std::string GiveBackAtOnce(ModeSet on, const FrameOptions& frame) { return Restore(on, frame); }
// Stopped (given back as leaving does), continued (taken back), then leaving.
std::string StopContinueLeave(ModeSet on, const FrameOptions& frame) {
    return Leave(on, frame) + ModeChangeText(0, on) + Leave(on, frame);
}
// Stopped from outside (nothing given back), a program run meanwhile that turns the
// keyboard modes off, continued, then leaving.
std::string StoppedFromOutsideLeave(ModeSet on, const FrameOptions& frame) {
    return "\x1b[>4m\x1b[?2004h" + ModesAgainText(on) + Leave(on, frame);
}
const WayOut WaysOut[] = {
    {"leaving", Leave},
    {"given back at once", GiveBackAtOnce},
    {"stopped, continued, leaving", StopContinueLeave},
    {"stopped from outside, continued, leaving", StoppedFromOutsideLeave},
};

std::string Named(const std::vector<Step>& steps) {
    std::string s = "start";
    for (const Step step : steps)
        s += step == Step::KittyAnswer ? ", kitty answers"
             : step == Step::ExactOn   ? ", exact key on"
                                       : ", exact key off";
    return s;
}

// The terminal as the program finds it: the cursor shown, metaSendsEscape as the user
// set it, every other mode off.
ModelTerminal Found(const Terminal& term) {
    ModelTerminal t;
    t.Private[25] = true;
    t.Private[1036] = term.MetaEscapeByUser;
    return t;
}

}  // namespace

TEST(TerminalModes, EveryWayOutOfEveryRunLeavesTheTerminalAsItWasFound) {
    for (const Terminal& term : Terminals) {
        for (const ModeRun& run : Runs(term)) {
            for (const WayOut& way : WaysOut) {
                SCOPED_TRACE(std::string(term.Name) + "; " + Named(run.Steps) + "; " + way.Name);
                ModelTerminal t = Found(term);
                t.Feed(run.Text + way.Text(run.On, term.Frame));
                EXPECT_TRUE(t == Found(term));
                EXPECT_FALSE(t.AltScreen);
                EXPECT_EQ(t.KittyMain, 1) << "the shell's kitty flags";
                EXPECT_EQ(t.KittyAlt, 0);
                EXPECT_FALSE(t.KittyUnderflow);
                EXPECT_EQ(t.OtherKeys, 0);
                EXPECT_FALSE(t.Mode(1000) || t.Mode(1006)) << "the mouse still reports";
                EXPECT_EQ(t.Mode(1036), term.MetaEscapeByUser);
            }
        }
    }
}

TEST(TerminalModes, ARunSetsWhatItSays) {
    // So that the test above cannot pass on texts that set nothing.
    const Terminal& xterm = Terminals[0];
    ModelTerminal t = Found(xterm);
    ModeSet on = StartModes(true, true);
    t.Feed(ModeChangeText(0, on));
    EXPECT_TRUE(t.AltScreen);
    EXPECT_TRUE(t.Mode(1000) && t.Mode(1006));
    EXPECT_TRUE(t.Mode(1036));
    EXPECT_EQ(t.OtherKeys, 1);
    EXPECT_FALSE(t.Mode(2004));

    ModeSet exact = WithExactKeys(on, true, true);  // no kitty: modifyOtherKeys 2
    t.Feed(ModeChangeText(on, exact));
    EXPECT_EQ(t.OtherKeys, 2);
    const ModeSet kitty = WithKittyAnswer(exact, true);  // answered during the wait
    t.Feed(ModeChangeText(exact, kitty));
    EXPECT_EQ(t.KittyAlt, 2) << "ours and the exact key's";
    on = WithExactKeys(kitty, false, true);
    t.Feed(ModeChangeText(kitty, on));
    EXPECT_EQ(t.KittyAlt, 1);
    EXPECT_EQ(t.OtherKeys, 1);
    EXPECT_EQ(t.KittyMain, 1) << "the shell's flags untouched";

    // The Linux console gets no keyboard modes.
    ModelTerminal console = Found(Terminals[3]);
    console.Feed(ModeChangeText(0, StartModes(false, false)));
    EXPECT_TRUE(console.AltScreen);
    EXPECT_EQ(console.OtherKeys, 0);
    EXPECT_FALSE(console.Mode(1036));
}

TEST(TerminalModes, ASignalInTheMiddleOfAFrameStillGivesEverythingBack) {
    // A frame that hides the cursor, sets colours and draws lines in DEC graphics, cut
    // after each of its bytes, then given back at once as a signal handler does.
    for (const Terminal& term : Terminals) {
        VideoMemory screen{};
        for (auto& row : screen.Cells)
            for (Cell& c : row) c = Cell{' ', 0x07};
        screen.Cells[0][0] = Cell{0xC9, 0x1E};  // a corner, yellow on blue
        screen.Cells[0][1] = Cell{0xCD, 0x1E};
        screen.Cells[0][2] = Cell{'x', 0x4F};
        screen.CursorRow = 3;
        screen.CursorCol = 5;
        screen.Shape = CursorShape::Block;
        TerminalView shown;
        std::string frame;
        BuildFrame(shown, screen, term.Frame, frame);
        const ModeSet on = StartModes(term.KeyboardModes, term.Mouse);
        for (std::size_t cut = 0; cut <= frame.size(); ++cut) {
            SCOPED_TRACE(std::string(term.Name) + ", the frame cut after " + std::to_string(cut) +
                         " of " + std::to_string(frame.size()) + " bytes");
            ModelTerminal t = Found(term);
            t.Feed(ModeChangeText(0, on) + frame.substr(0, cut) + Restore(on, term.Frame));
            EXPECT_TRUE(t == Found(term));
            if (!(t == Found(term))) break;  // one cut is enough to show what is left
        }
    }
}
