#pragma once

#include "extract/png_writer.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// What `flatora-extract --jobs` is asked to do, besides the jobs themselves.
struct BatchOptions {
    QString jobList;          // the job list's file name; "-" for standard input
    bool json = false;        // results as JSON objects
    bool ordered = false;     // results in the list's order
    bool failFast = false;    // no new job after a failure
    bool quiet = false;       // no progress line
    int shardIndex = 1;       // K of --shard K/N
    int shardCount = 1;       // N
    std::optional<std::uint64_t> memoryBudget; // bytes; empty: the default
    int pngLevel = kDefaultPngLevel;
    bool errorIsTerminal = false;  // set by the caller: standard error is a terminal
    bool outputIsTerminal = false; // and standard output
};

// The value of the option `name` at arguments[i], given as "NAME VALUE" (i
// then steps over the value) or "NAME=VALUE". Empty when arguments[i] is not
// that option, or when its value is missing (`error` then says so).
std::optional<QByteArray> takeOptionValue(const QList<QByteArray> &arguments, qsizetype &i, const char *name,
                                          QString &error);

// Takes the job-list option at arguments[i] (and its value) into `options`.
// False when arguments[i] is none of them, or its value is wrong (`error`
// then says what is wrong).
bool takeBatchOption(const QList<QByteArray> &arguments, qsizetype &i, BatchOptions &options, QString &error);

// "0" to "9".
std::optional<int> parsePngLevel(const QByteArray &text);

// A size in bytes, binary units: "512M", "2G", "1.5G", "65536", "64K",
// "1T" (also "MiB", "GiB" ...). Empty for anything else, 0 and sizes beyond
// 2^63 bytes.
std::optional<std::uint64_t> parseMemorySize(const QByteArray &text);

// "K/N" with 1 <= K <= N.
std::optional<std::pair<int, int>> parseShard(const QByteArray &text);
