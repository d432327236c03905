#pragma once

// The bytes of a picture file as the loader hands them to a reader: the
// file mapped read-only where it can be, else read into memory.
//
// A mapped file costs no fresh memory: its pages come from the page cache
// and can be dropped again once decoded (release). Should the file shrink
// while it is mapped, touching a page beyond its new end raises SIGBUS; the
// handler installed here maps zeros over the rest of the mapping instead and
// marks it shrunk, so a reader sees zeros, never a crash, and the loader
// turns that into a failure.

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

class FileBytes {
public:
    // `size` bytes of the open file `fd` (a regular file, size > 0) mapped
    // read-only; null when the system refuses the mapping. `fd` may be
    // closed afterwards.
    static std::shared_ptr<const FileBytes> map(int fd, std::size_t size);
    // Bytes read into memory (files that cannot be mapped, and tests).
    static std::shared_ptr<const FileBytes> own(QByteArray bytes);

    ~FileBytes();
    FileBytes(const FileBytes &) = delete;
    FileBytes &operator=(const FileBytes &) = delete;

    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
    bool mapped() const { return slot_ >= 0; }

    // Lets the whole pages of `part` go from memory; touched again, they are
    // read from the file again. Does nothing for bytes held in memory.
    void release(std::span<const std::uint8_t> part) const;

    // True once a page was found beyond the file's end: the file shrank
    // while mapped, and its bytes from there on read as zeros.
    bool shrank() const;

private:
    FileBytes() = default;

    const std::uint8_t *data_ = nullptr;
    std::size_t size_ = 0;
    int slot_ = -1;    // in the table the SIGBUS handler reads; -1 when not mapped
    QByteArray owned_; // the bytes when not mapped
};

// Bytes a picture keeps to read later, and the file that holds them.
struct KeptFileBytes {
    std::shared_ptr<const FileBytes> file;
    std::span<const std::uint8_t> bytes; // in `file`
};

// What a reader reads: a file's bytes, and the file that holds them when the
// loader mapped or read it (null for bytes of no file, as tests give them).
// A picture keeps the file rather than a copy of its bytes (a JPEG picture
// decodes later), and a reader lets go of what it has decoded.
struct ReaderInput {
    ReaderInput(std::span<const std::uint8_t> bytes, std::shared_ptr<const FileBytes> file = nullptr)
        : bytes(bytes), file(std::move(file))
    {
    }

    std::span<const std::uint8_t> bytes; // in `file`, when given
    std::shared_ptr<const FileBytes> file;

    // `part` as a picture keeps it: in `file` when it lies there, else copied
    // into memory of its own.
    KeptFileBytes keep(std::span<const std::uint8_t> part) const;
    KeptFileBytes keep() const { return keep(bytes); }
};
