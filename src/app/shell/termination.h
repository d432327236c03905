#pragma once

// Ending the program. A terminate request made while a handler waits for the
// user (the load step, a corner capture) is only recorded: the waiting
// handler goes on, and the program ends once the outermost waiting handler
// has returned. Ending goes through QCoreApplication::exit(0), which leaves
// the event loop without closing any window first.
namespace Termination {

void request();
bool requested();
bool waiting(); // some handler is waiting inside waitUntil()

// Processes events until done() holds: each pass processes what is pending
// and then tests done(); between passes it sleeps in the toolkit until the
// next event arrives instead of spinning.
template <typename Done>
void waitUntil(Done &&done);

class WaitScope {
public:
    WaitScope();
    ~WaitScope();
    WaitScope(const WaitScope &) = delete;
    WaitScope &operator=(const WaitScope &) = delete;
};

void processEventsOnce(); // blocks until at least one event has been processed

// Forgets a recorded request (tests run many programs in one process).
void resetForTests();

template <typename Done>
void waitUntil(Done &&done)
{
    WaitScope scope;
    do
        processEventsOnce();
    while (!done());
}

} // namespace Termination
