/*
 * Places and scales controls for the anchoring the layout header describes: Scaled turns a design
 * rectangle into pixels, and AnchoredRect moves each axis's span through AnchoredSpan for the
 * client size now in use.
 */
#include "layout.h"

#include <cmath>

namespace {

struct TSpan {
    int Start, Length;
};

// With both edges anchored, length 20 in a design extent of 100 becomes 120 at extent 200; with
// neither, the centre (10+10)*200/100 = 40 gives start 30, and a design extent of zero or less
// leaves the span unmoved, which also avoids the division.
TSpan AnchoredSpan(TSpan design, bool nearEdge, bool farEdge, int designExtent, int extent) {
    if (nearEdge && farEdge) return {design.Start, design.Length + extent - designExtent};
    if (farEdge) return {design.Start + extent - designExtent, design.Length};
    if (nearEdge || designExtent <= 0) return design;
    const double centre = (design.Start + design.Length / 2.0) * extent / designExtent;
    return {int(centre - design.Length / 2.0 + 0.5), design.Length};
}

}  // namespace

int ScaledLength(int design, double scale) {
    return int(std::lround(design * scale));
}

TRect Scaled(const TRect& design, double scale) {
    const int left = ScaledLength(design.Left, scale);
    const int top = ScaledLength(design.Top, scale);
    // The width comes from the two scaled edges: left 1 and width 1 at scale 1.5 give left 2,
    // right 3, width 1.
    return {left, top, ScaledLength(design.Left + design.Width, scale) - left,
            ScaledLength(design.Top + design.Height, scale) - top};
}

TRect AnchoredRect(const TRect& design, TAnchors anchors, int designWidth, int designHeight,
                   int width, int height) {
    const TSpan x = AnchoredSpan({design.Left, design.Width}, (anchors & akLeft) != 0,
                                 (anchors & akRight) != 0, designWidth, width);
    const TSpan y = AnchoredSpan({design.Top, design.Height}, (anchors & akTop) != 0,
                                 (anchors & akBottom) != 0, designHeight, height);
    return {x.Start, y.Start, x.Length, y.Length};
}
