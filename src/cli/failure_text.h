#pragma once

#include <QString>

// The text the command shows for the exception being handled; call it only
// inside a catch block. A Failure says its message, a failed allocation
// "Out of memory", each with the error box's full-stop rule; any other
// exception is a fault of the program, not a message of ours, and says
// "Internal error: " and what it says of itself.
QString failureText();
