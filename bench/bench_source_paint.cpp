// The source view's paint under one X server: a 6000 x 4000 picture
// scrolled by 50 pixels at 1/8, 1/2, 1 and 4 times, and the loupe moved by
// 10 pixels. Each frame is timed from the change to the X server having
// drawn it (QGuiApplication::sync), against a frame at 60 Hz (16.7 ms) and
// against the cheapest frame of the same view: a repaint that draws nothing.
// Run it under an X server: xvfb-run -a bench/bench_source_paint
#include "marking/image_view.h"
#include "marking/loupe.h"
#include "marking/press_aim.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <functional>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFrameMs = 1000.0 / 60.0;
constexpr int kRounds = 40;
constexpr int kScrollStep = 50;
constexpr int kLoupeStep = 10;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs `change` and waits until its frame is on the X server.
double frame(const std::function<void()> &change)
{
    const Clock::time_point start = Clock::now();
    change();
    QCoreApplication::processEvents(); // the update request: paint and flush
    QGuiApplication::sync();           // and the X server has drawn it
    return msSince(start);
}

struct Figures {
    double median, worst;
};

Figures figures(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

Bitmap photoLike(int width, int height)
{
    Bitmap b(width, height);
    for (int y = 0; y < height; ++y) {
        QRgb *row = b.scanLine(y);
        for (int x = 0; x < width; ++x)
            row[x] = qRgb((x * 7 + y) & 0xff, (x ^ y) & 0xff, (y * 3 + (x >> 4)) & 0xff);
    }
    return b;
}

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_source_paint: needs an X server; run it as xvfb-run -a %s\n", argv[0]);
        return EXIT_FAILURE;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);

    // The main window's source box at its own size.
    QScrollArea box;
    box.setFixedSize(369, 313);
    auto *view = new ImageView(QStringLiteral("I1"));
    view->setAutoSize(true);
    view->setPicture(std::make_unique<BitmapPicture>(photoLike(6000, 4000)));
    box.setWidget(view);
    box.show();
    QCoreApplication::processEvents();
    QGuiApplication::sync();

    std::printf("Source view %dx%d, 6000 x 4000 picture, %d rounds, display %s:\n", box.width(), box.height(),
                kRounds, std::getenv("DISPLAY"));
    std::vector<double> nothing;
    for (int i = 0; i < kRounds; ++i)
        nothing.push_back(frame([&] { box.viewport()->update(QRect(0, 0, 1, 1)); }));
    const Figures reference = figures(nothing);
    std::printf("  %-28s median %6.2f ms  worst %6.2f ms\n", "repaint of one pixel", reference.median,
                reference.worst);

    bool allWithin = true;
    for (const int step : {-3, -1, 0, 2}) {
        const double zoomMs = frame([&] { view->setZoomStep(step); });
        QScrollBar *h = box.horizontalScrollBar();
        QScrollBar *v = box.verticalScrollBar();
        h->setValue(h->maximum() / 3);
        v->setValue(v->maximum() / 3);
        frame([] {});
        std::vector<double> ms;
        for (int i = 0; i < kRounds; ++i) {
            QScrollBar *bar = i % 2 ? v : h;
            const int sign = (i / 2) % 2 ? -1 : 1;
            ms.push_back(frame([&] { bar->setValue(bar->value() + sign * kScrollStep); }));
        }
        const Figures f = figures(ms);
        allWithin = allWithin && f.worst <= kFrameMs;
        char name[64];
        std::snprintf(name, sizeof name, "scroll 50 px at %sx", step == -3 ? "1/8" : step == -1 ? "1/2" : step == 0 ? "1" : "4");
        std::printf("  %-28s median %6.2f ms  worst %6.2f ms  %.2f of a frame, %.1f x the reference;"
                    " the zoom itself %.1f ms\n",
                    name, f.median, f.worst, f.worst / kFrameMs, f.median / reference.median, zoomMs);
    }
    std::printf("  halved copies kept: %.1f MiB beside the picture's %.1f MiB\n", view->cachedBytes() / 1048576.0,
                6000.0 * 4000 * 4 / 1048576.0);

    view->setZoomStep(0);
    frame([] {});
    {
        PressAim aim(*view, box);
        std::vector<double> ms;
        QPoint at(100, 100);
        for (int i = 0; i < kRounds; ++i) {
            at += QPoint(i % 2 ? kLoupeStep : 0, i % 2 ? 0 : kLoupeStep);
            const QPoint global = view->mapToGlobal(at);
            ms.push_back(frame([&] {
                QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(global), Qt::NoButton, Qt::NoButton,
                                 Qt::NoModifier);
                QApplication::sendEvent(view, &move);
            }));
        }
        const Figures f = figures(ms);
        allWithin = allWithin && f.worst <= kFrameMs;
        std::printf("  %-28s median %6.2f ms  worst %6.2f ms  %.2f of a frame, %.1f x the reference\n",
                    "loupe moved by 10 px", f.median, f.worst, f.worst / kFrameMs, f.median / reference.median);
    }
    std::printf("Every frame within %.1f ms: %s\n", kFrameMs, allWithin ? "yes" : "no");
    return EXIT_SUCCESS;
}
