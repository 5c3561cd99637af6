#pragma once
// Legibility of text colours, by the WCAG contrast ratio of relative luminances.

#include <QColor>

// From 1 (identical luminance) to 21 (black on white); the order of the two colours is irrelevant.
double ContrastRatio(const QColor& first, const QColor& second);

// `text` itself when it reaches `minimum` contrast against `background`, otherwise the least
// blend of it towards white (or black, on a light background) that does.
QColor LegibleOn(const QColor& text, const QColor& background, double minimum = 3.0);
