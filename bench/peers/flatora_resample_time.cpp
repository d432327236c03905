// Our side of the in-process comparison in bench/compare_peers.sh:
// ResampleQuad alone, on the picture as flatora-extract loads and draws it.
//
//   flatora_resample_time RUNS THREADS SOURCE X1 Y1 X2 Y2 X3 Y3 X4 Y4
//       prints the median of RUNS runs in ms, and the texture's size
#include "core/failure.h"
#include "extract/resample_quad.h"
#include "source/picture_loader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 12) {
        std::fprintf(stderr, "usage: flatora_resample_time RUNS THREADS SOURCE X1 Y1 X2 Y2 X3 Y3 X4 Y4\n");
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    const int threads = std::max(1, std::atoi(argv[2]));
    Quad corners;
    for (int i = 0; i < 4; ++i)
        corners[i] = {std::atoi(argv[4 + 2 * i]), std::atoi(argv[5 + 2 * i])};

    try {
        const auto picture = loadPicture(QString::fromLocal8Bit(argv[3]));
        Bitmap source(picture->width(), picture->height());
        picture->drawOnto(source);

        Bitmap texture;
        ResampleQuad(corners, source, texture, threads); // first touch of the texture outside the timing
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            const auto start = std::chrono::steady_clock::now();
            ResampleQuad(corners, source, texture, threads);
            const auto stop = std::chrono::steady_clock::now();
            times.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
        }
        std::sort(times.begin(), times.end());
        std::printf("resample_ms %.3f size %dx%d\n", times[times.size() / 2], texture.width(), texture.height());
    } catch (const Failure &failure) {
        std::fprintf(stderr, "flatora_resample_time: %s\n", failure.message().toUtf8().constData());
        return 1;
    }
    return 0;
}
