/*
 * Turns rows of the settings' table into labelled, wrapped text. DescribeSettings resolves the
 * names first, and on failure complains without printing any description. DescribeText then walks
 * the table rather than the request, so a setting named twice appears once. Description fills each
 * entry from the row, the factory block and the menu tree.
 */
#include "shell/Descriptions.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "shell/MenuTree.h"
#include "shell/Settings.h"

namespace {

constexpr std::size_t LabelWidth = 11;  // "  factory  " and the like
constexpr std::size_t LineWidth = 78;

// One labelled line, its text wrapped at blanks under the first text column.
std::string Labelled(std::string_view label, std::string_view text) {
    std::string out = "  " + std::string(label);
    // This pads but also cuts: a label of nine characters leaves no blank before the text, and a
    // longer one loses its end.
    out.resize(LabelWidth, ' ');
    std::size_t column = LabelWidth;
    bool first = true;
    while (!text.empty()) {
        const std::size_t blank = text.find(' ');
        const std::string_view word = text.substr(0, blank);
        // At column 70 a word of 7 ends at 78 and stays, while one of 8 would reach 79 and wraps.
        // The first word stays beside its label however long it is.
        if (!first && column + 1 + word.size() > LineWidth) {
            out += '\n' + std::string(LabelWidth, ' ');
            column = LabelWidth;
        } else if (!first) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        first = false;
        text.remove_prefix(blank == std::string_view::npos ? text.size() : blank + 1);
    }
    return out + '\n';
}

// The values a setting takes, as --set reads them.
std::string Takes(const Setting& s) {
    const std::string range = std::to_string(s.Low) + " to " + std::to_string(s.High);
    switch (s.Kind) {
        case SettingKind::HotKeyName:
            return "a key held with Shift, Ctrl or Alt that the hot key dialog could capture: "
                   "keys joined by + (Alt+Z, Ctrl+F1, Shift+Tab, Ctrl+Alt+F1; Shift is the left "
                   "one, RShift the right one) or the name the dialog shows (<Ctrl><F1>); it sets "
                   "HotKeyScan and HotKeyShift with it";
        case SettingKind::Byte:
            return range +
                   ", taken as it is; without HotKey beside it, a change gives the hot "
                   "key the name the dialog gives the new code";
        case SettingKind::Number:
            return range + " (one or two digits, as the marker dialog takes them)";
        case SettingKind::Colour: {
            std::string names;
            // High is included: 7 gives eight names, the last without a comma.
            for (std::size_t i = 0; i <= s.High; ++i)
                names += std::string(ColourNames[i]) + (i < s.High ? ", " : "");
            return range + ", or " + names;
        }
        case SettingKind::Switch:
            return std::string(s.On) + " or " + std::string(s.Off) +
                   (s.On == "yes" ? " (also on/off, 1/0)" : " (also yes/no, on/off, 1/0)");
    }
    return {};
}

std::string Description(const Setting& s) {
    // ValueText reads a block structure, so the factory bytes are copied into one; edits in memory
    // do not show here.
    ConfigBlockImage factory;
    std::memcpy(&factory, FactoryBlock.data(), ConfigBlockSize);
    std::string text = std::string(s.Name) + '\n';
    text += Labelled("means", s.Meaning);
    text += Labelled("takes", Takes(s));
    text += Labelled("factory", ValueText(s, factory));
    const std::string path = MenuPathTo(s.Item);
    if (s.Kind != SettingKind::Switch)
        return text + Labelled("menu", path + ": " + std::string(s.Dialog));
    // Which answer to the question stores which word.
    text += Labelled("menu", path);
    // With YesStores 1 the On word gets Y and the Off word N; any other value swaps the letters.
    text += Labelled(s.On, std::string(s.Dialog) + (s.YesStores == 1 ? " Y" : " N"));
    text += Labelled(s.Off, std::string(s.Dialog) + (s.YesStores == 1 ? " N" : " Y"));
    return text;
}

}  // namespace

std::string DescribeText(const std::vector<const Setting*>& which) {
    std::string text;
    for (const Setting& s : SettingTable) {
        // Rows are matched by address, so the pointers must lead into SettingTable itself; a
        // copied row would match nothing.
        if (!which.empty() && std::find(which.begin(), which.end(), &s) == which.end()) continue;
        text += (text.empty() ? "" : "\n") + Description(s);
    }
    return text;
}

int DescribeSettings(const std::vector<std::string>& names) {
    std::vector<const Setting*> which;
    std::string error;
    if (!FindSettings(names, which, error)) {
        Complain(error);
        return 2;
    }
    return PrintOut(DescribeText(which));
}
