#pragma once

// Ending the program. A terminate request made inside a handler (also one
// running nested in another handler's wait) is only recorded: the handlers go
// on, and the program ends once the outermost handler has returned, so an
// error box still shows and a capture still gets its clicks. Ending goes
// through QCoreApplication::exit(0), which leaves the event loop without
// closing any window first; after it every new modal loop returns at once,
// which is why it is never called while a handler runs.
namespace Termination {

void request();
bool requested();
bool waiting(); // some handler is waiting inside waitUntil()
int handlerDepth(); // handlers running now, the nested ones counted too

// Processes events until done() holds: each pass processes what is pending
// and then tests done(); between passes it sleeps in the toolkit until the
// next event arrives instead of spinning.
template <typename Done>
void waitUntil(Done &&done);

// Marks a running handler (runHandler holds one).
class HandlerScope {
public:
    HandlerScope();
    ~HandlerScope();
    HandlerScope(const HandlerScope &) = delete;
    HandlerScope &operator=(const HandlerScope &) = delete;
};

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
