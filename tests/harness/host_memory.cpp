/*
 * Each non-empty buffer gets whole pages of its own plus one inaccessible page, and the bytes are
 * copied flush against that page. The placement comes from a process-wide atomic read during
 * construction, so changing it leaves existing buffers where they are. Failing to map or protect
 * pages aborts the process, so a constructor never returns a half-built buffer.
 */
#include "tests/harness/host_memory.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace qxtest {
namespace {

std::atomic<Flush> flush_setting{Flush::kEnd};

[[noreturn]] void out_of_memory(std::size_t bytes) {
  std::fprintf(stderr, "cannot map %zu bytes of host memory\n", bytes);
  std::abort();
}

#if defined(_WIN32)
std::size_t page_size() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}
void* map_pages(std::size_t bytes) {
  void* p =
      VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (p == nullptr) out_of_memory(bytes);
  return p;
}
void forbid(void* page, std::size_t bytes) {
  DWORD old;
  if (!VirtualProtect(page, bytes, PAGE_NOACCESS, &old)) out_of_memory(bytes);
}
// MEM_RELEASE takes the base address with size 0 and frees the whole reservation, so the byte
// count goes unused.
void unmap_pages(void* p, std::size_t) { VirtualFree(p, 0, MEM_RELEASE); }
#else
std::size_t page_size() {
  return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}
void* map_pages(std::size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) out_of_memory(bytes);
  return p;
}
void forbid(void* page, std::size_t bytes) {
  if (mprotect(page, bytes, PROT_NONE) != 0) out_of_memory(bytes);
}
void unmap_pages(void* p, std::size_t bytes) { munmap(p, bytes); }
#endif

}  // namespace

void set_flush(Flush flush) { flush_setting.store(flush); }
Flush current_flush() { return flush_setting.load(); }
const char* flush_name(Flush flush) {
  return flush == Flush::kEnd ? "buffers end at an inaccessible page"
                              : "buffers begin at an inaccessible page";
}

HostBuffer::HostBuffer(const void* bytes, std::size_t size) : size_(size) {
  if (size == 0) return;
  static const std::size_t page = page_size();
  // Rounds up to whole pages: with 4096-byte pages, 100 bytes give a span of 4096 and 5000 give
  // 8192.
  const std::size_t span = (size + page - 1) / page * page;
  mapped_ = span + page;
  mapping_ = map_pages(mapped_);
  auto* base = static_cast<unsigned char*>(mapping_);
  if (current_flush() == Flush::kEnd) {
    forbid(base + span, page);
    // The start is aligned only as far as the size allows: 100 bytes in a 4096-byte span begin at
    // offset 3996.
    data_ = base + span - size;
  } else {
    forbid(base, page);
    data_ = base + page;
  }
  std::memcpy(data_, bytes, size);
}

// The member initializers have already made this object empty, so the assignment's release() finds
// nothing to unmap.
HostBuffer::HostBuffer(HostBuffer&& other) noexcept {
  *this = std::move(other);
}

HostBuffer& HostBuffer::operator=(HostBuffer&& other) noexcept {
  // Without this test, a self-move would unmap the buffer's own pages.
  if (this != &other) {
    release();
    mapping_ = std::exchange(other.mapping_, nullptr);
    mapped_ = std::exchange(other.mapped_, 0);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

HostBuffer::~HostBuffer() { release(); }

void HostBuffer::release() {
  if (mapping_ != nullptr) unmap_pages(mapping_, mapped_);
  mapping_ = nullptr;
  data_ = nullptr;
}

}  // namespace qxtest
