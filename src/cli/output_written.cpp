#include "cli/output_written.h"

#include "cli/arguments.h"

#include <cerrno>
#include <cstring>
#include <ostream>

bool outputWritten(std::ostream &out, std::ostream &err)
{
    out.flush();
    if (out)
        return true;
    const int error = errno;
    err << kProgramName << ": write error";
    if (error != 0)
        err << ": " << std::strerror(error);
    err << '\n';
    err.flush();
    return false;
}
