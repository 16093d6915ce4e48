/*
 * Opens a named file or takes standard input, tells gzip from plain by the first two bytes, and
 * hands out the text in blocks. Reading is layered: read gives out peeked text first, then goes to
 * inflate_into for gzip or read_raw for plain input, and inflate_into draws its own bytes from
 * read_raw. Faults while opening are thrown; later ones are recorded by fail and end the reading.
 */
#include "tools/qxcalc/input_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#ifdef QXCALC_GZIP
#include <zlib.h>
#endif

#include "tools/qxcalc/text.h"

namespace qxcalc {
namespace {

bool is_regular(std::FILE* file) {
#ifdef _WIN32
  struct _stat64 status;
  return _fstat64(_fileno(file), &status) == 0 &&
         (status.st_mode & _S_IFMT) == _S_IFREG;
#else
  struct stat status;
  return fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
#endif
}

bool is_blank_line(std::string_view line) {
  for (char c : line)
    if (c != ' ' && c != '\t' && c != '\r') return false;
  return true;
}

}  // namespace

#ifdef QXCALC_GZIP
// gzip members one after another, as `cat a.gz b.gz` gives them.
struct InputSource::Inflater {
  z_stream stream{};
  std::vector<unsigned char> input = std::vector<unsigned char>(1 << 16);
  bool member_ended = false;  // the last member read was complete
  bool at_end = false;
  // 15 is zlib's largest window; adding 16 makes it expect a gzip header and trailer.
  Inflater() { inflateInit2(&stream, 15 + 16); }
  ~Inflater() { inflateEnd(&stream); }
};
#else
struct InputSource::Inflater {};
#endif

InputSource::InputSource(const std::string& name, std::FILE* standard_input)
    : name_(name) {
  if (name == "-") {
    file_ = standard_input;
  } else {
    // With an error code passed, a missing name counts as no directory instead of throwing, and
    // fopen below then supplies the reason.
    std::error_code error;
    if (std::filesystem::is_directory(name, error))
      throw InputError{name + ": a directory, not a file of bars"};
    file_ = std::fopen(name.c_str(), "rb");
    if (!file_)
      throw InputError{name + ": cannot open: " + std::strerror(errno)};
    owned_ = true;
  }
  char magic[2];
  size_t got = 0;
  while (got < 2) {
    const size_t n = std::fread(magic + got, 1, 2 - got, file_);
    if (n == 0) break;
    got += n;
  }
  // The casts matter where char is signed: 0x8B would otherwise compare as a negative number and
  // never match.
  const bool gzip = got == 2 && static_cast<unsigned char>(magic[0]) == 0x1F &&
                    static_cast<unsigned char>(magic[1]) == 0x8B;
  rereadable_ = owned_ && !gzip && is_regular(file_);
  // The two bytes belong to the input: a regular file is rewound over them, while a stream keeps
  // them for read_raw to give out first.
  if (rereadable_)
    rereadable_ = std::fseek(file_, 0, SEEK_SET) == 0;
  else
    raw_pending_.assign(magic, got);
  if (!gzip) return;
#ifdef QXCALC_GZIP
  inflater_ = std::make_unique<Inflater>();
#else
  throw InputError{name +
                   ": compressed with gzip, which this build of qxcalc does "
                   "not read: decompress it first (gzip -dc)"};
#endif
}

InputSource::~InputSource() {
  if (owned_) std::fclose(file_);
}

void InputSource::fail(const std::string& what) {
  // Only the first fault is kept, so a later one cannot hide the cause.
  if (error_.empty()) error_ = name_ + ": " + what;
}

size_t InputSource::read_raw(char* out, size_t size) {
  size_t got = 0;
  if (!raw_pending_.empty()) {
    got = std::min(size, raw_pending_.size());
    std::memcpy(out, raw_pending_.data(), got);
    raw_pending_.erase(0, got);
    // With two bytes held and a size of 1, the request is met here without touching the file.
    if (got == size) return got;
  }
  got += std::fread(out + got, 1, size - got, file_);
  if (std::ferror(file_))
    fail(std::string("read error: ") + std::strerror(errno));
  return got;
}

#ifdef QXCALC_GZIP
size_t InputSource::inflate_into(char* out, size_t size) {
  Inflater& z = *inflater_;
  z.stream.next_out = reinterpret_cast<unsigned char*>(out);
  z.stream.avail_out = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
  while (z.stream.avail_out > 0 && !z.at_end && ok()) {
    if (z.stream.avail_in == 0) {
      const size_t got =
          read_raw(reinterpret_cast<char*>(z.input.data()), z.input.size());
      if (!ok()) break;
      // Input may end only between members; inside one, the data was cut short.
      if (got == 0) {
        z.at_end = true;
        if (!z.member_ended)
          fail("the compressed data ends early (a truncated file?)");
        break;
      }
      z.stream.next_in = z.input.data();
      z.stream.avail_in = static_cast<uInt>(got);
    }
    // Tested only once more input is known to be there, so a file that ends after its last member
    // is not taken for one with another to come. The reset leaves next_in and avail_in alone, and
    // decoding goes on at the same byte.
    if (z.member_ended) {
      // Another member follows, or bytes that are not gzip.
      if (z.stream.avail_in >= 1 && z.stream.next_in[0] != 0x1F) {
        fail("bytes after the end of the compressed data");
        break;
      }
      inflateReset(&z.stream);
      z.member_ended = false;
    }
    const int status = inflate(&z.stream, Z_NO_FLUSH);
    if (status == Z_STREAM_END) {
      z.member_ended = true;
    } else if (status != Z_OK && status != Z_BUF_ERROR) {
      fail(std::string("not valid gzip data (") +
           (z.stream.msg ? z.stream.msg : "corrupt") + ")");
    }
  }
  return size - z.stream.avail_out;
}
#else
size_t InputSource::inflate_into(char*, size_t) { return 0; }
#endif

size_t InputSource::read(char* out, size_t size) {
  // May return less than size although more text follows; only 0 means the end.
  if (pending_at_ < pending_.size()) {
    const size_t got = std::min(size, pending_.size() - pending_at_);
    std::memcpy(out, pending_.data() + pending_at_, got);
    pending_at_ += got;
    if (pending_at_ == pending_.size()) {
      pending_.clear();
      pending_at_ = 0;
    }
    return got;
  }
  if (!ok()) return 0;
  return inflater_ ? inflate_into(out, size) : read_raw(out, size);
}

// Reads whole blocks until a line that is not blank is complete, then puts everything back. For
// "\n \nA,B\r\n" it gives the line "A,B" with number 3, since blank lines count too.
std::optional<PeekedHeader> InputSource::peek_header() {
  std::string taken;
  std::vector<char> block(1 << 16);
  uint64_t number = 0;
  size_t line_begin = 0;
  std::optional<PeekedHeader> header;
  for (bool at_end = false; !header && !at_end;) {
    const size_t got = read(block.data(), block.size());
    at_end = got == 0;
    taken.append(block.data(), got);
    for (;;) {
      const size_t found = taken.find('\n', line_begin);
      // The line may go on in the next block; line_begin stays put, so it is searched again from
      // its start.
      if (found == std::string::npos && !at_end) break;
      const size_t end = found == std::string::npos ? taken.size() : found;
      std::string_view line(taken.data() + line_begin, end - line_begin);
      if (found == std::string::npos && line.empty()) break;
      ++number;
      if (!is_blank_line(line)) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        header = PeekedHeader{std::string(line), number};
        break;
      }
      if (found == std::string::npos) break;
      line_begin = found + 1;
    }
  }
  if (rereadable_) {
    if (std::fseek(file_, 0, SEEK_SET) != 0) fail("cannot read it again");
  } else {
    // What was taken comes before what is still pending, so the text keeps its order.
    taken.append(pending_, pending_at_);
    pending_ = std::move(taken);
    pending_at_ = 0;
  }
  if (!ok()) return std::nullopt;
  return header;
}

std::optional<std::string> InputSource::read_all() {
  std::string text;
  std::vector<char> block(1 << 20);
  while (const size_t got = read(block.data(), block.size()))
    text.append(block.data(), got);
  if (!ok()) return std::nullopt;
  return text;
}

}  // namespace qxcalc
