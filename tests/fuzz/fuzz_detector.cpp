// libFuzzer target for the reply detector: a stream cut into random reads must raise exactly the
// packets that a plain search of the whole stream finds, each during the read that holds the
// occurrence's last byte, with the bytes as received. Any difference aborts.
//
// Input: one settings byte, then (for a pattern of its own) a length byte and the pattern, then
// the reads, each a length byte followed by up to that many stream bytes.
// Settings: bits 0-1 choose the pattern (the identification string, two that overlap
// themselves, or one from the input); bit 2 compares letter case exactly; bit 3 stops after the
// first packet (AutoEnable off).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "apddatapacket.h"

namespace {

struct TSettings {
    std::string Pattern;
    bool IgnoreCase = true;
    bool AutoEnable = true;
};

struct TPacket {
    std::string Bytes;
    std::size_t Read;  // the index of the read during which it was raised
    friend bool operator==(const TPacket&, const TPacket&) = default;
};

class TInput {
public:
    explicit TInput(std::string_view bytes) : FBytes(bytes) {}
    bool AtEnd() const { return FBytes.empty(); }
    unsigned char Byte() { return AtEnd() ? 0 : static_cast<unsigned char>(Take(1)[0]); }
    std::string_view Take(std::size_t n) {
        const std::string_view taken = FBytes.substr(0, std::min(n, FBytes.size()));
        FBytes.remove_prefix(taken.size());
        return taken;
    }

private:
    std::string_view FBytes;
};

// The identification string, and two patterns whose failed attempts restart inside themselves.
constexpr const char* FixedPatterns[] = {"MARLOVENTICS", "AAAB", "abAbaB"};

TSettings ReadSettings(TInput& input) {
    const unsigned char flags = input.Byte();
    const unsigned char choice = flags & 3;
    TSettings settings;
    settings.Pattern =
        choice < 3 ? std::string(FixedPatterns[choice]) : std::string(input.Take(input.Byte() % 16 + 1));
    settings.IgnoreCase = !(flags & 4);
    settings.AutoEnable = !(flags & 8);
    return settings;
}

std::vector<std::string_view> ReadReads(TInput& input) {
    std::vector<std::string_view> reads;
    while (!input.AtEnd()) reads.push_back(input.Take(input.Byte()));
    return reads;
}

unsigned char Folded(char c, bool ignoreCase) {
    const auto u = static_cast<unsigned char>(c);
    return ignoreCase && u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

bool MatchesAt(std::string_view stream, std::size_t at, const TSettings& settings) {
    for (std::size_t i = 0; i < settings.Pattern.size(); ++i)
        if (Folded(stream[at + i], settings.IgnoreCase) !=
            Folded(settings.Pattern[i], settings.IgnoreCase))
            return false;
    return true;
}

// Leftmost occurrences, none overlapping: a match resumes after its last byte, a failed attempt
// at the byte after its first.
std::vector<TPacket> Expected(const std::vector<std::string_view>& reads,
                              const TSettings& settings) {
    std::string stream;
    std::vector<std::size_t> readOf;  // for each stream byte, the read it arrived in
    for (std::size_t r = 0; r < reads.size(); ++r) {
        stream += reads[r];
        readOf.insert(readOf.end(), reads[r].size(), r);
    }
    const std::size_t m = settings.Pattern.size();
    std::vector<TPacket> packets;
    for (std::size_t at = 0; at + m <= stream.size();) {
        if (!MatchesAt(stream, at, settings)) {
            ++at;
            continue;
        }
        packets.push_back({stream.substr(at, m), readOf[at + m - 1]});
        if (!settings.AutoEnable) break;
        at += m;
    }
    return packets;
}

std::vector<TPacket> Detected(const std::vector<std::string_view>& reads,
                              const TSettings& settings) {
    TApdDataPacket detector(nullptr);
    detector.StartString = settings.Pattern;
    detector.IgnoreCase = settings.IgnoreCase;
    detector.AutoEnable = settings.AutoEnable;
    std::vector<TPacket> packets;
    std::size_t read = 0;
    detector.OnPacket = [&](TObject* sender, const void* data, int size) {
        if (sender != &detector || !data || std::size_t(size) != settings.Pattern.size()) {
            std::fprintf(stderr, "packet event with sender %p, data %p, size %d\n",
                         static_cast<void*>(sender), data, size);
            std::abort();
        }
        packets.push_back({std::string(static_cast<const char*>(data), std::size_t(size)), read});
    };
    detector.PortOpened();
    for (; read < reads.size(); ++read) detector.PortData(reads[read]);
    detector.PortClosing();
    return packets;
}

void PrintHex(const std::string& bytes) {
    for (const char c : bytes) std::fprintf(stderr, " %02x", static_cast<unsigned char>(c));
}

void Print(const char* title, const std::vector<TPacket>& packets) {
    std::fprintf(stderr, "%s: %zu\n", title, packets.size());
    for (const TPacket& p : packets) {
        std::fprintf(stderr, "  read %zu:", p.Read);
        PrintHex(p.Bytes);
        std::fputc('\n', stderr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TInput input(std::string_view(reinterpret_cast<const char*>(data), size));
    const TSettings settings = ReadSettings(input);
    if (settings.Pattern.empty()) return -1;  // no pattern, nothing to find
    const std::vector<std::string_view> reads = ReadReads(input);
    const std::vector<TPacket> expected = Expected(reads, settings);
    const std::vector<TPacket> detected = Detected(reads, settings);
    if (detected == expected) return 0;
    std::fprintf(stderr, "pattern");
    PrintHex(settings.Pattern);
    std::fprintf(stderr, ", ignore case %d, auto enable %d\n", settings.IgnoreCase,
                 settings.AutoEnable);
    Print("expected", expected);
    Print("detected", detected);
    std::abort();
}
