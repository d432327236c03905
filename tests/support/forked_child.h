#pragma once

#include <QString>

#include <cstddef>
#include <functional>

namespace testsupport {

// A child's reply that starts with this could not set the child up (not
// root, no such user, no namespaces): the test skips with the reply.
inline constexpr const char *kChildSetupFailed = "child setup failed: ";

// kChildSetupFailed, `what` and the text of errno.
QString childSetupFailed(const char *what);

// Runs `body` in a forked child and returns its reply, or how the child
// ended when it did not reply. Resource limits, another user and private
// mounts stay in the child. The child ends with _exit (exit handlers would
// remove the parent's temporary folders) and is killed after
// kChildSeconds, so that a hanging body fails the test instead of freezing it.
inline constexpr unsigned kChildSeconds = 60;
QString inChild(const std::function<QString()> &body);

// Runs `body` in a forked child that ends with _exit(0) once it returns,
// killed after kChildSeconds like inChild; returns the status waitpid gave,
// so that a child a signal ended shows as such.
int statusOfChild(const std::function<void()> &body);

// In a child: becomes the user "nobody" when running as root; as any other
// user stays that user. False, with errno, when that fails.
bool saveAsOtherUserWhenRoot();

// In a child: a private mount namespace (a user namespace too when not
// root) with a new tmpfs of `bytes` over `folder`. False, with errno, when
// this system does not allow it.
bool mountSmallDisk(const QString &folder, std::size_t bytes);

} // namespace testsupport
