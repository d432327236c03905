#include "shell/termination.h"

#include <QCoreApplication>

namespace {
int waitDepth = 0;
int handlerDepth = 0;
bool terminateRequested = false;
} // namespace

namespace Termination {

void request()
{
    terminateRequested = true;
    if (handlerDepth == 0)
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
    --waitDepth;
}

HandlerScope::HandlerScope()
{
    ++handlerDepth;
}

HandlerScope::~HandlerScope()
{
    if (--handlerDepth == 0 && terminateRequested)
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
