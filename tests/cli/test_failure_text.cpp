#include "cli/failure_text.h"

#include "core/failure.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

namespace {

std::string textOf(const std::function<void()> &raise)
{
    try {
        raise();
    } catch (...) {
        return failureText().toStdString();
    }
    return "(nothing raised)";
}

TEST(FailureText, OnlyOurFailuresSpeakForThemselves)
{
    struct Case {
        std::function<void()> raise;
        std::string text;
    };
    const Case cases[] = {
        {[] { throw Failure("Stream read error"); }, "Stream read error."},
        {[] { throw Failure("Texture too large (40000 x 40000)"); }, "Texture too large (40000 x 40000)"},
        {[] { throw std::bad_alloc(); }, "Out of memory."},
        {[] { throw std::length_error("vector::_M_realloc_insert"); }, "Internal error: vector::_M_realloc_insert."},
        {[] { throw 7; }, "Internal error."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(textOf(c.raise), c.text);
}

} // namespace
