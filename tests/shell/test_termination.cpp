#include "core/failure.h"
#include "shell/error_box.h"
#include "shell/handler.h"
#include "shell/termination.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Whether a modal loop opened now would still run (after QCoreApplication::exit
// every new loop returns at once, so a box would flash and vanish).
bool modalLoopRuns()
{
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    loop.exec();
    return clock.elapsed() >= 40;
}

} // namespace

TEST(Termination, ExitRequestedInsideAHandlerWaitsForTheOutermostHandler)
{
    Termination::resetForTests();
    bool boxCouldShow = false;
    ErrorBox::setPresenter([&](const QString &) { boxCouldShow = modalLoopRuns(); });
    bool afterRequest = false;
    QTimer::singleShot(0, [&] {
        runHandler([&] {
            Termination::WaitScope waiting;
            runHandler([] { Termination::request(); }); // "Exit" pressed during a wait
            EXPECT_TRUE(modalLoopRuns()) << "the waiting handler goes on";
            afterRequest = true;
            throw Failure("Can only modify an image if it contains a bitmap");
        });
    });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QApplication::exec(), 0) << "the program ends after the outermost handler";
    EXPECT_TRUE(afterRequest);
    EXPECT_TRUE(boxCouldShow) << "the error box of the failing handler is still shown";
    ErrorBox::setPresenter({});
    Termination::resetForTests();
}
