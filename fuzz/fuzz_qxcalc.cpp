// libFuzzer target: qxcalc's command line and CSV reader. An input is a
// line of arguments, split at spaces, then the text that qxcalc reads from
// standard input ("-" comes first among the arguments). Whatever the bytes,
// qxcalc must not crash, hang or read outside the input (AddressSanitizer),
// and must end in one of two ways:
// - exit status 0 with the CSV on standard output and nothing on standard
//   error but warnings and --verbose lines;
// - exit status 2 with nothing on standard output and exactly one line on
//   standard error (with --keep-going over many symbols: a line for each
//   bad one and the others' rows; with --follow, the rows before the bad
//   one, written as they came).
// Every line on standard error is printable text: no control characters,
// no bytes that are not UTF-8. A --chart file goes to /dev/null.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tools/qxcalc/tool.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& err) {
  std::fprintf(stderr, "FINDING: %s\nstandard error was: %s\n", what,
               err.c_str());
  std::abort();
}

// Standard error holds only printable UTF-8 lines.
void check_printable(const std::string& err) {
  for (size_t i = 0; i < err.size(); ++i) {
    const auto byte = static_cast<unsigned char>(err[i]);
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F)
      fail("a control character on standard error", err);
    if (byte >= 0x80) {
      size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
      if (byte < 0xC2 || byte > 0xF4 || i + length > err.size())
        fail("a byte that is not UTF-8 on standard error", err);
      for (size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(err[i + k]) & 0xC0) != 0x80)
          fail("a byte that is not UTF-8 on standard error", err);
      i += length - 1;
    }
  }
}

struct MemoryStream {
  char* data = nullptr;
  size_t size = 0;
  std::FILE* file = open_memstream(&data, &size);
  std::string text() {
    std::fclose(file);
    std::string copy(data, size);
    std::free(data);
    return copy;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t line_end = input.find('\n');
  const std::string_view arguments = input.substr(0, line_end);
  const std::string_view rows =
      line_end == std::string_view::npos ? "" : input.substr(line_end + 1);

  std::vector<std::string> words = {"qxcalc", "-"};
  std::error_code no_error;
  for (size_t start = 0; start <= arguments.size();) {
    size_t space = arguments.find(' ', start);
    if (space == std::string_view::npos) space = arguments.size();
    std::string word(arguments.substr(start, space - start));
    if (!word.empty() && word.find('\0') == std::string::npos)
      words.push_back(word);
    start = space + 1;
  }
  for (size_t k = 0; k + 1 < words.size(); ++k)
    if (words[k] == "--chart") words[k + 1] = "/dev/null";
  // Words before the first export that name a file or folder are inputs:
  // the run reads only standard input, never the machine's files.
  for (size_t k = 2; k < words.size(); ++k)
    if (words[k] != "/dev/null" && std::filesystem::exists(words[k], no_error))
      words[k].insert(0, "no-such-");
  const auto given = [&words](const char* flag) {
    return std::find(words.begin(), words.end(), flag) != words.end();
  };
  const bool keep_going = given("--keep-going");
  const bool follow = given("--follow");
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  argv.push_back(nullptr);

  // fmemopen refuses an empty buffer; an empty input reads from /dev/null.
  std::string in_copy(rows);
  std::FILE* in = rows.empty() ? std::fopen("/dev/null", "rb")
                               : fmemopen(in_copy.data(), in_copy.size(), "rb");
  if (!in) std::abort();
  MemoryStream out, err;
  const int status = qxcalc::run_qxcalc(static_cast<int>(words.size()),
                                        argv.data(), {in, out.file, err.file});
  std::fclose(in);
  const std::string out_text = out.text();
  const std::string err_text = err.text();

  check_printable(err_text);
  if (status == qxcalc::kBadInput && keep_going) {
    // Over many symbols: each bad one reported, the others written.
  } else if (status == qxcalc::kBadInput) {
    if (!out_text.empty() && !follow)
      fail("exit status 2 with standard output", err_text);
    if (err_text.empty() || err_text.back() != '\n' ||
        err_text.find('\n') != err_text.size() - 1)
      fail("exit status 2 without exactly one line of message", err_text);
  } else if (status == 0) {
    if (out_text.empty()) fail("exit status 0 without output", err_text);
    for (size_t start = 0; start < err_text.size();) {
      const size_t end = err_text.find('\n', start);
      const std::string_view line =
          std::string_view(err_text).substr(start, end - start);
      if (line.substr(0, 17) != "qxcalc: warning: " &&
          line.find("; returned ") == std::string_view::npos)
        fail("exit status 0 with a line that is no warning", err_text);
      start = end + 1;
    }
  } else {
    fail("an exit status other than 0 and 2", err_text);
  }
  return 0;
}
