#include "tools/qxcalc/symbol_index.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <thread>
#include <unordered_set>

namespace qxcalc {
namespace {

// The runs of one piece of the file: the lines that start in it. Line
// numbers count from the piece's first line.
struct Piece {
  std::vector<SymbolRun> runs;
  std::vector<BadRow> leading;  // bad rows before its first run
  uint64_t lines = 0;
  bool repeated = false;  // a symbol's rows stand in two places
  bool failed = false;    // the piece could not be read
  std::exception_ptr failure;
};

// The start of every row of `symbol` when the symbol column comes first
// and the symbol needs no quotes and has no spaces around it: the symbol
// and the separator, which a row's first field then cannot differ from.
// Else empty.
std::string row_start(const std::string& symbol, char separator,
                      size_t column) {
  const auto spaced = [](char c) { return c == ' ' || c == '\t'; };
  if (column != 0 || symbol.empty() || spaced(symbol.front()) ||
      spaced(symbol.back()) ||
      symbol.find_first_of(std::string{'"', separator}) != std::string::npos)
    return "";
  return symbol + separator;
}

void index_piece(const std::string& name, const SymbolHeader& header,
                 uint64_t rows_begin, uint64_t start, uint64_t stop,
                 Piece& piece) {
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (!file) {
    piece.failed = true;
    return;
  }
  // From the byte before the piece, the first line read is the end of a
  // line that started before the piece (or, after a line break, empty).
  const uint64_t from = start == rows_begin ? start : start - 1;
  bool in_earlier_line = start != rows_begin;
  std::unordered_set<std::string> finished;
  std::string scratch;
  std::string run_start;  // row_start of the last run's symbol
  const size_t column = *header.symbol_column;
  const bool read =
      seek_to(file, from) &&
      scan_lines(file, [&](std::string_view line, uint64_t at, size_t) {
        if (in_earlier_line) {
          in_earlier_line = false;
          return true;
        }
        const uint64_t offset = from + at;
        if (offset >= stop) return false;
        const uint64_t number = piece.lines++;
        if (!run_start.empty() && line.substr(0, run_start.size()) == run_start)
          return true;
        if (is_blank(line)) return true;
        std::optional<std::string_view> symbol =
            symbol_field(line, header.separator, column, scratch);
        if (!symbol || symbol->empty()) {
          (piece.runs.empty() ? piece.leading : piece.runs.back().bad_rows)
              .push_back({number, !symbol});
          return true;
        }
        if (!piece.runs.empty() && *symbol == piece.runs.back().symbol)
          return true;
        if (!piece.runs.empty()) finished.insert(piece.runs.back().symbol);
        std::string name_of_run(*symbol);
        if (finished.count(name_of_run)) {
          piece.repeated = true;
          return false;
        }
        run_start = row_start(name_of_run, header.separator, column);
        piece.runs.push_back({std::move(name_of_run), offset, 0, number, {}});
        return true;
      });
  std::fclose(file);
  piece.failed = !read;
}

void renumber(std::vector<BadRow>& rows, uint64_t first_line) {
  for (BadRow& row : rows) row.line += first_line;
}

}  // namespace

bool seek_to(std::FILE* file, uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

// Leaves the file positioned at its end, so a caller must seek before reading.
std::optional<uint64_t> size_of(std::FILE* file) {
#ifdef _WIN32
  if (_fseeki64(file, 0, SEEK_END) != 0) return std::nullopt;
  const __int64 size = _ftelli64(file);
#else
  if (fseeko(file, 0, SEEK_END) != 0) return std::nullopt;
  const off_t size = ftello(file);
#endif
  if (size < 0) return std::nullopt;
  return static_cast<uint64_t>(size);
}

RangeReader::~RangeReader() {
  if (file_) std::fclose(file_);
}

std::optional<std::string_view> RangeReader::read(const std::string& file,
                                                  std::string_view prefix,
                                                  uint64_t begin,
                                                  uint64_t end) {
  if (!file_ || name_ != file) {
    if (file_) std::fclose(file_);
    name_ = file;
    file_ = std::fopen(file.c_str(), "rb");
    if (!file_) return std::nullopt;
    // Each range is read at once, straight into text_.
    std::setvbuf(file_, nullptr, _IONBF, 0);
  }
  if (end < begin || end - begin > SIZE_MAX - prefix.size())
    return std::nullopt;
  const size_t count = static_cast<size_t>(end - begin);
  const size_t size = prefix.size() + count;
  if (text_.size() < size) text_.resize(size);
  std::copy(prefix.begin(), prefix.end(), text_.begin());
  std::clearerr(file_);
  if (!seek_to(file_, begin) ||
      std::fread(text_.data() + prefix.size(), 1, count, file_) != count)
    return std::nullopt;
  return std::string_view(text_.data(), size);
}

std::optional<HeaderLine> read_header_line(std::FILE* file) {
  std::optional<HeaderLine> header;
  uint64_t number = 0;
  // The header is most often at the file's very start: a whole block of
  // the rows would be read for nothing.
  scan_lines(
      file,
      [&](std::string_view line, uint64_t offset, size_t size) {
        ++number;
        if (is_blank(line)) return true;
        header = HeaderLine{std::string(line), number, offset + size};
        return false;
      },
      size_t{1} << 12);
  return header;
}

std::optional<SymbolIndex> index_symbols(const std::string& file,
                                         const SymbolHeader& header,
                                         uint64_t rows_begin, uint64_t size,
                                         unsigned pieces) {
  SymbolIndex index;
  if (size <= rows_begin) return index;
  // Pieces of at least a megabyte: below that a thread costs more than
  // it saves.
  const uint64_t span = size - rows_begin;
  // A span of 10 MiB with 16 pieces asked for gives 10; below 1 MiB the shift gives 0, which the
  // clamp raises to 1.
  const uint64_t count =
      std::clamp<uint64_t>(std::min<uint64_t>(pieces, span >> 20), 1, 1024);
  std::vector<Piece> parts(static_cast<size_t>(count));
  std::vector<std::thread> threads;
  const uint64_t step = span / count;
  for (uint64_t k = 0; k < count; ++k) {
    const uint64_t start = rows_begin + step * k;
    // The last piece runs to size and so takes the remainder of the division.
    const uint64_t stop = k + 1 == count ? size : start + step;
    Piece& piece = parts[static_cast<size_t>(k)];
    threads.emplace_back([&file, &header, rows_begin, start, stop, &piece] {
      try {
        index_piece(file, header, rows_begin, start, stop, piece);
      } catch (...) {
        // An exception that escaped a thread would end the program, so it is stored and raised
        // again after all threads have joined.
        piece.failure = std::current_exception();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::unordered_set<std::string> seen;
  uint64_t first_line = header.number + 1;
  for (Piece& piece : parts) {
    if (piece.failure) std::rethrow_exception(piece.failure);
    if (piece.failed || piece.repeated) return std::nullopt;
    renumber(piece.leading, first_line);
    // Bad rows at the front of a piece belong to the last run of the pieces before it, or to no
    // symbol when there is none.
    std::vector<BadRow>& before =
        index.runs.empty() ? index.orphans : index.runs.back().bad_rows;
    before.insert(before.end(), piece.leading.begin(), piece.leading.end());
    for (SymbolRun& run : piece.runs) {
      run.first_line += first_line;
      renumber(run.bad_rows, first_line);
      // A run cut by a piece border goes on here: the earlier half keeps its begin and first line,
      // and only the bad rows are added.
      if (!index.runs.empty() && index.runs.back().symbol == run.symbol) {
        std::vector<BadRow>& rows = index.runs.back().bad_rows;
        rows.insert(rows.end(), run.bad_rows.begin(), run.bad_rows.end());
        continue;
      }
      if (!seen.insert(run.symbol).second) return std::nullopt;
      index.runs.push_back(std::move(run));
    }
    first_line += piece.lines;
  }
  // Each run reaches to the start of the next, so blank and bad rows in between fall inside it.
  for (size_t k = 0; k < index.runs.size(); ++k)
    index.runs[k].end =
        k + 1 < index.runs.size() ? index.runs[k + 1].begin : size;
  return index;
}

}  // namespace qxcalc
