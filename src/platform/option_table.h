#pragma once
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/printable_text.h"

// A command line as a table: one row per option, from which the parser,
// its error messages and the --help text all follow.
template <typename Options>
struct TOptionRow {
  const char* Name;   // "--steps"
  const char* Alias;  // "-h", or nullptr
  const char* Value;  // what follows it in the help ("N", "FILE"); nullptr: a switch
  const char* Help;   // its lines in the help, separated by '\n'
  // Takes the option's value (empty for a switch); false with a one-line
  // error naming the option.
  bool (*Take)(Options& options, const std::string& option, const std::string& value, std::string& error);
  // Takes every argument up to the next option ("--..."), at least one,
  // each through Take (shell globs: --merge sweep-*.csv).
  bool Many = false;
  // The value as Take would take it back, empty when the option is left
  // at its default; nullptr for options that are not written back.
  std::string (*Write)(const Options& options, const std::string& option) = nullptr;
};

// The help column: option and value on the left, the help from here on.
constexpr size_t kOptionHelpColumn = 28;
// The help's lines are at most this long, as the written ones are broken.
constexpr size_t kOptionHelpWidth = 62;

// A help made from a table, broken between words into lines of at most
// kOptionHelpWidth characters.
inline std::string WrapOptionHelp(const std::string& text) {
  std::string wrapped;
  size_t lineStart = 0;  // in wrapped
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (wrapped.size() > lineStart && wrapped.size() - lineStart + 1 + word.size() > kOptionHelpWidth) {
      wrapped += '\n';
      lineStart = wrapped.size();
    } else if (wrapped.size() > lineStart) {
      wrapped += ' ';
    }
    wrapped += word;
    start = end + 1;
  }
  return wrapped;
}

template <typename Options>
const TOptionRow<Options>* FindOptionRow(const std::vector<TOptionRow<Options>>& rows, const std::string& name) {
  for (const TOptionRow<Options>& row : rows)
    if (name == row.Name || (row.Alias && name == row.Alias)) return &row;
  return nullptr;
}

template <typename Options>
bool ParseOptionRowsAsGiven(const std::vector<TOptionRow<Options>>& rows, const std::vector<std::string>& args,
                            Options& options, std::vector<std::string>& given, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    const TOptionRow<Options>* row = FindOptionRow(rows, option);
    if (!row) {
      error = option.rfind('-', 0) == 0 ? option + ": unknown option (see --help)"
                                        : "'" + option + "': unexpected argument";
      return false;
    }
    if (row->Value && i + 1 >= args.size()) {
      error = option + ": missing value";
      return false;
    }
    if (row->Many) {
      if (args[i + 1].rfind("--", 0) == 0) {
        error = option + ": missing value";
        return false;
      }
      while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0)
        if (!row->Take(options, row->Name, args[++i], error)) return false;
    } else if (!row->Take(options, row->Name, row->Value ? args[++i] : std::string(), error)) {
      return false;
    }
    given.push_back(row->Name);
  }
  return true;
}

// The options of the rows that write themselves back, each with its value,
// after a space each: " --runs 5 --seed 7". Options at their defaults are
// left out.
template <typename Options>
std::string OptionRowsText(const std::vector<TOptionRow<Options>>& rows, const Options& options) {
  std::string text;
  for (const TOptionRow<Options>& row : rows) {
    if (!row.Write) continue;
    const std::string value = row.Write(options, row.Name);
    if (!value.empty()) text += std::string(" ") + row.Name + " " + value;
  }
  return text;
}

// Parses args against the rows. A repeated option takes its last value.
// given receives the rows' names in the order given (for checks between
// options). False with one line on an unknown option, a stray argument, a
// missing value or a value the row refuses; the arguments it quotes have
// their control bytes shown as '?' (PrintableText).
template <typename Options>
bool ParseOptionRows(const std::vector<TOptionRow<Options>>& rows, const std::vector<std::string>& args,
                     Options& options, std::vector<std::string>& given, std::string& error) {
  if (ParseOptionRowsAsGiven(rows, args, options, given, error)) return true;
  error = PrintableText(error);
  return false;
}

// The help text of the rows: "  --name VALUE" padded to the help column,
// then the help, its further lines indented to the column.
template <typename Options>
std::string OptionRowsUsage(const std::vector<TOptionRow<Options>>& rows) {
  std::string text;
  for (const TOptionRow<Options>& row : rows) {
    std::string left = std::string("  ") + (row.Alias ? std::string(row.Alias) + ", " : "") + row.Name;
    if (row.Value) left += std::string(" ") + row.Value;
    left.resize(std::max(left.size() + 1, kOptionHelpColumn), ' ');
    const std::string help = row.Help;
    size_t start = 0;
    while (true) {
      const size_t end = help.find('\n', start);
      text += (start == 0 ? left : std::string(kOptionHelpColumn, ' ')) + help.substr(start, end - start) + "\n";
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  return text;
}
