#pragma once
// Colours, as RGB values with red in the low byte.

using TColor = int;

constexpr TColor clBlack = 0x000000;  // explicit black: on a dark theme, the log's text colour
constexpr TColor clRed = 0x0000FF;
