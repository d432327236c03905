#include "source/file_bytes.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <mutex>

namespace {

// Files mapped at once; a load finding the table full reads its file instead.
constexpr int kMaxMappedFiles = 64;

// What the SIGBUS handler may read: plain atomics, no locks.
struct MappedRange {
    std::atomic<std::uintptr_t> begin{0}; // 0: free
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> shrank{false};
};

std::array<MappedRange, kMaxMappedFiles> mappedRanges;
std::mutex claimLock; // taking and freeing entries
std::uintptr_t pageSize = 4096;
struct sigaction previousAction;

void onSigbus(int signal, siginfo_t *info, void *context)
{
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (MappedRange &range : mappedRanges) {
        const std::uintptr_t begin = range.begin.load(std::memory_order_acquire);
        const std::uintptr_t end = range.end.load(std::memory_order_relaxed);
        if (begin == 0 || address < begin || address >= end)
            continue;
        // Zeros from the faulting page to the end of the mapping; the access
        // that faulted then reads them.
        const std::uintptr_t page = address & ~(pageSize - 1);
        if (mmap(reinterpret_cast<void *>(page), end - page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
            MAP_FAILED) {
            range.shrank.store(true, std::memory_order_relaxed);
            return;
        }
        break;
    }
    // Not a mapped picture file: what would have happened without us.
    if ((previousAction.sa_flags & SA_SIGINFO) && previousAction.sa_sigaction) {
        previousAction.sa_sigaction(signal, info, context);
    } else if (!(previousAction.sa_flags & SA_SIGINFO) && previousAction.sa_handler != SIG_DFL &&
               previousAction.sa_handler != SIG_IGN) {
        previousAction.sa_handler(signal);
    } else {
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigaction(SIGBUS, &fallback, nullptr); // the access faults again and ends the process
    }
}

void installSigbusHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        pageSize = std::uintptr_t(sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = onSigbus;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &previousAction);
    });
}

bool contains(const FileBytes &file, std::span<const std::uint8_t> part)
{
    const std::span<const std::uint8_t> all = file.bytes();
    return !part.empty() && part.data() >= all.data() && part.data() + part.size() <= all.data() + all.size();
}

} // namespace

std::shared_ptr<const FileBytes> FileBytes::map(int fd, std::size_t size)
{
    if (size == 0)
        return nullptr;
    installSigbusHandler();
    int slot = -1;
    {
        const std::lock_guard guard(claimLock);
        for (int i = 0; i < kMaxMappedFiles && slot < 0; ++i)
            if (mappedRanges[std::size_t(i)].begin.load(std::memory_order_relaxed) == 0) {
                slot = i;
                mappedRanges[std::size_t(i)].end.store(0, std::memory_order_relaxed);
                mappedRanges[std::size_t(i)].begin.store(1, std::memory_order_release); // taken, matches nothing yet
            }
    }
    if (slot < 0)
        return nullptr;
    void *address = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    MappedRange &range = mappedRanges[std::size_t(slot)];
    if (address == MAP_FAILED) {
        range.begin.store(0, std::memory_order_release);
        return nullptr;
    }
    madvise(address, size, MADV_SEQUENTIAL); // read ahead: readers go through it in order
    std::shared_ptr<FileBytes> file(new FileBytes);
    file->data_ = static_cast<const std::uint8_t *>(address);
    file->size_ = size;
    file->slot_ = slot;
    range.shrank.store(false, std::memory_order_relaxed);
    range.end.store(reinterpret_cast<std::uintptr_t>(address) + size, std::memory_order_relaxed);
    range.begin.store(reinterpret_cast<std::uintptr_t>(address), std::memory_order_release);
    return file;
}

std::shared_ptr<const FileBytes> FileBytes::own(QByteArray bytes)
{
    std::shared_ptr<FileBytes> file(new FileBytes);
    file->owned_ = std::move(bytes);
    file->data_ = reinterpret_cast<const std::uint8_t *>(file->owned_.constData());
    file->size_ = std::size_t(file->owned_.size());
    return file;
}

FileBytes::~FileBytes()
{
    if (slot_ < 0)
        return;
    // The range leaves the table before the pages go: once unmapped, the
    // addresses may be handed to another file mapped by another thread.
    MappedRange &range = mappedRanges[std::size_t(slot_)];
    {
        const std::lock_guard guard(claimLock);
        range.begin.store(0, std::memory_order_release);
        range.end.store(0, std::memory_order_relaxed);
    }
    munmap(const_cast<std::uint8_t *>(data_), size_);
}

void FileBytes::release(std::span<const std::uint8_t> part) const
{
    if (slot_ < 0 || !contains(*this, part))
        return;
    const auto from = (reinterpret_cast<std::uintptr_t>(part.data()) + pageSize - 1) & ~(pageSize - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(part.data()) + part.size()) & ~(pageSize - 1);
    if (from < to)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_DONTNEED);
}

bool FileBytes::shrank() const
{
    return slot_ >= 0 && mappedRanges[std::size_t(slot_)].shrank.load(std::memory_order_relaxed);
}

KeptFileBytes ReaderInput::keep(std::span<const std::uint8_t> part) const
{
    if (file && contains(*file, part))
        return {file, part};
    std::shared_ptr<const FileBytes> copy =
        FileBytes::own(QByteArray(reinterpret_cast<const char *>(part.data()), qsizetype(part.size())));
    const std::span<const std::uint8_t> bytes = copy->bytes();
    return {std::move(copy), bytes};
}
