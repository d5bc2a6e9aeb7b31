#pragma once
#include <cstdint>
#include <string>

#include "headless/frame_output.h"
#include "run/movie_recording.h"

// The window's movies written through the headless layer's frame output
// (FFmpeg into a movie file, or a folder of PNGs), as the output a
// TMovieRecording is handed.

// A movie of width x height pictures into the file at path, at
// TMovieRecording::kRate.
TFrameTargets MovieTargets(const std::string& path, int32_t width, int32_t height);
// Starts writing into targets; false with one line in error (nothing is
// written then).
bool StartMovieOutput(const TFrameTargets& targets, TMovieOutput& output, std::string& error);
