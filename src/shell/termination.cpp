#include "shell/termination.h"

#include <QCoreApplication>

namespace {
int waitDepth = 0;
int runningHandlers = 0;
bool terminateRequested = false;
} // namespace

namespace Termination {

void request()
{
    terminateRequested = true;
    if (runningHandlers == 0)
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

int handlerDepth()
{
    return runningHandlers;
}

WaitScope::WaitScope()
{
    ++waitDepth;
}

WaitScope::~WaitScope()
{
    --waitDepth;
}

HandlerScope::HandlerScope()
{
    ++runningHandlers;
}

HandlerScope::~HandlerScope()
{
    if (--runningHandlers == 0 && terminateRequested)
        QCoreApplication::exit(0); // the outermost handler is done: back to the main loop, which ends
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
