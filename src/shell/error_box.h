#pragma once

#include <QString>

#include <functional>

class QWidget;

// The application's standard error box: an OK box with the error icon,
// titled with the application title.
namespace ErrorBox {

// The message as shown: a full stop is appended when its last character
// sorts above ".".
QString displayText(const QString &message);

// Shows the box for a failure's message (modal; returns when closed).
void show(const QString &message);

// Replaces what show() does, so tests can read what would have been shown.
// Passing an empty function restores the real box.
using Presenter = std::function<void(const QString &displayText)>;
void setPresenter(Presenter presenter);

} // namespace ErrorBox
