#include "app/shell/termination.h"

#include <QCoreApplication>

namespace {
int waitDepth = 0;
bool terminateRequested = false;
} // namespace

namespace Termination {

void request()
{
    terminateRequested = true;
    if (waitDepth == 0)
        QCoreApplication::exit(0);
}

bool requested()
{
    return terminateRequested;
}

bool waiting()
{
    return waitDepth > 0;
}

WaitScope::WaitScope()
{
    ++waitDepth;
}

WaitScope::~WaitScope()
{
    if (--waitDepth == 0 && terminateRequested)
        QCoreApplication::exit(0); // takes effect when the handler returns to the main loop
}

void processEventsOnce()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void resetForTests()
{
    terminateRequested = false;
}

} // namespace Termination
