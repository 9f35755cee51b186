// Prompts: a yes/no question and a numeric field editor, both on the screen as is
// (no window of their own).
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "kit/Input.h"

// Whether a prompt answers to the mouse as well as to keys.
enum class PromptMouse : std::uint8_t { Taken, Ignored };

// Writes prompt (with " [", the default letter and "] " when the default is Y or N)
// and one blank at (row, col) in attr, with a normal cursor on that blank. Y or N in
// either case answers, Enter takes the default, other keys are ignored; nothing is
// echoed. A left click on the bracketed default is Enter, unless mouse is Ignored.
// Returns true for Y; scanCode is the answering key's scan code. The cursor is put
// back as it was.
bool AskYesNo(std::string_view prompt, int row, int col, std::uint8_t attr, char defaultLetter,
              std::uint8_t& scanCode, PromptMouse mouse = PromptMouse::Taken);

// Prompt at (row, col) in promptAttr, behind it a field of maxLength + 1 cells in
// fieldAttr. Returns once the field is ended on a whole number within low..high
// (both 0: 0..65535) by Enter, Up, Down or PgDn, or by Esc or Ctrl-Break, which set
// escaped. The value is stored either way; scanCode is the ending key's (0 for
// Ctrl-Break). A mouse event in mouseAreas is taken as its key; others are ignored.
void EditWordField(std::string_view prompt, int row, int col, int maxLength,
                   std::uint8_t promptAttr, std::uint8_t fieldAttr, long low, long high,
                   bool& escaped, std::uint16_t& value, std::uint8_t& scanCode,
                   std::span<const MouseKeyArea> mouseAreas = {});
