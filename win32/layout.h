#pragma once
// Anchored placement in the design's pixels: a control keeps its distance to the form's edges it
// is anchored to; on an axis with neither edge anchored it keeps its centre in proportion. The
// design is scaled as a whole for the monitor's DPI and the system's text size.

#include "controls.h"

// The design's pixels times `scale`: each edge scaled, so that neighbours stay neighbours.
int ScaledLength(int design, double scale);
TRect Scaled(const TRect& design, double scale);

// Where a control placed at `design` in a client area of `designWidth` by `designHeight` goes
// once the client area is `width` by `height`.
TRect AnchoredRect(const TRect& design, TAnchors anchors, int designWidth, int designHeight,
                   int width, int height);
