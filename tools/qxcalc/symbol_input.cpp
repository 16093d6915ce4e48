/*
 * Turns the named inputs into a list of files, finds the symbol column in a header line and reads
 * that column from a row. read_symbol_header settles the separator and the column, which
 * symbol_field then needs for the rows; both rest on field_at, the full parser of quoted fields.
 * The two read_block overloads feed scan_lines in the header from either kind of source.
 * SymbolText::file_line leads back from a line of the cut text to the line of the file.
 */
#include "tools/qxcalc/symbol_input.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "tools/qxcalc/reading.h"
#include "tools/qxcalc/text.h"

namespace qxcalc {
namespace {

namespace fs = std::filesystem;

bool is_csv_file(const fs::directory_entry& entry) {
  // With an error code, an entry whose state cannot be read counts as no CSV file instead of
  // throwing.
  std::error_code error;
  return entry.is_regular_file(error) &&
         equals_ignoring_case(entry.path().extension().string(), ".csv");
}

}  // namespace

uint64_t SymbolText::file_line(size_t text_line) const {
  if (text_line <= 1) return header_line;
  const size_t after_header = text_line - 2;
  if (lines.empty()) return first_line + after_header;
  if (after_header < lines.size()) return lines[after_header];
  return lines.back() + 1;
}

std::optional<std::string> field_at(std::string_view line, char separator,
                                    size_t column) {
  // Fields are walked from the start of the line, because a quoted field may hold separators that
  // do not count.
  size_t at = 0;
  for (size_t k = 0;; ++k) {
    while (at < line.size() && line[at] == ' ') ++at;
    std::string field;
    if (at < line.size() && line[at] == '"') {
      for (++at;; ++at) {
        // An unclosed quote ends the search even when it stands in a field before the wanted one.
        if (at >= line.size()) return std::nullopt;
        if (line[at] == '"') {
          // A doubled quote stands for one quote: "a""b" gives a"b.
          if (at + 1 < line.size() && line[at + 1] == '"') {
            if (k == column) field += '"';
            ++at;
            continue;
          }
          break;
        }
        if (k == column) field += line[at];
      }
      // Text between the closing quote and the next separator is dropped.
      at = line.find(separator, at);
    } else {
      const size_t start = at;
      at = line.find(separator, at);
      // In the last field `at` is npos, and substr cuts the huge length to the rest of the line.
      if (k == column) field = line.substr(start, at - start);
    }
    // A field after a trailing separator is empty, not missing: column 1 of `a,` gives an empty
    // string.
    if (k == column) return std::string(trim(field));
    if (at == std::string_view::npos) return std::nullopt;
    ++at;  // the separator
  }
}

std::optional<std::string_view> symbol_field(std::string_view line,
                                             char separator, size_t column,
                                             std::string& scratch) {
  size_t begin = 0;
  for (size_t k = 0; k < column && begin != std::string_view::npos; ++k) {
    begin = line.find(separator, begin);
    if (begin != std::string_view::npos) ++begin;
  }
  if (begin != std::string_view::npos) {
    const size_t end = std::min(line.find(separator, begin), line.size());
    const std::string_view field = line.substr(begin, end - begin);
    const auto spaced = [](char c) { return c == ' ' || c == '\t'; };
    // A quote anywhere up to the field's end may have hidden a separator: for `"a,b",X` and column
    // 1 the quick cut gives `b"`, so field_at has to find X. The empty test must come first, as
    // front() needs a character.
    if (!field.empty() && !spaced(field.front()) && !spaced(field.back()) &&
        line.substr(0, end).find('"') == std::string_view::npos)
      return field;
  }
  std::optional<std::string> field = field_at(line, separator, column);
  if (!field) return std::nullopt;
  // The view returned from here lasts only until `scratch` changes.
  scratch = std::move(*field);
  return scratch;
}

SymbolHeader read_symbol_header(std::string_view line, uint64_t number,
                                const std::string& symbol_option) {
  SymbolHeader header;
  header.line = line;
  header.number = number;
  // The UTF-8 byte order mark would otherwise stick to the first name and keep it from matching;
  // header.line, copied before, still has it.
  if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
  header.separator = separator_of(line);
  std::vector<std::string> names;
  while (std::optional<std::string> name =
             field_at(line, header.separator, names.size()))
    names.push_back(*name);
  const std::vector<std::string_view> wanted =
      symbol_option.empty()
          ? std::vector<std::string_view>{"symbol", "ticker", "<TICKER>"}
          : std::vector<std::string_view>{symbol_option};
  // The order of the wanted names outranks that of the columns: `ticker,symbol` gives column 1.
  for (std::string_view name : wanted) {
    for (size_t k = 0; k < names.size(); ++k) {
      if (!equals_ignoring_case(names[k], name)) continue;
      header.symbol_column = k;
      header.symbol_name = names[k];
      return header;
    }
  }
  return header;
}

bool read_block(std::FILE* file, std::vector<char>& block, size_t& size) {
  size = std::fread(block.data(), 1, block.size(), file);
  // Bytes read before an error are handed on first; size 0 with true means the end of the file.
  return size > 0 || std::ferror(file) == 0;
}

bool read_block(InputSource& source, std::vector<char>& block, size_t& size) {
  size = source.read(block.data(), block.size());
  return source.ok();
}

std::vector<std::string> input_files(const Options& options) {
  std::vector<std::string> inputs{options.input};
  inputs.insert(inputs.end(), options.more_inputs.begin(),
                options.more_inputs.end());
  std::vector<std::string> files;
  for (const std::string& input : inputs) {
    std::error_code error;
    // A path that does not exist is no folder either, so it stays in the list as a file.
    if (input == "-" || !fs::is_directory(input, error)) {
      files.push_back(input);
      continue;
    }
    std::vector<std::string> found;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(input, error))
      if (is_csv_file(entry)) found.push_back(entry.path().string());
    // Tested before the empty list, so that a folder that cannot be opened is not reported as one
    // without .csv files.
    if (error)
      throw InputError{input + ": cannot list the folder: " + error.message()};
    if (found.empty())
      throw InputError{input +
                       ": a folder without .csv files (each .csv file of a "
                       "folder is read as one symbol)"};
    // Folders are listed in no fixed order; sorting each one by itself keeps the order of the
    // inputs.
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
}

std::string symbol_of_file(const std::string& file) {
  // Only the last extension goes: `x/AB.C.csv` gives `AB.C`.
  return fs::path(file).stem().string();
}

}  // namespace qxcalc
