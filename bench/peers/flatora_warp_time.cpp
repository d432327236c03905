// Our side of the perspective warp in bench/compare_peers.sh: the warp
// alone (no load, no save), on the picture as flatora-extract loads and
// draws it, from the same corners OpenCV's side takes.
//
//   flatora_warp_time FILTER W H RUNS THREADS SOURCE X1 Y1 X2 Y2 X3 Y3 X4 Y4
//       prints the median of RUNS warps into a W x H texture in ms
#include "core/failure.h"
#include "extract/homography.h"
#include "extract/perspective_warp.h"
#include "source/picture_loader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 15) {
        std::fprintf(stderr, "usage: flatora_warp_time FILTER W H RUNS THREADS SOURCE X1 Y1 X2 Y2 X3 Y3 X4 Y4\n");
        return 2;
    }
    const std::optional<WarpFilter> filter = warpFilterNamed(argv[1]);
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    const int runs = std::max(1, std::atoi(argv[4]));
    const int threads = std::max(1, std::atoi(argv[5]));
    if (!filter || width < 1 || height < 1) {
        std::fprintf(stderr, "flatora_warp_time: wrong filter or size\n");
        return 2;
    }
    QuadF corners;
    for (int i = 0; i < 4; ++i)
        corners[i] = {std::atof(argv[7 + 2 * i]), std::atof(argv[8 + 2 * i])};
    try {
        const auto picture = loadPicture(QString::fromLocal8Bit(argv[6]));
        Bitmap source(picture->width(), picture->height());
        picture->drawOnto(source);
        const Homography map = rectangleToQuad(width, height, corners);
        Bitmap texture(width, height);
        warpPerspective(source, map, *filter, texture, threads); // first touch outside the timing
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            const auto start = std::chrono::steady_clock::now();
            warpPerspective(source, map, *filter, texture, threads);
            const auto stop = std::chrono::steady_clock::now();
            times.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
        }
        std::sort(times.begin(), times.end());
        std::printf("warp_ms %.3f\n", times[times.size() / 2]);
    } catch (const Failure &failure) {
        std::fprintf(stderr, "flatora_warp_time: %s\n", failure.message().toUtf8().constData());
        return 1;
    }
    return 0;
}
