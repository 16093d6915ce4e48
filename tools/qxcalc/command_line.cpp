/*
 * Turns the words of the command line into an Options value and builds the help text. Parser walks
 * the words with one shared index: take() handles qxcalc's own options, the first other word
 * becomes the input, and the rest go to the export parser, which may use up several words at a
 * time. Checks that depend on several options wait until the last word has been read. Faults are
 * thrown as InputError.
 */
#include "tools/qxcalc/command_line.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "tools/qxcalc/text.h"

namespace qxcalc {

const char* const kShortUsage =
    "usage: qxcalc [OPTIONS] BARS.csv EXPORT PARAMETERS... "
    "[EXPORT PARAMETERS...]...\n"
    "qxcalc --help lists the options and the exports.\n";

namespace {

// Roles are compared exactly, so they must be given in lower case. The message in choose() spells
// out the same list and has to change with it.
constexpr const char* kRoles[] = {"date", "time",  "open",  "high",
                                  "low",  "close", "volume"};

class Parser {
 public:
  // words_ holds the same words at the same positions as argv, so index_ is valid for both. Its
  // views point into argv, which must outlive the parser.
  Parser(int argc, const char* const* argv)
      : argc_(argc), argv_(argv), words_(argv, argv + argc) {}

  Options parse() {
    // Starts at 1 to pass over the program's name. take() leaves index_ on the last word it used,
    // and the loop then steps beyond it.
    for (index_ = 1; index_ < argc_; ++index_) take(argv_[index_]);
    // The fault of an unfinished export is held back until help and version have been looked at,
    // so --help works without an input or a complete export. A bad word met during the loop is
    // still thrown at once.
    const std::string incomplete = exports_.finish(true);
    options_.jobs = std::move(exports_.jobs());
    if (options_.help || options_.version) return options_;
    if (!incomplete.empty()) fail_plain(incomplete);
    if (options_.input.empty()) fail_plain("no input file given");
    if (options_.jobs.empty()) fail_plain("no export given");
    if (options_.follow) check_follow();
    return options_;
  }

 private:
  [[noreturn]] void fail_plain(const std::string& message) const {
    throw InputError{"qxcalc: " + message};
  }
  // Names the word index_ stands on. After value() that is the value, not its option: in "qxcalc
  // --size 5x5" the message points to argument 2, '5x5'.
  [[noreturn]] void fail(const std::string& message) const {
    fail_plain("argument " + std::to_string(index_) + " ('" + argv_[index_] +
               "'): " + message);
  }

  // --follow reads one file that grows, oldest row first, and writes CSV.
  void check_follow() const {
    // Only the first conflict in this order is reported; with both --newest-first and --chart
    // given, the message names --newest-first. It runs after all words are read, so the options
    // may come in any order.
    const char* conflict = options_.newest_first           ? "--newest-first"
                           : !options_.chart.empty()       ? "--chart"
                           : !options_.more_inputs.empty() ? "more input files"
                           : !options_.symbol_column.empty() ? "--symbol"
                                                             : nullptr;
    if (conflict)
      fail_plain(std::string("--follow reads one file, oldest row first, "
                             "and cannot take ") +
                 conflict);
  }

  // The word after an option.
  std::string_view value() {
    // The next word is taken whatever it looks like, even when it starts with "--"; only the end
    // of the command line counts as a missing value.
    if (index_ + 1 >= argc_) fail("needs a value after it");
    ++index_;
    return argv_[index_];
  }

  float number(std::string_view text) {
    float x = 0.0f;
    switch (parse_float(text, x)) {
      case NumberStatus::kOk:
        return x;
      case NumberStatus::kOutOfRange:
        fail("out of the single-precision range");
      case NumberStatus::kNotANumber:
      case NumberStatus::kBadGrouping:
        break;
    }
    fail("not a number");
  }

  // Records one column for one role. --price and --map both end here, so "--price X --map close=Y"
  // is refused as a second column for close.
  void choose(std::string_view role, std::string_view column) {
    bool known = false;
    for (const char* name : kRoles) known = known || role == name;
    if (!known)
      fail("'" + std::string(role) +
           "' is not a column role; the roles are date, time, open, high, "
           "low, close, volume");
    if (column.empty()) fail("no column named for " + std::string(role));
    for (const ColumnChoice& choice : options_.choices)
      if (choice.role == role) fail("a second column for " + std::string(role));
    options_.choices.push_back({std::string(role), std::string(column)});
  }

  // ROLE=COLUMN,ROLE=COLUMN
  void take_map(std::string_view map) {
    // Each turn cuts one pair off the front. "close=Adj Close,volume=Vol" gives close with Adj
    // Close, then volume with Vol, and a comma at the very end is accepted. A column whose name
    // holds a comma cannot be given this way, though --price takes one.
    while (!map.empty()) {
      size_t comma = map.find(',');
      std::string_view pair = map.substr(0, comma);
      // The first equals sign splits the pair, so a column's name may itself contain one.
      size_t equals = pair.find('=');
      if (equals == std::string_view::npos)
        fail("needs ROLE=COLUMN pairs, such as close=Adj Close,volume=Vol");
      choose(trim(pair.substr(0, equals)), trim(pair.substr(equals + 1)));
      map = comma == std::string_view::npos ? "" : map.substr(comma + 1);
    }
  }

  // WxH, each from 200 to 10000 pixels.
  void take_size(std::string_view size) {
    size_t x = size.find('x');
    float width = 0, height = 0;
    // The conditions run in order, and the range must be tested before the casts, as converting a
    // float that does not fit an int is undefined. Writing it as !(...) also refuses NaN, for
    // which every comparison is false. 1280.5 is in range but becomes 1280 when cast, so it is
    // refused as not whole.
    if (x == std::string_view::npos ||
        parse_float(size.substr(0, x), width) != NumberStatus::kOk ||
        parse_float(size.substr(x + 1), height) != NumberStatus::kOk ||
        !(width >= 200 && width <= 10000 && height >= 200 && height <= 10000) ||
        width != static_cast<float>(static_cast<int>(width)) ||
        height != static_cast<float>(static_cast<int>(height)))
      fail(
          "needs WIDTHxHEIGHT in whole pixels from 200 to 10000, such as "
          "1280x760");
    options_.chart_width = static_cast<int>(width);
    options_.chart_height = static_cast<int>(height);
  }

  // The order of the tests matters: known options come first, then the input, then everything
  // else. Options are therefore recognised before, between and after exports, wherever the export
  // parser has not already used the word.
  void take(std::string_view word) {
    if (word == "--help" || word == "-h") {
      options_.help = true;
    } else if (word == "--version") {
      options_.version = true;
    } else if (word == "--newest-first") {
      options_.newest_first = true;
    } else if (word == "--verbose") {
      options_.verbose = true;
    } else if (word == "--follow") {
      options_.follow = true;
    } else if (word == "--strict") {
      // --strict and --missing set the same field, so the later one on the command line wins.
      options_.missing = Missing::kError;
    } else if (word == "--missing") {
      const std::string_view policy = value();
      if (policy == "nan")
        options_.missing = Missing::kNaN;
      else if (policy == "previous")
        options_.missing = Missing::kPrevious;
      else if (policy == "drop")
        options_.missing = Missing::kDrop;
      else if (policy == "error")
        options_.missing = Missing::kError;
      else
        fail("needs nan, previous, drop or error");
    } else if (word == "--date-format") {
      options_.date_form = named_date_form(value());
      // The form must arrive as a single word, so one with spaces, such as %b %d, %Y, has to be
      // quoted in a shell.
      if (!options_.date_form)
        fail(
            "needs the order of the year, month and day, such as %d/%m/%Y, "
            "%m/%d/%Y, %Y-%m-%d, %d-%b-%Y or %b %d, %Y");
    } else if (word == "--decimal-comma") {
      options_.decimal_comma = true;
    } else if (word == "--thousands") {
      options_.thousands = true;
    } else if (word == "--price") {
      std::string_view column = value();
      choose("close", trim(column));
    } else if (word == "--map") {
      take_map(value());
    } else if (word == "--chart") {
      options_.chart = value();
    } else if (word == "--symbol") {
      options_.symbol_column = value();
    } else if (word == "--jobs") {
      float jobs = number(value());
      // Same pattern as in take_size: the range is tested before the cast, NaN is refused, and 2.5
      // fails because it becomes 2.
      if (!(jobs >= 1.0f && jobs <= 1024.0f) ||
          static_cast<float>(static_cast<unsigned>(jobs)) != jobs)
        fail("needs a whole number from 1 to 1024");
      options_.parallel_jobs = static_cast<unsigned>(jobs);
    } else if (word == "--keep-going") {
      options_.keep_going = true;
    } else if (word == "--size") {
      take_size(value());
    } else if (word == "--log") {
      // Only recorded here; whether the prices allow a logarithmic scale cannot be known until the
      // bars are read.
      options_.log_scale = true;
    } else if (options_.input.empty() && word.substr(0, 2) != "--") {
      // Only a double dash is excluded, so a lone "-" is taken as the input and stands for
      // standard input.
      options_.input = word;
    } else {
      take_export_word(word);
    }
  }

  // An export's word, or another input before the first export.
  void take_export_word(std::string_view word) {
    // All four conditions are needed. An export's name wins over a file of the same name, and once
    // an export has begun, an existing file name is no longer taken as an input. A word that names
    // nothing on disk goes on to the export parser, which then reports it if it is wrong.
    if (exports_.jobs().empty() && word.substr(0, 2) != "--" &&
        !exports_.is_indicator(word) && names_a_file(word)) {
      options_.more_inputs.emplace_back(word);
      return;
    }
    size_t index = static_cast<size_t>(index_);
    const qxhost::WordParser::Step step = exports_.take(words_, index);
    // The parser may have moved past several words. The index is copied back before any failure is
    // raised, so the message names the word where parsing stopped.
    index_ = static_cast<int>(index);
    if (step == qxhost::WordParser::Step::kNotMine)
      fail("unknown option; qxcalc --help lists them");
    if (step == qxhost::WordParser::Step::kFault) fail(exports_.message());
  }

  // Another input: a word before the first export that names a file or
  // folder.
  static bool names_a_file(std::string_view word) {
    // The error_code form does not throw on a file system error such as a denied folder; it
    // returns false, and the word is treated as an export's.
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(std::string(word)),
                                   error);
  }

  int argc_;
  const char* const* argv_;
  std::vector<std::string_view> words_;
  int index_ = 0;
  Options options_;
  // Export parameters are read through read_number_word, so they accept the same numbers as the
  // options do.
  qxhost::WordParser exports_{read_number_word};
};

}  // namespace

// Returns null on success, with the number in value, or else the reason as a string literal that
// the caller need not free. It returns the fault where Parser::number throws it.
const char* read_number_word(std::string_view word, float& value) {
  switch (parse_float(word, value)) {
    case NumberStatus::kOk:
      return nullptr;
    case NumberStatus::kOutOfRange:
      return "out of the single-precision range";
    case NumberStatus::kNotANumber:
    case NumberStatus::kBadGrouping:
      break;
  }
  return "not a number";
}

std::string usage() {
  std::string text =
      "usage: qxcalc [OPTIONS] BARS.csv EXPORT PARAMETERS... "
      "[EXPORT PARAMETERS...]...\n"
      "Runs the exports over the bars of a CSV file (- for standard input) as "
      "a host does,\nand writes the date, the close and each export's output "
      "as CSV on standard output.\n"
      "\n"
      "Reading the file:\n"
      "  --newest-first      the rows run from newest to oldest (qxcalc "
      "checks the dates)\n"
      "  --price COLUMN      read COLUMN (such as 'Adj Close') as the close "
      "for every export\n"
      "  --map ROLE=COLUMN,...  read date, time, open, high, low, close or "
      "volume from COLUMN\n"
      "  --decimal-comma     ',' is the decimal mark (found by itself in "
      "files separated by ';')\n"
      "  --thousands         digits may be grouped: 1,234.5 (1.234,5 with a "
      "decimal comma)\n"
      "  --date-format FORM  the dates' form where 01/05/2024 could be "
      "either: %m/%d/%Y, %d/%m/%Y\n"
      "  --missing POLICY    a missing value (empty, null, NA, N/A, -): nan "
      "(default), previous\n"
      "                      (the row before's), drop (the row left out) "
      "or error\n"
      "  --strict            the same as --missing error\n"
      "Writing:\n"
      "  --chart FILE.svg    also draw the price and every export as an SVG "
      "chart\n"
      "  --size WxH          the chart's size in pixels (default 1280x760)\n"
      "  --log               a logarithmic price scale on the chart\n"
      "  --verbose           a line per export on standard error: its first "
      "value, return\n"
      "                      value and look-back\n"
      "  --follow            read the file as it is written (as tail -f), "
      "printing each row as it\n"
      "                      arrives; a row of the last row's date updates "
      "that bar and is printed\n"
      "                      again; stops when a pipe's writer closes it, or "
      "on SIGINT or SIGTERM\n"
      "  --version, --help\n"
      "After an export:\n"
      "  --series COLUMN     the column that EMA or DMA smooths (close, "
      "volume or any other)\n"
      "  --ext V1,V2         DDEXG's extValue1 and extValue2 (default 0,0)\n"
      "  --data-kind K       DDEXG's dataKind (default 0)\n"
      "Many symbols (long format): a file with a symbol column (symbol, "
      "ticker, "
      "<TICKER>),\nseveral files or folders of .csv files "
      "(BARS.csv [MORE.csv|FOLDER]...): each symbol\nits own series, the "
      "output with a symbol column in the input's order.\n"
      "  --symbol COLUMN     the column that names the symbol\n"
      "  --jobs N            symbols computed at once (default: one per core)\n"
      "  --keep-going        report a bad symbol and compute the others\n"
      "\n"
      "Exports (names in any case; parameters in slot order):\n";
  // The list of exports is built from the indicator table, so a new indicator appears in the help
  // without a change here.
  for (const qxhost::Indicator& indicator : qxhost::indicators()) {
    std::string line = "  ";
    line += indicator.name;
    line += ' ';
    line += parameter_syntax(indicator);
    // Pads the name and parameters to 28 characters so that titles line up; a 20-character start
    // gets 8 spaces. A longer one is not cut, and the two spaces added next still keep it apart
    // from its title.
    if (line.size() < 28) line.resize(28, ' ');
    line += "  ";
    line += indicator.title;
    // The colon comes before the first parameter printed and commas before the others. A skipped
    // series leaves the separator unchanged, so the colon still precedes whichever parameter is
    // shown first.
    const char* separator = ": ";
    for (const qxhost::Parameter& parameter : indicator.used()) {
      if (!parameter.whole && std::string_view(parameter.meaning) == "series")
        continue;  // the column after --series
      line += separator;
      separator = ", ";
      line += parameter.symbol;
      line += ' ';
      line += parameter.meaning;
    }
    text += line + "\n";
  }
  return text;
}

Options parse_command_line(int argc, const char* const* argv) {
  return Parser(argc, argv).parse();
}

}  // namespace qxcalc
