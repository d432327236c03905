/*
 * Replaces the running process with a fresh copy of itself that has a malloc tunable set, when the
 * source is big enough and the kernel's policy is madvise. The environment carries the state: the
 * new process finds the tunable already there and returns at once, so the restart cannot loop. A
 * failed exec puts the old value back.
 */
#include "cli/huge_page_restart.h"

#include <QFile>

#ifdef __linux__
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#endif

#ifdef __linux__
namespace {

constexpr const char *kTunables = "GLIBC_TUNABLES";
constexpr const char *kHugePageTunable = "glibc.malloc.hugetlb=1";

bool hugePagesOnlyOnRequest()
{
    // The kernel brackets the active choice, as in "always [madvise] never". An unreadable file
    // leaves the text empty, which means no restart.
    std::ifstream policy("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text;
    std::getline(policy, text);
    return text.find("[madvise]") != std::string::npos;
}

} // namespace

void restartWithHugePages(char **argv, const QString &source)
{
    const char *tunables = std::getenv(kTunables);
    if (tunables && std::strstr(tunables, "glibc.malloc.hugetlb"))
        return; // chosen by the user, or this is the restarted run
    struct stat info {};
    if (::stat(QFile::encodeName(source).constData(), &info) != 0 || info.st_size < kHugePageSourceBytes
        || !hugePagesOnlyOnRequest())
        return;

    // Copied before setenv, which may invalidate getenv's pointer. A value "a=1" becomes
    // "a=1:glibc.malloc.hugetlb=1".
    const std::string old = tunables ? tunables : "";
    const std::string value = old.empty() ? std::string(kHugePageTunable) : old + ':' + kHugePageTunable;
    if (::setenv(kTunables, value.c_str(), 1) != 0)
        return;
    ::execv("/proc/self/exe", argv);
    // Not restarted (no /proc, say): go on as we are.
    if (tunables)
        ::setenv(kTunables, old.c_str(), 1);
    else
        ::unsetenv(kTunables);
}
#else
void restartWithHugePages(char **, const QString &) {}
#endif
