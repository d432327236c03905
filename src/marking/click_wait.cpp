#include "marking/click_wait.h"

#include "marking/track_mouse.h"
#include "shell/termination.h"

#include <QScrollArea>

#include <cstdint>

namespace {

// Sums wrap as 32-bit integers do; they cannot overflow in practice.
std::int32_t wrappingAdd(std::int32_t a, std::int32_t b)
{
    return std::int32_t(std::uint32_t(a) + std::uint32_t(b));
}

} // namespace

void WaitForClick(ToolState &state, TrackMouse &hook, const QScrollArea &sourceBox)
{
    WaitForClickUnless(state, hook, sourceBox, [] { return false; });
}

bool WaitForClickUnless(ToolState &state, TrackMouse &hook, const QScrollArea &sourceBox,
                        const std::function<bool()> &stop)
{
    state.ClickFlag = 0;
    hook.forgetPress(&sourceBox);
    // The wait ends after the first pass in which a press was taken, even when
    // its release or a move followed it in the same pass (a touchpad tap
    // delivers press and release together).
    Termination::waitUntil([&hook, &stop] { return hook.pressTaken() || stop(); });
    if (!hook.pressTaken())
        return false;
    // The position is the one the hook saw before the press, so the scroll
    // positions are added once even when no move came since the last press;
    // they are those at the press, whatever scrolled the view later that pass.
    state.MouseX = wrappingAdd(hook.pressX(), hook.pressScroll().x());
    state.MouseY = wrappingAdd(hook.pressY(), hook.pressScroll().y());
    return true;
}
