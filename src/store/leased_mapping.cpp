#include "store/leased_mapping.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessary::store::leased {

namespace {

// A slot goes Free → Opening → Live → (Copying → Copied) → Closing → Free. The lease signal and
// Unmap move it with compare-and-swap only, so neither ever touches pages the other unmapped.
enum State : int { Free, Opening, Live, Copying, Copied, Broken, Closing };

struct Slot
{
    std::atomic<int> state{Free};
    std::atomic<int> fd{-1};
    std::atomic<char *> data{nullptr};
    std::atomic<std::size_t> size{0};
};

// Few files are mapped at once (the card file, and a second one while it is reloaded); when every
// slot is taken the file is simply read.
constexpr int kSlots = 8;
Slot g_slots[kSlots];

int LeaseSignal()
{
    return SIGRTMIN + 3;
}

// Puts a private copy of the slot's bytes where the mapping was. Copy-on-write pages of a file
// mapping would not do: cutting the file short unmaps those too. The file's pages still hold the
// old bytes here, because the process that broke the lease waits in its open() until the lease is
// given up; mremap swaps the copy in at once, so a reader on another thread sees the same bytes
// throughout.
void CopyPages(Slot &slot)
{
    char *const data = slot.data.load();
    const std::size_t size = slot.size.load();
    void *copy = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (copy == MAP_FAILED) {
        return;
    }
    std::memcpy(copy, data, size);
    ::mprotect(copy, size, PROT_READ);
    if (::mremap(copy, size, size, MREMAP_MAYMOVE | MREMAP_FIXED, data) == MAP_FAILED) {
        ::munmap(copy, size);
    }
}

void OnLeaseBroken(int, siginfo_t *info, void *)
{
    const int savedErrno = errno;
    for (Slot &slot : g_slots) {
        if (slot.fd.load() != info->si_fd) {
            continue;
        }
        int expected = Live;
        if (slot.state.compare_exchange_strong(expected, Copying)) {
            CopyPages(slot);
            ::fcntl(info->si_fd, F_SETLEASE, F_UNLCK);
            slot.state.store(Copied);
        } else if (expected = Opening; slot.state.compare_exchange_strong(expected, Broken)) {
            // Not mapped yet: give the lease up and let Map fall back to reading.
            ::fcntl(info->si_fd, F_SETLEASE, F_UNLCK);
        }
    }
    errno = savedErrno;
}

void InstallHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action
        {
        };
        action.sa_sigaction = OnLeaseBroken;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(LeaseSignal(), &action, nullptr);
    });
}

void Release(Slot &slot)
{
    if (char *data = slot.data.exchange(nullptr)) {
        ::munmap(data, slot.size.load());
    }
    if (const int fd = slot.fd.exchange(-1); fd >= 0) {
        ::close(fd);  // closing the last descriptor ends the lease
    }
    slot.size.store(0);
    slot.state.store(Free);
}

}  // namespace

int Map(int fd, std::size_t size, char *&data)
{
    data = nullptr;
    if (size == 0) {
        return -1;
    }
    InstallHandler();
    int index = 0;
    for (; index < kSlots; ++index) {
        int expected = Free;
        if (g_slots[index].state.compare_exchange_strong(expected, Opening)) {
            break;
        }
    }
    if (index == kSlots) {
        return -1;
    }
    Slot &slot = g_slots[index];
    // A descriptor of our own: the lease lives as long as it, not as long as the caller's stream.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    slot.fd.store(own);

    struct stat info
    {
    };

    const bool leased = own >= 0 && ::fcntl(own, F_SETSIG, LeaseSignal()) == 0 &&
                        ::fcntl(own, F_SETLEASE, F_RDLCK) == 0 && ::fstat(own, &info) == 0 &&
                        static_cast<std::uint64_t>(info.st_size) >= size;
    if (leased) {
        void *at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, own, 0);
        if (at != MAP_FAILED) {
            slot.size.store(size);
            slot.data.store(static_cast<char *>(at));
        }
    }
    int expected = Opening;
    if (slot.data.load() != nullptr && slot.state.compare_exchange_strong(expected, Live)) {
        data = slot.data.load();
        return index;
    }
    // No lease, no mapping, or the lease was broken while mapping: the caller reads the file.
    Release(slot);
    return -1;
}

void Unmap(int index)
{
    if (index < 0 || index >= kSlots) {
        return;
    }
    Slot &slot = g_slots[index];
    for (;;) {
        int expected = slot.state.load();
        if (expected == Copying) {
            continue;  // the signal is copying the pages, on another thread; it ends soon
        }
        if (slot.state.compare_exchange_weak(expected, Closing)) {
            break;
        }
    }
    Release(slot);
}

}  // namespace tessary::store::leased
