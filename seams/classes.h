#pragma once
// Objects owned by their owners: a form owns its controls and components, and frees them when it
// goes, last made first. Notifications are function objects.

#include <functional>
#include <vector>

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TComponent : public TObject {
public:
    // Owned by `AOwner` when there is one, which then frees it.
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return FOwner; }

protected:
    // Frees what it owns now, last made first, rather than after the owner's own destructor.
    void FreeComponents();

private:
    TComponent* FOwner;
    std::vector<TComponent*> FComponents;  // in the order they were made
};

// Listeners of one kind of event, called in the order they were added. A component's events
// may have several: the form, the reply detector and the footer all listen to the serial port.
template <class... Args>
class TEvent {
public:
    void Add(std::function<void(Args...)> listener) { FListeners.push_back(std::move(listener)); }
    void operator()(Args... args) const {
        for (const auto& listener : FListeners) listener(args...);
    }

private:
    std::vector<std::function<void(Args...)>> FListeners;
};
