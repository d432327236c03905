// OpenCV's side of bench/compare_peers.sh: warpPerspective with nearest-
// neighbour sampling from a quadrilateral onto an upright W x H texture,
// corner 1 to (0, 0), 2 to (W, 0), 3 to (W, H), 4 to (0, H).
//
//   opencv_warp [--linear] SOURCE OUTPUT W H X1 Y1 X2 Y2 X3 Y3 X4 Y4
//       the whole job (read, warp, write), timed from outside
//   opencv_warp [--linear] --time-only RUNS THREADS SOURCE W H X1 Y1 X2 Y2 X3 Y3 X4 Y4
//       reads once, then times the warp alone RUNS times on THREADS threads,
//       on 3-channel and on 4-channel pixels; prints the medians in ms
// --linear warps with INTER_LINEAR in place of INTER_NEAREST.
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Job {
    int width = 0;
    int height = 0;
    cv::Point2f corners[4];
};

bool parseInt(const char *text, int &value)
{
    char *end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < -1000000000L || v > 1000000000L)
        return false;
    value = int(v);
    return true;
}

// argv points at W H X1 Y1 ... Y4 (10 values).
bool parseJob(char **argv, Job &job)
{
    int v[10];
    for (int i = 0; i < 10; ++i)
        if (!parseInt(argv[i], v[i]))
            return false;
    job.width = v[0];
    job.height = v[1];
    for (int i = 0; i < 4; ++i)
        job.corners[i] = cv::Point2f(float(v[2 + 2 * i]), float(v[3 + 2 * i]));
    return job.width > 0 && job.height > 0;
}

int interpolation = cv::INTER_NEAREST;

void warp(const cv::Mat &source, const Job &job, cv::Mat &texture)
{
    const float w = float(job.width);
    const float h = float(job.height);
    const cv::Point2f target[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    const cv::Mat transform = cv::getPerspectiveTransform(job.corners, target);
    cv::warpPerspective(source, texture, transform, cv::Size(job.width, job.height), interpolation,
                        cv::BORDER_CONSTANT, cv::Scalar::all(0));
}

double medianWarpMs(const cv::Mat &source, const Job &job, int runs)
{
    std::vector<double> times;
    cv::Mat texture;
    warp(source, job, texture); // first touch of the output outside the timing
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        warp(source, job, texture);
        const auto stop = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

int usage()
{
    std::fprintf(stderr,
                 "usage: opencv_warp [--linear] SOURCE OUTPUT W H X1 Y1 X2 Y2 X3 Y3 X4 Y4\n"
                 "       opencv_warp [--linear] --time-only RUNS THREADS SOURCE W H X1 Y1 X2 Y2 X3 Y3 X4 Y4\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--linear") == 0) {
        interpolation = cv::INTER_LINEAR;
        --argc;
        ++argv;
    }
    Job job;
    if (argc == 15 && std::strcmp(argv[1], "--time-only") == 0) {
        int runs = 0;
        int threads = 0;
        if (!parseInt(argv[2], runs) || runs < 1 || !parseInt(argv[3], threads) || threads < 1 || !parseJob(argv + 5, job))
            return usage();
        cv::setNumThreads(threads);
        const cv::Mat bgr = cv::imread(argv[4], cv::IMREAD_COLOR);
        if (bgr.empty()) {
            std::fprintf(stderr, "opencv_warp: cannot read %s\n", argv[4]);
            return 1;
        }
        cv::Mat bgra;
        cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
        std::printf("warp_ms channels=3 %.3f\n", medianWarpMs(bgr, job, runs));
        std::printf("warp_ms channels=4 %.3f\n", medianWarpMs(bgra, job, runs));
        return 0;
    }
    if (argc != 13 || !parseJob(argv + 3, job))
        return usage();
    const cv::Mat source = cv::imread(argv[1], cv::IMREAD_COLOR);
    if (source.empty()) {
        std::fprintf(stderr, "opencv_warp: cannot read %s\n", argv[1]);
        return 1;
    }
    cv::Mat texture;
    warp(source, job, texture);
    if (!cv::imwrite(argv[2], texture)) {
        std::fprintf(stderr, "opencv_warp: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
