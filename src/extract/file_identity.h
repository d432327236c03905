#pragma once

#include <sys/stat.h>

// Gives the file open as `copy` what makes the file open as `original` the
// same file to its users: owner, group, mode, and the extended attributes
// (the ACL among them) where the file system keeps them. `original` is what
// fstat gave for it. Tries every part and tells whether all of them were
// given; a file system without extended attributes is no failure.
bool copyFileIdentity(int original, const struct stat &originalStat, int copy);
