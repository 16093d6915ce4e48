// Memory that the host owns, laid out so that a routine's first access
// outside a buffer faults: each buffer lies flush against an inaccessible
// page, after its last byte or, in the other placement, before its first.
// Natively the pages come from mmap and mprotect, in the Windows build from
// VirtualAlloc and VirtualProtect.
#pragma once

#include <cstddef>

namespace qxtest {

enum class Flush {
  kEnd,    // the byte after the buffer is inaccessible
  kBegin,  // the byte before the buffer is inaccessible
};

// The placement of every buffer made from now on (kEnd at start-up).
void set_flush(Flush flush);
Flush current_flush();
const char* flush_name(Flush flush);

// A copy of `size` bytes in memory of its own; empty (data() null) for
// size 0. Move-only.
class HostBuffer {
 public:
  HostBuffer() = default;
  HostBuffer(const void* bytes, std::size_t size);
  HostBuffer(HostBuffer&& other) noexcept;
  HostBuffer& operator=(HostBuffer&& other) noexcept;
  HostBuffer(const HostBuffer&) = delete;
  HostBuffer& operator=(const HostBuffer&) = delete;
  ~HostBuffer();

  void* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  void release();

  void* mapping_ = nullptr;
  std::size_t mapped_ = 0;
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace qxtest
