/*
 * Measures contrast from the relative luminance of linearised sRGB channels. It finds a legible
 * text colour by blending towards white or black in twenty equal steps and returning the first
 * step that reaches the minimum.
 */
#include "contrast.h"

#include <algorithm>
#include <cmath>

namespace {

double Linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& c) {
    return 0.2126 * Linear(c.redF()) + 0.7152 * Linear(c.greenF()) + 0.0722 * Linear(c.blueF());
}

QColor Blend(const QColor& from, const QColor& to, double amount) {
    const auto mix = [amount](int a, int b) { return int(std::lround(a + (b - a) * amount)); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()),
                  mix(from.blue(), to.blue()));
}

}  // namespace

double ContrastRatio(const QColor& first, const QColor& second) {
    const double a = Luminance(first);
    const double b = Luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor LegibleOn(const QColor& text, const QColor& background, double minimum) {
    if (ContrastRatio(text, background) >= minimum) return text;
    // Backgrounds with a luminance below 0.18 blend towards white, and all others towards black.
    const QColor extreme = Luminance(background) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
    for (int step = 1; step <= 20; ++step) {
        const QColor blended = Blend(text, extreme, step / 20.0);
        if (ContrastRatio(blended, background) >= minimum) return blended;
    }
    // Step 20 is the extreme itself, so this is the same colour when even that falls short.
    return extreme;
}
