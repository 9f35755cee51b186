// The numeric field editor: a line editor of at most maxLength characters with the
// usual cursor-and-delete keys, whose text must read as a whole number when it ends.
#include <cctype>
#include <cstdint>
#include <string>

#include "kit/Keys.h"
#include "kit/Prompts.h"
#include "kit/Screen.h"

namespace {

// What a key does to the field. Finish and Escape end the inner loop of EditWordField and
// QuickPrefix makes it read a second key; the rest go to Apply, where Ignore changes nothing.
enum class EditAction : std::uint8_t {
    Ignore,
    Left,
    Right,
    Home,
    End,
    WordLeft,
    WordRight,
    DeleteLeft,
    DeleteHere,
    DeleteToEnd,
    DeleteToStart,
    DeleteAll,
    DeleteWord,
    Restore,
    ToggleInsert,
    QuickPrefix,
    Finish,
    Escape,
};

// Keys are looked up by their key code: the character for a key that types a
// control character (so Ctrl-H and Backspace, Ctrl-M and Enter agree, whatever the
// scan code), the whole key word for an extended key (character 0). Keys typing
// 32..126 or 128..255 never reach the table: they type themselves.
constexpr KeyWord KeyCode(KeyWord key) { return CharOf(key) != 0 ? CharOf(key) : key; }
// Drops the scan code, so that a table entry equals what KeyCode gives for whichever key types
// that control character.
constexpr KeyWord Ctrl(char letter) { return CharOf(CtrlKey(letter)); }

struct EditKey {
    KeyWord Code;
    EditAction Action;
};

// key code         action
// clang-format off
constexpr EditKey EditKeyTable[] = {
    {KeyLeft,         EditAction::Left},
    {Ctrl('S'),       EditAction::Left},
    {KeyRight,        EditAction::Right},
    {Ctrl('D'),       EditAction::Right},
    {KeyHome,         EditAction::Home},
    {KeyEnd,          EditAction::End},
    {KeyCtrlLeft,     EditAction::WordLeft},
    {Ctrl('A'),       EditAction::WordLeft},
    {KeyCtrlRight,    EditAction::WordRight},
    {Ctrl('F'),       EditAction::WordRight},
    {Ctrl('H'),       EditAction::DeleteLeft},     // Backspace types ^H too
    {0x7F,            EditAction::DeleteLeft},     // Ctrl-Backspace
    {KeyDel,          EditAction::DeleteHere},
    {Ctrl('G'),       EditAction::DeleteHere},
    {KeyCtrlEnd,      EditAction::DeleteToEnd},
    {KeyCtrlHome,     EditAction::DeleteToStart},
    {Ctrl('X'),       EditAction::DeleteAll},
    {Ctrl('Y'),       EditAction::DeleteAll},
    {Ctrl('T'),       EditAction::DeleteWord},
    {Ctrl('R'),       EditAction::Restore},
    {KeyIns,          EditAction::ToggleInsert},
    {Ctrl('Q'),       EditAction::QuickPrefix},
    {Ctrl('M'),       EditAction::Finish},         // Enter types ^M too
    {KeyUp,           EditAction::Finish},
    {KeyDown,         EditAction::Finish},
    {KeyPgDn,         EditAction::Finish},
    {CharOf(KeyEsc),  EditAction::Escape},
    {KeyCtrlBreak,    EditAction::Escape},
};
// clang-format on

// The second key of a Ctrl-Q pair, by its letter (with or without Ctrl, either case).
struct QuickKey {
    // Lower case, because QuickActionOf lowers the typed letter before it compares.
    char Letter;
    EditAction Action;
};

// letter  action
// clang-format off
constexpr QuickKey QuickKeyTable[] = {
    {'s',    EditAction::Home},
    {'d',    EditAction::End},
    {'y',    EditAction::DeleteToEnd},
    {'l',    EditAction::Restore},
};
// clang-format on

EditAction ActionOf(KeyWord key) {
    const KeyWord code = KeyCode(key);
    for (const EditKey& k : EditKeyTable)
        if (k.Code == code) return k.Action;
    // An unknown key changes no text, yet EditWordField still counts it as the first key.
    return EditAction::Ignore;
}

// Ctrl-S, s and S all give Home: code 19 becomes 19 + 96 = 115, which is 's', and tolower folds
// the capital. An extended key has character 0, which matches no letter.
EditAction QuickActionOf(KeyWord key) {
    int ch = CharOf(key);
    if (ch >= 1 && ch <= 26) ch += 'a' - 1;  // the letter with Ctrl held
    ch = std::tolower(ch);
    for (const QuickKey& k : QuickKeyTable)
        if (k.Letter == ch) return k.Action;
    return EditAction::Ignore;
}

// 127 is left out because EditKeyTable has it as a command; if it counted as a character, it would
// be typed into the field instead.
bool TypesCharacter(KeyWord key) {
    const std::uint8_t ch = CharOf(key);
    return (ch >= 32 && ch <= 126) || ch >= 128;
}

bool IsBlank(char c) { return c == ' '; }

// The field's text while it is edited.
struct FieldEdit {
    // Stays within maxLength: the start text is cut to it, and TypeCharacter inserts only while
    // the text is shorter.
    std::string Text;
    // Index of the character under the cursor, from 0 to Text.size(), where the cursor stands just
    // past the text. Code that shortens or replaces Text must keep Pos in that range.
    std::size_t Pos;
    // True inserts before the cursor, false overtypes. It outlasts a rejected value.
    bool Insert;
};

// Skips blanks to the left, then the word before them: in "12 34" position 5 goes to 3, and 3 goes
// to 0.
void WordLeft(FieldEdit& f) {
    while (f.Pos > 0 && IsBlank(f.Text[f.Pos - 1])) --f.Pos;
    while (f.Pos > 0 && !IsBlank(f.Text[f.Pos - 1])) --f.Pos;
}

// Leaves the rest of the current word, then the blanks after it: in "12 34" position 0 goes to 3,
// and 3 goes to the end, 5.
void WordRight(FieldEdit& f) {
    while (f.Pos < f.Text.size() && !IsBlank(f.Text[f.Pos])) ++f.Pos;
    while (f.Pos < f.Text.size() && IsBlank(f.Text[f.Pos])) ++f.Pos;
}

// Erases just what WordRight would step over, so Pos need not change: "12 34" becomes "34" from
// position 0 and "134" from position 1.
void DeleteWord(FieldEdit& f) {
    std::size_t end = f.Pos;
    while (end < f.Text.size() && !IsBlank(f.Text[end])) ++end;
    while (end < f.Text.size() && IsBlank(f.Text[end])) ++end;
    f.Text.erase(f.Pos, end - f.Pos);
}

// Overtyping adds no length, so it works in a full field too. At the end of the text there is
// nothing to overtype and the character is appended in either mode; one that finds no room is
// dropped.
void TypeCharacter(FieldEdit& f, char ch, std::size_t maxLength) {
    if (!f.Insert && f.Pos < f.Text.size()) {
        f.Text[f.Pos++] = ch;
    } else if (f.Text.size() < maxLength) {
        f.Text.insert(f.Pos++, 1, ch);
    }
}

void Apply(FieldEdit& f, EditAction action, const std::string& startText) {
    switch (action) {
        case EditAction::Left:
            if (f.Pos > 0) --f.Pos;
            break;
        case EditAction::Right:
            if (f.Pos < f.Text.size()) ++f.Pos;
            break;
        case EditAction::Home:
            f.Pos = 0;
            break;
        case EditAction::End:
            f.Pos = f.Text.size();
            break;
        case EditAction::WordLeft:
            WordLeft(f);
            break;
        case EditAction::WordRight:
            WordRight(f);
            break;
        case EditAction::DeleteLeft:
            // Pos steps back first, so that it names the character to erase and ends up where that
            // character was.
            if (f.Pos > 0) f.Text.erase(--f.Pos, 1);
            break;
        case EditAction::DeleteHere:
            if (f.Pos < f.Text.size()) f.Text.erase(f.Pos, 1);
            break;
        case EditAction::DeleteToEnd:
            // Pos may equal the text's size; erase accepts that and removes nothing.
            f.Text.erase(f.Pos);
            break;
        case EditAction::DeleteToStart:
            f.Text.erase(0, f.Pos);
            f.Pos = 0;
            break;
        case EditAction::DeleteAll:
            f.Text.clear();
            f.Pos = 0;
            break;
        case EditAction::DeleteWord:
            DeleteWord(f);
            break;
        case EditAction::Restore:
            // Back to the text the field had when EditWordField was entered, even after a rejected
            // try.
            f.Text = startText;
            f.Pos = 0;
            break;
        case EditAction::ToggleInsert:
            f.Insert = !f.Insert;
            break;
        default:
            break;
    }
}

// The padding blanks wipe characters deleted since the last drawing. The caller passes one cell
// more than the longest text, which leaves the cursor a place after the last character.
void ShowField(const FieldEdit& f, int row, int col, int cells, std::uint8_t attr) {
    std::string shown = f.Text;
    shown.resize(static_cast<std::size_t>(cells), ' ');
    WriteAt(row, col, shown, attr);
    GotoRowCol(row, col + static_cast<int>(f.Pos));
    SetCursorShape(f.Insert ? CursorShape::Block : CursorShape::Underline);
}

// Gives -1 for a character that is no digit in base: 'A' makes 10, which is good in base 16 but
// not below 10 in base 10.
int DigitValue(char c, int base) {
    const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                  : std::isxdigit(static_cast<unsigned char>(c))
                      ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                      : -1;
    return d < base ? d : -1;
}

// Blanks at both ends removed, then [+|-] and decimal digits or '$' and hexadecimal
// digits. False for anything else. Long texts saturate instead of overflowing.
bool ParseWholeNumber(const std::string& text, std::int64_t& value) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return false;
    const auto last = text.find_last_not_of(' ');
    std::string_view s(text.data() + first, last - first + 1);
    bool negative = false;
    // One sign at most, and ahead of the '$': "-$10" reads as -16, while "$-10" fails at the '-'.
    if (s.front() == '+' || s.front() == '-') {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (!s.empty() && s.front() == '$') {
        base = 16;
        s.remove_prefix(1);
    }
    // A sign or '$' with no digits after it is not a number.
    if (s.empty()) return false;
    // Far above 65535, so a clamped number still fails the caller's range check. The largest step
    // before clamping is 2^40 * 16 + 15, well inside 64 bits.
    constexpr std::int64_t Ceiling = std::int64_t{1} << 40;
    std::int64_t v = 0;
    for (char c : s) {
        const int d = DigitValue(c, base);
        if (d < 0) return false;
        v = v * base + d;
        if (v > Ceiling) v = Ceiling;
    }
    value = negative ? -v : v;
    return true;
}

}  // namespace

// The inner loop edits until a key finishes or escapes; the outer one checks the text and, if it
// is refused, rings the bell and edits again. The three results are written only once the text is
// accepted. An escape goes through the same check, so value then holds the edited number and
// escaped tells the caller how the field was left.
void EditWordField(std::string_view prompt, int row, int col, int maxLength,
                   std::uint8_t promptAttr, std::uint8_t fieldAttr, long low, long high,
                   bool& escaped, std::uint16_t& value, std::uint8_t& scanCode,
                   std::span<const MouseKeyArea> mouseAreas) {
    const CursorShape savedShape = Video.Shape;
    // Both limits 0 stand for the whole 16-bit range, so a range of 0 alone cannot be asked for.
    if (low == 0 && high == 0) high = 65535;
    const std::size_t maxLen = maxLength > 0 ? static_cast<std::size_t>(maxLength) : 0;
    const int fieldCol = col + static_cast<int>(prompt.size());
    const int cells = static_cast<int>(maxLen) + 1;

    // A value longer than the field shows (and keeps) only its first digits.
    const std::string startText = std::to_string(value).substr(0, maxLen);
    FieldEdit f{startText, 0, false};

    WriteAt(row, col, prompt, promptAttr);
    for (;;) {
        // A new round keeps the refused text but starts at its front, and a character typed first
        // replaces it again.
        f.Pos = 0;
        bool firstKey = true;
        KeyWord key = 0;
        EditAction action = EditAction::Ignore;
        for (;;) {
            ShowField(f, row, fieldCol, cells, fieldAttr);
            key = WaitKeyOrMouse(mouseAreas).Key;
            if (TypesCharacter(key)) {
                // Typing at once replaces the old value: with 120 shown, 7 leaves "7". After
                // another key first, such as Right, the old digits stay and are edited.
                if (firstKey) {
                    f.Text.clear();
                    f.Pos = 0;
                }
                TypeCharacter(f, static_cast<char>(CharOf(key)), maxLen);
                firstKey = false;
                continue;
            }
            firstKey = false;
            action = ActionOf(key);
            if (action == EditAction::Finish || action == EditAction::Escape) break;
            // The second key is used up whatever it is; one that forms no pair becomes Ignore.
            if (action == EditAction::QuickPrefix)
                action = QuickActionOf(WaitKeyOrMouse(mouseAreas).Key);
            Apply(f, action, startText);
        }
        ShowField(f, row, fieldCol, cells, fieldAttr);

        std::int64_t v = 0;
        // The limits given may reach outside 16 bits, so the cast has its own bounds: with low at
        // -5, "-3" passes the first test and is refused by v >= 0.
        if (ParseWholeNumber(f.Text, v) && v >= low && v <= high && v >= 0 && v <= 65535) {
            value = static_cast<std::uint16_t>(v);
            escaped = action == EditAction::Escape;
            scanCode = ScanOf(key);
            SetCursorShape(savedShape);
            return;
        }
        Bell();
    }
}
