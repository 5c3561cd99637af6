#pragma once
// Anchored placement: a child keeps its distance to the parent's edges it is anchored to; on an
// axis with neither edge anchored it keeps its centre in proportion. The design's pixels can be
// scaled as a whole, for a larger text size.

#include <QObject>
#include <QRect>
#include <QSize>
#include <vector>

#include "controls.h"

class QWidget;


// The rectangle for a child placed at `design` in a parent of client size `designSize`, once the
// parent's client size is `size`.
QRect AnchoredRect(QRect design, TAnchors anchors, QSize designSize, QSize size);

// Places the anchored children of one parent whenever the parent is resized, at the design's
// places times `scale`.
class TAnchorLayout : public QObject {
public:
    TAnchorLayout(QWidget* parent, QSize designSize, double scale = 1);
    // Places `child` at `design`, or places it anew when it is placed already; it is let go of
    // when it is destroyed.
    void Place(QWidget* child, QRect design, TAnchors anchors);
    // `child`, anchored to the bottom, grows upwards when its text needs more lines than its
    // design's height holds, and the children above it make room; it is placed again whenever
    // its text changes.
    void GrowUpwards(QWidget* child);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item {
        QWidget* widget;
        QRect design;
        TAnchors anchors;
    };
    QWidget* FParent;
    QSize FDesignSize;
    double FScale;
    std::vector<Item> FItems;
    QWidget* FGrowing = nullptr;

    void Apply();
    int Growth(QSize size) const;
};
