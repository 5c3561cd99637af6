/*
 * Computes anchored geometry one axis at a time and applies it whenever the parent resizes or asks
 * for a layout. AnchoredRect runs AnchoredSpan once for x and once for y. TAnchorLayout keeps each
 * child with its scaled design rectangle, and Place, GrowUpwards and the event filter all re-place
 * every child through Apply. At most one child is the growing one: Apply lays every child out in a
 * room shorter by that child's extra height, then adds the height back to the growing child alone.
 */
#include "anchors.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>

#include "designscale.h"

namespace {

struct Span {
    int start, length;
};

// With both edges anchored, the start stays and the length changes by the parent's growth. With
// only the far edge, the start moves by the growth. With neither, the centre scales with the
// extent: start 10, length 20, design extent 100 and extent 200 give a centre of 40 and a start of
// 30. A design extent of zero or less leaves the span as designed, so the division never sees
// zero.
Span AnchoredSpan(Span design, bool nearEdge, bool farEdge, int designExtent, int extent) {
    if (nearEdge && farEdge) return {design.start, design.length + extent - designExtent};
    if (farEdge) return {design.start + extent - designExtent, design.length};
    if (nearEdge || designExtent <= 0) return design;
    const double centre = (design.start + design.length / 2.0) * extent / designExtent;
    return {int(centre - design.length / 2.0 + 0.5), design.length};
}

}  // namespace

QRect AnchoredRect(QRect design, TAnchors anchors, QSize designSize, QSize size) {
    const Span x = AnchoredSpan({design.x(), design.width()}, (anchors & akLeft) != 0,
                                (anchors & akRight) != 0, designSize.width(), size.width());
    const Span y = AnchoredSpan({design.y(), design.height()}, (anchors & akTop) != 0,
                                (anchors & akBottom) != 0, designSize.height(), size.height());
    return {x.start, y.start, x.length, y.length};
}

TAnchorLayout::TAnchorLayout(QWidget* parent, QSize designSize, double scale)
    : QObject(parent), FParent(parent), FDesignSize(Scaled(designSize, scale)), FScale(scale) {
    parent->installEventFilter(this);
}

void TAnchorLayout::Place(QWidget* child, QRect design, TAnchors anchors) {
    const auto placed = std::find_if(FItems.begin(), FItems.end(),
                                     [child](const Item& item) { return item.widget == child; });
    if (placed != FItems.end()) {
        *placed = {child, Scaled(design, FScale), anchors};
    } else {
        FItems.push_back({child, Scaled(design, FScale), anchors});
        // Only the first placement connects, so a child that is placed again has one handler. On
        // destruction the handler drops the child's item and clears FGrowing, so Apply never
        // touches a destroyed widget.
        connect(child, &QObject::destroyed, this, [this, child] {
            std::erase_if(FItems, [child](const Item& item) { return item.widget == child; });
            if (FGrowing == child) FGrowing = nullptr;
        });
    }
    Apply();
}

void TAnchorLayout::GrowUpwards(QWidget* child) {
    FGrowing = child;
    Apply();
}

bool TAnchorLayout::eventFilter(QObject* watched, QEvent* event) {
    // A child whose size hint changes asks its parent for a new layout.
    if (watched == FParent &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        Apply();
    return false;
}

void TAnchorLayout::Apply() {
    // The growth is measured against the parent's full size, before the room is reduced.
    const int growth = Growth(FParent->size());
    // The children above the growing one are placed as in a parent that much lower.
    const QSize room = FParent->size() - QSize(0, growth);
    for (const Item& item : FItems) {
        QRect rect = AnchoredRect(item.design, item.anchors, FDesignSize, room);
        if (item.widget == FGrowing) rect.setHeight(rect.height() + growth);
        item.widget->setGeometry(rect);
    }
}

// How many pixels more than its design's height the growing child needs for its text.
int TAnchorLayout::Growth(QSize size) const {
    const auto growing = std::find_if(FItems.begin(), FItems.end(),
                                      [this](const Item& item) { return item.widget == FGrowing; });
    if (growing == FItems.end()) return 0;
    const QRect rect = AnchoredRect(growing->design, growing->anchors, FDesignSize, size);
    const int needed = FGrowing->heightForWidth(rect.width());
    // One line fits its design's height, whatever the font rounds its line to.
    const int oneLine = FGrowing->fontMetrics()
                            .boundingRect(QRect(0, 0, rect.width(), QWIDGETSIZE_MAX),
                                          Qt::TextWordWrap, QStringLiteral("X"))
                            .height();
    return std::max(0, needed - std::max(rect.height(), oneLine));
}
