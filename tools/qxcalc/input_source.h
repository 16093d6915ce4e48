// An input of bars opened once. A plain regular file may be read again
// from any offset; anything else (standard input, a pipe, a FIFO, a
// process substitution such as <(zcat bars.csv.gz), a gzip-compressed
// file) is a stream, read once from start to end, never positioned or
// asked its size.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace qxcalc {

// The first line of an input that is not blank, without its line break.
struct PeekedHeader {
  std::string line;
  uint64_t number = 0;
};

class InputSource {
 public:
  // Opens `name`, or takes `standard_input` for "-". Raises InputError
  // naming the file when it cannot be opened or is a folder.
  InputSource(const std::string& name, std::FILE* standard_input);
  ~InputSource();
  InputSource(const InputSource&) = delete;
  InputSource& operator=(const InputSource&) = delete;

  const std::string& name() const { return name_; }

  // A regular file, not compressed and not standard input: file() may be
  // positioned, and the file opened again by its name.
  bool rereadable() const { return rereadable_; }
  std::FILE* file() const { return file_; }

  // Whether the input is gzip-compressed (by its first two bytes).
  bool compressed() const { return inflater_ != nullptr; }

  // The first line that is not blank (nullopt for an input of blank lines
  // or none). Nothing is consumed: the text is still read from its start.
  // False from ok() with error() set when the input cannot be read.
  std::optional<PeekedHeader> peek_header();

  // Up to `size` bytes of text (decompressed) from where the reading
  // stands; 0 at the end or on a fault (then ok() is false).
  size_t read(char* out, size_t size);

  // The rest of the text from where the reading stands, or nullopt on a
  // fault.
  std::optional<std::string> read_all();

  bool ok() const { return error_.empty(); }
  // "bars.csv.gz: the compressed data ends early (a truncated file?)"
  const std::string& error() const { return error_; }

 private:
  struct Inflater;

  size_t read_raw(char* out, size_t size);
  size_t inflate_into(char* out, size_t size);
  void fail(const std::string& what);

  std::string name_;
  std::FILE* file_ = nullptr;
  bool owned_ = false;
  bool rereadable_ = false;
  std::unique_ptr<Inflater> inflater_;
  std::string raw_pending_;  // bytes read to tell the compression
  std::string pending_;      // text peeked and not yet handed out
  size_t pending_at_ = 0;
  std::string error_;
};

}  // namespace qxcalc
