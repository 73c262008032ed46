// The tracker's per-frame stages beside the bare library calls they stand
// for, measured in the same run: every benchmark iteration times a block of
// the tracker's stage and a block of the bare sequence, in alternating
// order, so that both see the same machine. Counters (per call):
//   ours_us, bare_us   medians over the blocks
//   ratio              ours_us / bare_us
//   allocs_ours, allocs_bare, allocs_extra
//                      heap allocations (see alloc_counter.h); absent
//                      when the count is not kept
//   keypoints          blobs the detector finds in the frame
// The growth benchmarks pair process_frame on a larger frame, or one with
// more blobs, with the smaller one in the same way:
//   larger_us, smaller_us, growth (larger_us / smaller_us)
#include "alloc_counter.h"
#include "bare_sequence.h"
#include "pty_port.h"
#include "synthetic_frames.h"

#include "tracker_app.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// The console, thrown away. Line-buffered as the tracker makes its standard
// output, so that every line costs its own write() here too and no block of
// calls pays for the buffer flushes of another.
std::FILE *open_discarded()
{
    std::FILE *const stream = std::fopen("/dev/null", "w");
    std::setvbuf(stream, nullptr, _IOLBF, BUFSIZ);
    return stream;
}

std::FILE *discarded()
{
    static std::FILE *const stream = open_discarded();
    return stream;
}

int pty_master()
{
    static const int master = bench::open_pty_port();
    return master;
}

// One frame and everything the stages after the threshold take as input,
// made by the tracker's own stages.
struct StageInput {
    cv::Mat frame;
    huespot::HsvThresholds thresholds;
    huespot::FramePipeline pipeline;

    StageInput(cv::Size size, int disks)
        : frame(bench::disks_frame(size, disks))
    {
        huespot::threshold_hsv(frame, thresholds, pipeline.hsv, pipeline.mask);
        huespot::detect_blobs(*pipeline.detector, pipeline.mask,
                              pipeline.keypoints1);
    }
};

struct Block {
    double ns;
    unsigned long allocs;
};

template <class Stage> Block time_block(Stage &stage, int calls)
{
    const unsigned long allocs = alloc_count();
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < calls; i++)
        stage();
    const Clock::time_point end = Clock::now();
    return {std::chrono::duration<double, std::nano>(end - start).count(),
            alloc_count() - allocs};
}

double median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// Calls per block: enough for a block of about 50 us, so that the clock's
// own cost and resolution vanish beside the work.
template <class Stage> int calls_per_block(Stage &stage)
{
    const double ns = std::max(time_block(stage, 1).ns, 1.0);
    return static_cast<int>(std::clamp(50e3 / ns, 1.0, 10000.0));
}

// The names of the counters of a pair.
struct PairCounters {
    const char *ours_us;
    const char *bare_us;
    const char *ratio;
    bool allocs;
};

const PairCounters kStageCounters = {"ours_us", "bare_us", "ratio", true};
const PairCounters kGrowthCounters = {"larger_us", "smaller_us", "growth",
                                      false};

// Times ours against bare. after_block runs between blocks, untimed.
template <class Ours, class Bare, class After>
void measure_pair(benchmark::State &state, Ours ours, Bare bare,
                  After after_block, const PairCounters &names = kStageCounters)
{
    // Warm-up: the first calls size the images and the keypoint storage.
    for (int i = 0; i < 3; i++) {
        ours();
        bare();
        after_block();
    }
    const int calls = std::min(calls_per_block(ours), calls_per_block(bare));
    after_block();

    std::vector<double> ours_ns;
    std::vector<double> bare_ns;
    unsigned long ours_allocs = 0;
    unsigned long bare_allocs = 0;
    bool ours_first = true;
    for (auto _ : state) {
        Block a{};
        Block b{};
        if (ours_first) {
            a = time_block(ours, calls);
            after_block();
            b = time_block(bare, calls);
        } else {
            b = time_block(bare, calls);
            after_block();
            a = time_block(ours, calls);
        }
        after_block();
        ours_first = !ours_first;
        ours_ns.push_back(a.ns / calls);
        bare_ns.push_back(b.ns / calls);
        ours_allocs += a.allocs;
        bare_allocs += b.allocs;
    }

    const double ours_med = median(ours_ns);
    const double bare_med = median(bare_ns);
    state.counters[names.ours_us] = ours_med / 1e3;
    state.counters[names.bare_us] = bare_med / 1e3;
    state.counters[names.ratio] = ours_med / bare_med;
    if (names.allocs && alloc_counting()) {
        const double n = static_cast<double>(ours_ns.size()) * calls;
        state.counters["allocs_ours"] = ours_allocs / n;
        state.counters["allocs_bare"] = bare_allocs / n;
        state.counters["allocs_extra"] =
            (static_cast<double>(ours_allocs) - bare_allocs) / n;
    }
}

void nothing_between() {}

void drain_peer_end() { bench::drain(pty_master()); }

enum class Stage { threshold, detect, mark, report, exchange, frame };

struct StageName {
    Stage stage;
    const char *name;
};

const StageName kStages[] = {
    {Stage::threshold, "threshold_hsv"},
    {Stage::detect, "detect_blobs"},
    {Stage::mark, "mark_blobs"},
    {Stage::report, "rank_and_report"},
    {Stage::exchange, "exchange_with_peer"},
    {Stage::frame, "process_frame"},
};

void bm_stage(benchmark::State &state, Stage stage, cv::Size size, int disks)
{
    StageInput in(size, disks);
    huespot::FramePipeline &p = in.pipeline;
    const std::vector<cv::KeyPoint> &kps = p.keypoints1;
    bench::BareSequence bare(discarded());
    state.counters["keypoints"] = static_cast<double>(kps.size());

    switch (stage) {
    case Stage::threshold:
        measure_pair(
            state,
            [&] {
                huespot::threshold_hsv(in.frame, in.thresholds, p.hsv, p.mask);
            },
            [&] { bare.threshold(in.frame, in.thresholds); }, nothing_between);
        break;
    case Stage::detect: {
        std::vector<cv::KeyPoint> found;
        measure_pair(
            state, [&] { huespot::detect_blobs(*p.detector, p.mask, found); },
            [&] { bare.detect(p.mask); }, nothing_between);
        break;
    }
    case Stage::mark:
        measure_pair(
            state, [&] { huespot::mark_blobs(in.frame, kps, p.marked); },
            [&] { bare.mark(in.frame, kps); }, nothing_between);
        break;
    case Stage::report:
        measure_pair(
            state,
            [&] { huespot::rank_and_report(kps, p.ranking, discarded()); },
            [&] { bare.report(kps); }, nothing_between);
        break;
    case Stage::exchange:
        pty_master();
        measure_pair(
            state,
            [&] {
                huespot::exchange_with_peer(kps, p.ranking, p.link,
                                            discarded());
            },
            [&] { bare.exchange(kps); }, drain_peer_end);
        break;
    case Stage::frame:
        pty_master();
        measure_pair(
            state,
            [&] {
                huespot::process_frame(p, in.frame, in.thresholds, discarded());
            },
            [&] { bare.frame(in.frame, in.thresholds); }, drain_peer_end);
        break;
    }
}

// process_frame on the larger input beside the smaller one.
void bm_growth(benchmark::State &state, cv::Size larger_size, int larger_disks,
               cv::Size smaller_size, int smaller_disks)
{
    StageInput larger(larger_size, larger_disks);
    StageInput smaller(smaller_size, smaller_disks);
    const auto process = [](StageInput &in) {
        huespot::process_frame(in.pipeline, in.frame, in.thresholds,
                               discarded());
    };
    pty_master();
    measure_pair(
        state, [&] { process(larger); }, [&] { process(smaller); },
        drain_peer_end, kGrowthCounters);
}

std::string size_name(cv::Size size)
{
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

void register_all()
{
    const cv::Size small(160, 120);
    const cv::Size large(640, 480);
    const int disk_counts[] = {0, 1, 5, 20, 50};
    for (const StageName &s : kStages)
        for (const cv::Size &size : {small, large})
            for (int disks : disk_counts) {
                const std::string name = std::string(s.name) + "/" +
                                         size_name(size) +
                                         "/disks:" + std::to_string(disks);
                benchmark::RegisterBenchmark(name.c_str(), bm_stage, s.stage,
                                             size, disks)
                    ->Unit(benchmark::kMicrosecond);
            }
    for (int disks : disk_counts) {
        const std::string name = "growth_pixels/" + size_name(large) + ":" +
                                 size_name(small) +
                                 "/disks:" + std::to_string(disks);
        benchmark::RegisterBenchmark(name.c_str(), bm_growth, large, disks,
                                     small, disks)
            ->Unit(benchmark::kMicrosecond);
    }
    for (const cv::Size &size : {small, large}) {
        const std::string name = "growth_blobs/" + size_name(size) +
                                 "/disks:" + std::to_string(disk_counts[4]) +
                                 ":" + std::to_string(disk_counts[0]);
        benchmark::RegisterBenchmark(name.c_str(), bm_growth, size,
                                     disk_counts[4], size, disk_counts[0])
            ->Unit(benchmark::kMicrosecond);
    }
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    register_all();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
