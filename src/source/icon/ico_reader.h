#pragma once

#include "source/file_bytes.h"
#include "source/picture.h"

#include <cstdint>
#include <memory>
#include <span>

// An icon or cursor file: its largest entry read into an icon picture.
std::unique_ptr<Picture> readIconPicture(const ReaderInput &input);
