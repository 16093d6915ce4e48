#include "tools/qxcalc/follow.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "host/stream.h"
#include "tools/qxcalc/csv_output.h"
#include "tools/qxcalc/run.h"
#include "tools/qxcalc/text.h"

#if !defined(_WIN32)
#include <signal.h>
#endif

namespace qxcalc {
namespace {

// Set by SIGINT and SIGTERM; a signal handler can reach nothing else.
volatile std::sig_atomic_t stop_requested = 0;

extern "C" void request_stop(int) { stop_requested = 1; }

// The two handlers for as long as it lives. Without SA_RESTART, so that a
// read blocked on a pipe returns when a signal comes.
class StopSignals {
 public:
  StopSignals() {
    stop_requested = 0;
#if defined(_WIN32)
    old_int_ = std::signal(SIGINT, request_stop);
    old_term_ = std::signal(SIGTERM, request_stop);
#else
    struct sigaction action {};
    action.sa_handler = request_stop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &old_int_);
    sigaction(SIGTERM, &action, &old_term_);
#endif
  }
  ~StopSignals() {
#if defined(_WIN32)
    std::signal(SIGINT, old_int_);
    std::signal(SIGTERM, old_term_);
#else
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
#endif
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
#if defined(_WIN32)
  void (*old_int_)(int);
  void (*old_term_)(int);
#else
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
#endif
};

#if defined(_WIN32)
int64_t tell(std::FILE* f) { return _ftelli64(f); }
int seek(std::FILE* f, int64_t at) { return _fseeki64(f, at, SEEK_SET); }
int seek_end(std::FILE* f) { return _fseeki64(f, 0, SEEK_END); }
#else
int64_t tell(std::FILE* f) { return ftello(f); }
int seek(std::FILE* f, int64_t at) { return fseeko(f, at, SEEK_SET); }
int seek_end(std::FILE* f) { return fseeko(f, 0, SEEK_END); }
#endif

// The lines of a file that grows. A regular file is polled at its end and
// never ends by itself; a pipe ends when its writer closes it. When the
// last line of a regular file changes in place (or the file is cut back to
// its start and written anew), that line is read again, marked rewritten.
class GrowingLines {
 public:
  GrowingLines(std::FILE* file, bool regular)
      : file_(file), regular_(regular) {}

  // The next line without its line break (LF or CR LF), or nullopt at the
  // end.
  std::optional<std::string> next(bool& rewritten) {
    rewritten = false;
    for (;;) {
      if (const size_t end = pending_.find('\n'); end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        last_start_ = consumed_;
        consumed_ += end + 1;
        last_line_ = line;
        rewritten = rewrite_next_;
        rewrite_next_ = false;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
      if (stop_requested) return std::nullopt;
      // fgets, not fread: on a pipe it returns with what has come so far.
      char chunk[1 << 16];
      if (std::fgets(chunk, sizeof chunk, file_)) {
        pending_ += chunk;
        continue;
      }
      const bool ended = std::feof(file_) != 0;
      std::clearerr(file_);
      if (stop_requested) return std::nullopt;
      if (!regular_) {
        if (!ended) continue;  // a signal, or a read to try again
        if (pending_.empty()) return std::nullopt;
        pending_ += '\n';  // the last line, without its line break
        continue;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      check_last_line();
    }
  }

 private:
  // Whether the file still holds the last line as it was read, and else
  // where to read again.
  void check_last_line() {
    if (last_line_.empty() && consumed_ == 0) return;
    const int64_t read_to = consumed_ + static_cast<int64_t>(pending_.size());
    if (seek_end(file_) != 0) return;
    const int64_t size = tell(file_);
    std::string now(static_cast<size_t>(consumed_ - last_start_), '\0');
    bool same = size >= read_to && seek(file_, last_start_) == 0 &&
                std::fread(now.data(), 1, now.size(), file_) == now.size() &&
                now == last_line_ + '\n';
    if (same) {
      seek(file_, read_to);
      return;
    }
    // Read the last line again, and what follows it, once it is there: the
    // writer rewrote it, or is writing the file anew.
    seek(file_, last_start_);
    consumed_ = last_start_;
    pending_.clear();
    rewrite_next_ = true;
  }

  std::FILE* file_;
  bool regular_;
  std::string pending_;     // read, not yet returned
  int64_t consumed_ = 0;    // bytes up to the end of the last line returned
  int64_t last_start_ = 0;  // where that line begins
  std::string last_line_;
  bool rewrite_next_ = false;
};

struct FollowedJob {
  const Job* job;
  qxhost::Stream stream;
  size_t series;  // index into Bars::series, or SIZE_MAX for the close
};

std::vector<FollowedJob> make_streams(const Options& options) {
  std::vector<FollowedJob> followed;
  size_t series = 0;
  for (const Job& job : options.jobs) {
    qxhost::StreamRequest request;
    request.indicator = job.indicator;
    size_t slot = job.indicator->series_first ? 1 : 0;
    for (float number : job.numbers) request.numbers[slot++] = number;
    request.ext_value1 = job.ext_value1;
    request.ext_value2 = job.ext_value2;
    request.data_kind = job.data_kind;
    std::string error;
    std::optional<qxhost::Stream> stream = qxhost::Stream::make(request, error);
    if (!stream) {
      // "MTM: the period ..." as "MTM 0: refused: the period ...".
      const size_t colon = error.find(": ");
      throw InputError{
          "qxcalc: " + job.label + ": refused: " +
          (colon == std::string::npos ? error : error.substr(colon + 2))};
    }
    followed.push_back({&job, std::move(*stream),
                        job.series_column.empty() ? SIZE_MAX : series++});
  }
  return followed;
}

bool write_text(std::FILE* out, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), out) == text.size() &&
         std::fflush(out) == 0;
}

}  // namespace

int follow(const Options& options, const ColumnsWanted& wanted,
           const Streams& streams) {
  std::vector<FollowedJob> jobs = make_streams(options);
  std::FILE* file = streams.in;
  std::error_code error;
  const bool regular = options.input != "-" &&
                       std::filesystem::is_regular_file(options.input, error);
  if (options.input != "-") {
    if (std::filesystem::is_directory(options.input, error))
      throw InputError{options.input + ": a directory, not a file of bars"};
    file = std::fopen(options.input.c_str(), "rb");
    if (!file)
      throw InputError{options.input +
                       ": cannot open: " + std::strerror(errno)};
  }
  struct Closer {
    std::FILE* file;
    bool owned;
    ~Closer() {
      if (owned) std::fclose(file);
    }
  } closer{file, options.input != "-"};

  const StopSignals signals;
  GrowingLines lines(file, regular);
  bool rewritten = false;
  const std::optional<std::string> header = lines.next(rewritten);
  // An input that ends before its first bar is refused as without
  // --follow: an empty file, a header without rows or a missing column.
  // Stopped by a signal, the run just ends.
  if (!header) {
    const ReadResult empty =
        read_bars(std::string_view(), options.input, wanted);
    if (empty.error && !stop_requested)
      throw InputError{empty.error->message()};
    return 0;
  }
  const auto rows_of = [&](const std::string& rows, size_t first_line) {
    ReadResult read =
        read_bars(*header, rows, options.input, wanted, first_line);
    if (read.error) throw InputError{read.error->message()};
    return std::move(read.bars);
  };
  size_t line_number = 1;
  std::string last_row, before_last_row, last_date;
  size_t bars = 0;
  bool printed_header = false;
  while (const std::optional<std::string> line = lines.next(rewritten)) {
    ++line_number;
    if (line->find_first_not_of(" \t\r") == std::string::npos) continue;
    const Bars alone = rows_of(*line + "\n", line_number);
    const bool update = bars > 0 && (rewritten || (!alone.date_header.empty() &&
                                                   alone.date(0) == last_date));
    // The row after the one before it, so that the reader checks their
    // order.
    const std::string& previous = update ? before_last_row : last_row;
    const Bars bar = previous.empty() ? alone
                                      : rows_of(previous + "\n" + *line + "\n",
                                                line_number - 1);
    const size_t i = bar.records.size() - 1;
    if (!update) {
      before_last_row = last_row;
      ++bars;
    }
    last_row = *line;
    last_date = std::string(alone.date(0));

    std::string text;
    if (!printed_header) {
      append_csv_header(text, options, alone);
      printed_header = true;
    }
    std::vector<JobOutcome> outcomes(jobs.size());
    for (size_t k = 0; k < jobs.size(); ++k) {
      BarRecord record = bar.records[i];
      if (jobs[k].series != SIZE_MAX)
        record.close = bar.series[jobs[k].series][i];
      qxhost::Stream& stream = jobs[k].stream;
      update ? stream.update(record) : stream.push(record);
      outcomes[k].values.assign(1, stream.values().back());
      outcomes[k].written =
          qxhost::WrittenPositions::one(stream.written().back() != 0);
    }
    std::string row;
    append_csv_row(row, options, alone, outcomes, 0);
    // Without a date column the first field is the bar's number.
    if (alone.date_header.empty())
      row = std::to_string(bars - 1) + row.substr(row.find(','));
    text += row;
    if (!write_text(streams.out, text)) {
      std::fputs("qxcalc: cannot write the output\n", streams.err);
      return kFailure;
    }
  }
  // Blank lines only: the reader sees them as the batch run would.
  if (bars == 0 && !stop_requested)
    rows_of(std::string(line_number - 1, '\n'), 2);
  return 0;
}

}  // namespace qxcalc
