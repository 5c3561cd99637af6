#include "classes.h"

#include <algorithm>

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {
    if (FOwner) FOwner->FComponents.push_back(this);
}

TComponent::~TComponent() {
    FreeComponents();
    if (FOwner) std::erase(FOwner->FComponents, this);
}

void TComponent::FreeComponents() {
    // Last made first: a component may still refer to those made before it.
    while (!FComponents.empty()) {
        TComponent* last = FComponents.back();
        FComponents.pop_back();
        last->FOwner = nullptr;
        delete last;
    }
}
