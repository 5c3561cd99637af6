/*
 * Watches a serial port's received bytes for the start string and calls OnPacket for each
 * occurrence. SetComPort hooks the port's open, receive and closing events: opening runs Arm,
 * which case-folds the start string into FPattern and builds the Horspool shift table, and closing
 * disarms and drops carried-over bytes. Each read is searched by Find after being joined to the
 * tail the last read left in FPartial, so an occurrence split across reads is still found.
 */
#include "apddatapacket.h"

#include <algorithm>

#include "apdcomport.h"

TApdDataPacket::TApdDataPacket(TComponent* AOwner) : TComponent(AOwner) {}

void TApdDataPacket::SetComPort(TApdComPort* port) {
    FComPort = port;
    if (!port) return;
    port->OnOpened.Add([this] { PortOpened(); });
    port->OnReceived.Add([this](std::string_view data) { PortData(data); });
    port->OnClosing.Add([this] { PortClosing(); });
}

void TApdDataPacket::PortOpened() {
    Arm();
}

void TApdDataPacket::PortClosing() {
    FArmed = false;
    FPartial.clear();
}

void TApdDataPacket::Arm() {
    FPattern.clear();
    for (const char c : StartString) FPattern.push_back(char(Fold(c)));
    const std::size_t m = FPattern.size();
    FSkip.fill(m);
    // Every pattern byte but the last gets its distance from the last byte, later positions
    // overwriting earlier ones, and any other byte keeps the full length: for "ABA", A gets 2, B
    // gets 1, all others 3.
    for (std::size_t i = 0; i + 1 < m; ++i) FSkip[static_cast<unsigned char>(FPattern[i])] = m - 1 - i;
    FPartial.clear();
    // An empty start string leaves it disarmed, so Find never runs with a zero-length pattern.
    FArmed = Enabled && m > 0;
}

unsigned char TApdDataPacket::Fold(char c) const {
    const auto u = static_cast<unsigned char>(c);
    return IgnoreCase && u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

bool TApdDataPacket::MatchesPrefix(std::string_view bytes) const {
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (Fold(bytes[i]) != static_cast<unsigned char>(FPattern[i])) return false;
    return true;
}

// Boyer-Moore-Horspool: the first occurrence at or after `from`, or npos.
std::size_t TApdDataPacket::Find(std::string_view data, std::size_t from) const {
    const std::size_t m = FPattern.size();
    for (std::size_t pos = from; pos + m <= data.size();) {
        std::size_t j = m;
        while (j > 0 && Fold(data[pos + j - 1]) == static_cast<unsigned char>(FPattern[j - 1])) --j;
        if (j == 0) return pos;
        // Every shift is at least 1, so the scan always moves on after a mismatch.
        pos += FSkip[Fold(data[pos + m - 1])];
    }
    return std::string_view::npos;
}

// Keeps the longest end of `tail` that could still grow into an occurrence.
void TApdDataPacket::KeepPartial(std::string_view tail) {
    // At most one byte short of the pattern, since a full match would already have been found;
    // trying the longest first keeps the longest one that fits.
    for (std::size_t n = std::min(tail.size(), FPattern.size() - 1); n > 0; --n) {
        if (MatchesPrefix(tail.substr(tail.size() - n))) {
            FPartial.assign(tail.substr(tail.size() - n));
            return;
        }
    }
}

void TApdDataPacket::PortData(std::string_view data) {
    if (!FArmed) return;
    // A match begun in the last read goes on in this one; most reads carry none over.
    String joined;
    // joined is declared outside so that window, which may view it, stays valid through the loop.
    if (!FPartial.empty()) joined = FPartial + String(data);
    const std::string_view window = FPartial.empty() ? data : std::string_view(joined);
    FPartial.clear();
    std::size_t from = 0;
    // FArmed is checked again each time because Packet disarms when AutoEnable is false; searching
    // resumes past each match, so occurrences never overlap.
    for (std::size_t at; FArmed && (at = Find(window, from)) != std::string_view::npos;) {
        from = at + FPattern.size();
        Packet(window.substr(at, FPattern.size()));
    }
    // Only bytes after the last occurrence are kept, so no byte of a reported occurrence starts
    // another.
    if (FArmed) KeepPartial(window.substr(from));
}

void TApdDataPacket::Packet(std::string_view occurrence) {
    if (!AutoEnable) {
        Enabled = false;
        FArmed = false;
    }
    if (!OnPacket) return;
    // The data points into this read's buffer and is valid only during the call.
    if (IncludeStrings)
        OnPacket(this, occurrence.data(), int(occurrence.size()));
    else
        OnPacket(this, nullptr, 0);
}
