/*
 * Derives a scale from the font's height against the same font at 8 points, and applies it to
 * design pixels by rounding each edge.
 */
#include "designscale.h"

#include <QFont>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace {
constexpr double kDesignPointSize = 8;

int ScaledEdge(int edge, double scale) {
    return int(std::lround(edge * scale));
}
}  // namespace

double DesignScale(const QFont& font) {
    QFont design = font;
    design.setPointSizeF(kDesignPointSize);
    return std::max(1.0, QFontMetricsF(font).height() / QFontMetricsF(design).height());
}

QRect Scaled(QRect design, double scale) {
    const int left = ScaledEdge(design.left(), scale);
    const int top = ScaledEdge(design.top(), scale);
    // Width and height come from the scaled edges. At scale 1.5, spans 0–3 and 3–6 become 0–5 and
    // 5–9, so the two still touch.
    return {left, top, ScaledEdge(design.left() + design.width(), scale) - left,
            ScaledEdge(design.top() + design.height(), scale) - top};
}

QSize Scaled(QSize design, double scale) {
    return {ScaledEdge(design.width(), scale), ScaledEdge(design.height(), scale)};
}
