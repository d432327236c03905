#pragma once

#include "source/file_bytes.h"
#include "source/picture.h"

#include <cstdint>
#include <memory>
#include <span>

// An enhanced metafile read into a picture that plays its records when drawn.
std::unique_ptr<Picture> readEmfPicture(const ReaderInput &input);
