// The result view's zoom on a 4000 x 3000 texture: one slider step (the
// resize and the repaint of the visible part of the view) and the memory the
// view holds at 500 %. Goal: a step under 8 ms, and no growth of the order of
// the texture: the view maps the exposed part from the texture and never
// builds a scaled copy (at 500 % that copy would be 1.2 GB).
#include "gui_bench_main.h"
#include "marking/image_view.h"
#include "support_rss.h"
#include "ui/forms.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kTexWidth = 4000;
constexpr int kTexHeight = 3000;

struct ZoomFixture {
    ZoomFixture()
    {
        forms.State.SourceCopy = Bitmap(kTexWidth + 20, kTexHeight + 20);
        for (int y = 0; y < forms.State.SourceCopy.height(); ++y) {
            QRgb *row = forms.State.SourceCopy.scanLine(y);
            for (int x = 0; x < forms.State.SourceCopy.width(); ++x)
                row[x] = qRgb(x & 0xff, y & 0xff, (x ^ y) & 0xff);
        }
        forms.State.Corners = {{{10, 10}, {10 + kTexWidth, 10}, {10 + kTexWidth, 10 + kTexHeight}, {10, 10 + kTexHeight}}};
        form1()->show();
        form1()->Button2Click(nullptr);
        QApplication::processEvents();
    }
    TForm1 *form1() { return forms.Form1.get(); }
    Forms forms;
};

std::unique_ptr<ZoomFixture> theFixture; // made and dropped while the application lives

ZoomFixture &fixture()
{
    if (!theFixture)
        theFixture = std::make_unique<ZoomFixture>();
    return *theFixture;
}

void BM_SliderStep(benchmark::State &state)
{
    ZoomFixture &f = fixture();
    const int base = int(state.range(0));
    QScrollArea *box = f.form1()->ScrollBox2;
    int i = 0;
    for (auto _ : state) {
        f.form1()->SB2->setValue(base + (i++ & 1)); // runs SB2Change
        box->horizontalScrollBar()->setValue(box->horizontalScrollBar()->maximum() / 2);
        box->viewport()->repaint(); // the visible part, painted now
    }
    state.SetLabel(QStringLiteral("view %1 x %2").arg(f.form1()->I2->width()).arg(f.form1()->I2->height()).toStdString());
}
BENCHMARK(BM_SliderStep)->Arg(25)->Arg(100)->Arg(250)->Arg(499)->Unit(benchmark::kMillisecond);

void printMemoryAtFiveHundred()
{
    const long before = residentKiB();
    ZoomFixture &f = fixture();
    const long withTexture = residentKiB();
    f.form1()->SB2->setValue(500);
    f.form1()->ScrollBox2->viewport()->repaint();
    QApplication::processEvents();
    const long atFiveHundred = residentKiB();
    std::printf("memory: texture %d x %d (%.0f MiB as RGB32); resident %ld MiB before, %ld MiB with it, "
                "%ld MiB at 500 %% (growth %+ld MiB, view %d x %d)\n",
                kTexWidth, kTexHeight, kTexWidth * double(kTexHeight) * 4 / 1048576.0, before / 1024,
                withTexture / 1024, atFiveHundred / 1024, (atFiveHundred - withTexture) / 1024,
                f.form1()->I2->width(), f.form1()->I2->height());
}

} // namespace

int main(int argc, char **argv)
{
    return runGuiBenchmarks(argc, argv, printMemoryAtFiveHundred, [] { theFixture.reset(); });
}
