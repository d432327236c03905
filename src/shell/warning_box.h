#pragma once

#include <QString>

#include <functional>

class QWidget;

// The warning box: modal to its owner, the main window, titled "Warning!", with
// the warning icon and one OK button. Used by the capture hints and the save.
namespace WarningBox {

inline constexpr const char *kTitle = "Warning!";

// Shows the box and returns when the user has closed it.
void show(QWidget *owner, const QString &text);

// Replaces what show() does, so tests can read the texts without a modal
// box; an empty function restores the real box.
using Presenter = std::function<void(const QString &text)>;
void setPresenter(Presenter presenter);

} // namespace WarningBox
