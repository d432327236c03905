// Corner capture on a 6000 x 4000 source: from a press injected through the
// window-system path to the source view's repaint that shows its marker
// (goal: under 16 ms, one frame), and the inverting drawing on its own.
//
//   BM_DrawMarker, BM_DrawOutline  the pixels alone, on the bitmap.
//   BM_PressToRepaint              a tap, WaitForClick taking it, the marker
//                                  drawn on the view's picture, events until
//                                  the view has painted.
//   BM_FreeQuadCapture             whole four-press captures through the mode
//                                  button; the time is the mean press-to-paint
//                                  of a capture's presses (the reload of the
//                                  file at its start is not counted), the last
//                                  one including the outline.
#include "bench_pattern.h"
#include "shell/warning_box.h"
#include "extract/bmp_writer.h"
#include "marking/image_view.h"
#include "marking/capture.h"
#include "marking/view_marks.h"
#include "marking/click_wait.h"
#include "marking/marker_drawing.h"
#include "marking/track_mouse.h"
#include "source/picture_loader.h"
#include "ui/forms.h"
#include "ui/main_window.h"

#include "gui_bench_main.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

// The platform entry the toolkit's own test library injects through.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow *window, const QPointF &local, const QPointF &global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// The filter sees each event before the view handles it, so the count and the callback mark a
// paint about to begin; returning false lets the view go on and draw.
class PaintWatch : public QObject {
public:
    int paints = 0;
    std::function<void()> onPaint;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            if (onPaint)
                onPaint();
        }
        return false;
    }
};

// The main window showing the source, scrolled into its middle.
struct Scene {
    Scene()
    {
        path = dir.filePath(QStringLiteral("source.bmp"));
        saveBitmapFile(path, bench::patternBitmap(kWidth, kHeight));
        form1 = forms.Form1.get();
        form1->show();
        // The native window handle can still be null here, and nothing is painted before the
        // window is exposed, so construction blocks until both hold.
        while (!form1->windowHandle() || !form1->windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        window = form1->windowHandle();
        hook = form1->findChild<TrackMouse *>();
        forms.State.SourceFileName = path;
        forms.State.FreeQuadHintShown = true;
        form1->I1->setPicture(loadPicture(path));
        form1->I1->installEventFilter(&watch);
        // Pending layout work runs first: a scroll bar clamps setValue to its range, which must
        // already cover the picture for 3000 and 2000 to take effect.
        QCoreApplication::processEvents();
        form1->ScrollBox1->horizontalScrollBar()->setValue(kWidth / 2);
        form1->ScrollBox1->verticalScrollBar()->setValue(kHeight / 2);
        settle();
    }

    // A handled event can post another, hence several passes; the number is bounded and no pass
    // waits, so an idle queue costs next to nothing.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Takes viewport coordinates and maps them to the form, whose native window receives the
    // events, then to the screen.
    void tap(QPoint viewportPos)
    {
        const QPoint p = form1->ScrollBox1->viewport()->mapTo(form1, viewportPos);
        const QPointF global = window->mapToGlobal(QPointF(p));
        // Event time is made up, in milliseconds: the first tap carries 101000, the second 102000,
        // however quickly they really follow each other.
        timestamp += 1000; // never a double click
        qt_handleMouseEvent(window, p, global, Qt::NoButton, Qt::NoButton, QEvent::MouseMove, {}, timestamp);
        qt_handleMouseEvent(window, p, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, {},
                            timestamp);
        qt_handleMouseEvent(window, p, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, {},
                            timestamp);
    }

    void enableModeButtons()
    {
        for (QToolButton *b : {form1->Button1, form1->Button6, form1->Button7, form1->Button8})
            b->setEnabled(true);
    }

    // Members are destroyed in reverse order: the watch goes before the forms it filters, and the
    // folder with the source file goes last. The three raw pointers own nothing and are valid only
    // while the forms live.
    QTemporaryDir dir;
    QString path;
    Forms forms;
    TForm1 *form1 = nullptr;
    QWindow *window = nullptr;
    TrackMouse *hook = nullptr;
    PaintWatch watch;
    int timestamp = 100000;
};

std::unique_ptr<Scene> theScene; // ends before the application object

// Built on first use, so the pixel benchmarks run without a window. Both window benchmarks share
// it, including its scroll position and event time.
Scene &scene()
{
    if (!theScene)
        theScene = std::make_unique<Scene>();
    return *theScene;
}

// Viewport coordinates, going round the quad from its top left corner.
const QPoint kPresses[] = {{40, 50}, {300, 60}, {280, 250}, {60, 240}};

void BM_DrawMarker(benchmark::State &state)
{
    Bitmap bitmap = bench::patternBitmap(kWidth, kHeight);
    for (auto _ : state) {
        // Drawing inverts, so the second call restores the bitmap and every iteration starts from
        // the same pixels; hence two items per iteration.
        benchmark::DoNotOptimize(DrawMarker(bitmap, 3000, 2000));
        benchmark::DoNotOptimize(DrawMarker(bitmap, 3000, 2000));
    }
    state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_DrawMarker);

void BM_DrawOutline(benchmark::State &state)
{
    Bitmap bitmap = bench::patternBitmap(kWidth, kHeight);
    const Quad quad{{{100, 100}, {5900, 300}, {5800, 3900}, {200, 3700}}};
    for (auto _ : state)
        benchmark::DoNotOptimize(DrawOutline(bitmap, quad));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawOutline)->Unit(benchmark::kMicrosecond);

void BM_PressToRepaint(benchmark::State &state)
{
    Scene &s = scene();
    ToolState &tool = s.forms.State;
    int i = 0;
    for (auto _ : state) {
        const QPoint at = kPresses[i++ % 4];
        // Queued before the wait, which blocks until a click arrives and runs the timer from its
        // own event loop.
        QTimer::singleShot(0, [&s, at] { s.tap(at); });
        WaitForClick(tool, *s.hook, *s.form1->ScrollBox1);
        DrawMarker(*s.form1->I1, tool.MouseX, tool.MouseY);
        // Read after the marker is drawn, so paints during the wait for the click do not count as
        // the marker's.
        const int painted = s.watch.paints;
        while (s.watch.paints == painted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}
// The loops sleep while waiting for events, which CPU time would leave out.
BENCHMARK(BM_PressToRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FreeQuadCapture(benchmark::State &state)
{
    Scene &s = scene();
    double worst = 0;
    for (auto _ : state) {
        s.enableModeButtons();
        std::vector<double> cycles;
        int next = 0;
        int idleTicks = 0;
        bool awaitingPaint = false;
        Clock::time_point injected;
        // Only the first paint after a press ends its cycle; later ones are ignored. The callback
        // refers to locals of this iteration, so it is cleared before they go.
        s.watch.onPaint = [&] {
            if (awaitingPaint) {
                cycles.push_back(std::chrono::duration<double>(Clock::now() - injected).count());
                awaitingPaint = false;
            }
        };
        QTimer ticker;
        ticker.setInterval(5);
        // Button1's click returns only when the capture ends, so this timer supplies the presses
        // meanwhile. Ticks count only while no paint is awaited: the fourth one presses, about 20
        // ms after the start or the last paint.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            // A few passes first, for the reload's own repaint.
            if (awaitingPaint || next >= 4 || ++idleTicks < 4)
                return;
            idleTicks = 0;
            // The clock and the flag are set before the tap, so a paint arriving during the
            // injection is still timed.
            injected = Clock::now();
            awaitingPaint = true;
            s.tap(kPresses[next++]);
        });
        ticker.start();
        s.form1->Button1->click();
        ticker.stop();
        // The capture can end on the last press before its paint has come.
        while (awaitingPaint)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        s.watch.onPaint = nullptr;
        if (cycles.size() != 4) {
            state.SkipWithError("a press was not painted");
            break;
        }
        // With presses of 8, 9, 10 and 13 ms, the iteration reports their mean, 10 ms, and the
        // worst is at least 13 ms; the worst is kept over all iterations.
        worst = std::max(worst, *std::max_element(cycles.begin(), cycles.end()));
        state.SetIterationTime(std::accumulate(cycles.begin(), cycles.end(), 0.0) / 4);
    }
    state.counters["worst_press_ms"] = worst * 1000;
}
BENCHMARK(BM_FreeQuadCapture)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    // Widgets must not outlive the application object, and a static would otherwise be destroyed
    // only after main returns.
    return runGuiBenchmarks(argc, argv, {}, [] { theScene.reset(); });
}
