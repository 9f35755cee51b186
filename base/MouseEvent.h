// A mouse event as the host hands it to the kit: a button pressed or released, or one
// step of the wheel, at a text cell. The host decodes the terminal's mouse reports
// into these; the kit's mouse service (kit/Mouse.h) queues them beside the keys.
#pragma once
#include <cstdint>

// The buttons, as bits of the button state the DOS mouse driver reports (INT 33h
// function 3, BX).
constexpr std::uint8_t MouseLeft = 0x01;
constexpr std::uint8_t MouseRight = 0x02;
constexpr std::uint8_t MouseMiddle = 0x04;
constexpr std::uint8_t MouseAllButtons = MouseLeft | MouseRight | MouseMiddle;

enum class MouseAction : std::uint8_t { Press, Release, WheelUp, WheelDown };

// Whether the terminal is asked for mouse reports. Default: as the terminal and the
// environment suggest (not under GNU screen, which holds a lone Esc back while a mouse
// mode is on, nor with ZOLCFG_NO_MOUSE set); On and Off whatever they suggest.
enum class MouseChoice : std::uint8_t { Default, On, Off };

struct MouseEvent {
    MouseAction Action;
    // The button pressed or released (one of the bits above); a release whose button
    // the terminal does not say (the old X10 reports) carries MouseAllButtons. 0 for
    // the wheel.
    std::uint8_t Button;
    // 1-based. From the host: the cell of the emulated screen, 0 and 0 when the
    // pointer is outside it. From the decoder: the terminal's cell.
    int Row, Col;
    std::uint8_t Shift;  // ShiftLeft, ShiftCtrl, ShiftAlt (base/KeyStroke.h) as reported
    bool operator==(const MouseEvent&) const = default;
};
