#pragma once

#include "core/capture_mode.h"

#include <QString>

// The one-time hints of the capture modes: the mode's first line, an empty
// line, the order reminder, an empty line and the "only once" note, joined by
// CR LF. "won`t" is written with a backquote.
inline constexpr const char *kFreeQuadHintFirstLine =
    "Select FOUR points on the pic (left-up ,right-up ,right-down & left-down corners)";
inline constexpr const char *kParallelQuadHintFirstLine =
    "Select THREE points on the pic (left-up ,right-up & right-down corners)";
inline constexpr const char *kRectHintFirstLine = "Select TWO points on the pic (left-up & right-down corners)";
inline constexpr const char *kVerticalQuadHintFirstLine =
    "Select THREE points on the pic (left-up ,right-up & down-Ypos corners)";
inline constexpr const char *kHintOrderLine = "IT HAVE TO BE SELECTED CLOCKWISE !!!";
inline constexpr const char *kHintOnceLine = "This message won`t appear next time!";
inline constexpr const char *kHintLineBreak = "\r\n";

inline const char *hintFirstLine(CaptureMode mode)
{
    switch (mode) {
    case CaptureMode::FreeQuadMode:
        return kFreeQuadHintFirstLine;
    case CaptureMode::ParallelQuadMode:
        return kParallelQuadHintFirstLine;
    case CaptureMode::RectMode:
        return kRectHintFirstLine;
    case CaptureMode::VerticalQuadMode:
        return kVerticalQuadHintFirstLine;
    }
    return "";
}

inline QString hintText(CaptureMode mode)
{
    const QString br = QString::fromLatin1(kHintLineBreak);
    return QString::fromLatin1(hintFirstLine(mode)) + br + br + QString::fromLatin1(kHintOrderLine) + br + br +
           QString::fromLatin1(kHintOnceLine);
}
