#pragma once

#include "core/failure.h"
#include "core/message_text.h"
#include "shell/error_box.h"
#include "shell/termination.h"

#include <QObject>

#include <exception>
#include <new>
#include <utility>

// The one place where failures are caught. Every event handler runs through
// runHandler(): a failure ends that handler where it was raised, keeps what it
// had changed, and is shown in the error box at that handler's own dispatch,
// also when the handler runs nested inside another handler's wait.
template <typename F>
void runHandler(F &&handler) noexcept
{
    Termination::HandlerScope running;
    try {
        std::forward<F>(handler)();
    } catch (const Failure &failure) {
        ErrorBox::show(failure.message());
    } catch (const std::bad_alloc &) {
        ErrorBox::show(QString::fromUtf8(kOutOfMemory));
    } catch (const std::exception &error) {
        ErrorBox::show(QString::fromUtf8(error.what()));
    }
}

// Connects a signal to a handler method of the form's class, run through
// runHandler(). The method takes the sender, as every event handler does.
template <typename Sender, typename Signal, typename Form, typename Sender2>
QMetaObject::Connection connectHandler(Sender *sender, Signal signal, Form *form, void (Form::*method)(Sender2 *))
{
    return QObject::connect(sender, signal, form, [form, method, sender] {
        runHandler([&] { (form->*method)(sender); });
    });
}
