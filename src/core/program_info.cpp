#include "core/program_info.h"

#ifndef FLATORA_VERSION
#error "FLATORA_VERSION must name the project version"
#endif

const char *programVersion()
{
    return FLATORA_VERSION;
}

std::string versionText(const char *programName)
{
    return std::string(programName) + ' ' + FLATORA_VERSION +
           "\n"
           "Copyright (C) 2026 the Flatora It! authors\n"
           "License: MIT <https://opensource.org/license/mit>\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}
