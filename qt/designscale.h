#pragma once
// The form was designed for an 8 pt font, and grows with the desktop's text size as the original
// toolkit's forms grew with theirs.

#include <QRect>
#include <QSize>

class QFont;

// How much taller `font` is than the design's 8 pt of the same family; never less than 1.
double DesignScale(const QFont& font);

// The design's pixels times `scale`: each edge scaled, so that neighbours stay neighbours.
QRect Scaled(QRect design, double scale);
QSize Scaled(QSize design, double scale);
