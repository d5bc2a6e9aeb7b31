#pragma once
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// The command-line program (package path-system-cli) has neither Qt nor
// FFmpeg. What needs them it hands over, with the same arguments, to the
// program of the package that has them, installed beside it in
// PATH_SYSTEM_PARTS_DIR (relative to the program's own folder): the window
// and the sweep's plot to path-system (package path-system), a movie to
// path-system-movie (package path-system-movie) or else to path-system.

// What the arguments (those after the program's name) ask for that the
// command-line program leaves to another: nothing, the window, a sweep's
// plot, a movie, or the full --help (which names the window's options).
enum class TPartAsked { None, Window, Plot, Movie, Help };
TPartAsked PartAsked(const std::vector<std::string>& args);

// Runs the program that does `part` in place of this process (argv as this
// one was given, so it parses the same command line). Returns only when it
// cannot: nullopt for --help (this program then prints its own), else the
// exit status after one line on err naming the package that adds the part.
std::optional<int> HandOver(TPartAsked part, const std::string& partsDir, char** argv, std::FILE* err);
