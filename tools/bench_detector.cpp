// bench_detector [benchmark options]: how fast the reply detector scans received bytes. It feeds
// 64 MiB of pseudo-random noise, carrying the identification string in mixed case every few
// tens of KiB, to one detector in reads of fixed sizes, and reports the bytes scanned per second
// and the packets raised per pass. A pass that raises a different number of packets than the
// stream carries is reported as an error.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "apddatapacket.h"

namespace {

const std::string Identification = "MARLOVENTICS";
constexpr std::size_t StreamSize = std::size_t(64) << 20;
constexpr std::size_t MinGap = 16 << 10;
constexpr std::size_t MaxGap = 48 << 10;

struct TNoise {
    std::string Bytes;
    std::int64_t Occurrences = 0;
};

std::string MixedCase(const std::string& text, std::mt19937_64& random) {
    std::string mixed = text;
    for (char& c : mixed)
        if (random() & 1) c = char(c - 'A' + 'a');
    return mixed;
}

// Fixed seed: every run scans the same stream.
TNoise MakeNoise() {
    std::mt19937_64 random(20240611);
    TNoise noise;
    noise.Bytes.resize(StreamSize);
    std::generate(noise.Bytes.begin(), noise.Bytes.end(), [&random] { return char(random()); });
    std::uniform_int_distribution<std::size_t> gap(MinGap, MaxGap);
    for (std::size_t at = gap(random); at + Identification.size() <= StreamSize; at += gap(random)) {
        const std::string occurrence = MixedCase(Identification, random);
        std::copy(occurrence.begin(), occurrence.end(), noise.Bytes.begin() + at);
        ++noise.Occurrences;
    }
    return noise;
}

void ScanNoise(benchmark::State& state, const TNoise& noise) {
    const auto readSize = std::size_t(state.range(0));
    const std::string_view stream(noise.Bytes);
    TApdDataPacket detector(nullptr);
    detector.StartString = Identification;
    detector.IgnoreCase = true;
    std::int64_t packets = 0;
    detector.OnPacket = [&packets](TObject*, const void*, int) { ++packets; };
    for (auto _ : state) {
        packets = 0;
        detector.PortOpened();
        for (std::size_t at = 0; at < stream.size(); at += readSize)
            detector.PortData(stream.substr(at, std::min(readSize, stream.size() - at)));
        detector.PortClosing();
        if (packets != noise.Occurrences) {
            state.SkipWithError("the packets raised differ from the occurrences in the stream");
            break;
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * stream.size()));
    state.counters["packets"] = double(packets);
}

}  // namespace

int main(int argc, char** argv) {
    const TNoise noise = MakeNoise();
    benchmark::RegisterBenchmark("ScanNoise", ScanNoise, noise)
        ->ArgName("read")
        ->Arg(32)
        ->Arg(4096)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
