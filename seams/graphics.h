#pragma once
// The plain values the toolkit's controls and their peers share: colours, places on a form, the
// edges a control is anchored to, and the runs of a log's text.

#include <optional>

#include "sysutils.h"

// RGB, with red in the low byte.
using TColor = int;

constexpr TColor clBlack = 0x000000;  // explicit black: on a dark theme, the log's text colour
constexpr TColor clRed = 0x0000FF;

enum TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

struct TRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const TRect&) const = default;
};

// A run of the log's text in one colour; no colour is the window's text colour.
struct TTextRun {
    String Text;  // lines end with "\n"
    std::optional<TColor> Color;
    bool operator==(const TTextRun&) const = default;
};
