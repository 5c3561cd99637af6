/*
 * Works out where an anchored child goes once its parent is resized, one axis at a time.
 * TAnchorLayout records each placed child with its design rectangle and anchors, places it at
 * once, and places every recorded child again on each resize of the parent.
 */
#include "anchors.h"

#include <QEvent>
#include <QWidget>

namespace {

struct Span {
    int start, length;
};

Span AnchoredSpan(Span design, bool nearEdge, bool farEdge, int designExtent, int extent) {
    // Both edges: the start stays and the length grows with the parent, so a 50-wide child in a
    // 400-wide parent that becomes 800 is 450 wide.
    if (nearEdge && farEdge) return {design.start, design.length + extent - designExtent};
    if (farEdge) return {design.start + extent - designExtent, design.length};
    // A design extent of zero or less leaves the span as designed, which also keeps the division
    // below from dividing by zero.
    if (nearEdge || designExtent <= 0) return design;
    // Neither edge: the centre scales with the parent, so start 100 and length 50 going from 400
    // to 800 gives centre 250 and start 225.
    const double centre = (design.start + design.length / 2.0) * extent / designExtent;
    return {int(centre - design.length / 2.0 + 0.5), design.length};
}

}  // namespace

QRect AnchoredRect(QRect design, TAnchors anchors, QSize designSize, QSize size) {
    const Span x = AnchoredSpan({design.x(), design.width()}, anchors & TAnchor::Left,
                                anchors & TAnchor::Right, designSize.width(), size.width());
    const Span y = AnchoredSpan({design.y(), design.height()}, anchors & TAnchor::Top,
                                anchors & TAnchor::Bottom, designSize.height(), size.height());
    return {x.start, y.start, x.length, y.length};
}

TAnchorLayout::TAnchorLayout(QWidget* parent, QSize designSize)
    : QObject(parent), FParent(parent), FDesignSize(designSize) {
    parent->installEventFilter(this);
}

void TAnchorLayout::Place(QWidget* child, QRect design, TAnchors anchors) {
    FItems.push_back({child, design, anchors});
    child->setGeometry(AnchoredRect(design, anchors, FDesignSize, FParent->size()));
}

bool TAnchorLayout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FParent && event->type() == QEvent::Resize) Apply();
    return false;
}

void TAnchorLayout::Apply() {
    for (const Item& item : FItems)
        item.widget->setGeometry(
            AnchoredRect(item.design, item.anchors, FDesignSize, FParent->size()));
}
