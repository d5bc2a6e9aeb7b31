/*
 * Binds a frame output to the callbacks of a movie output, so a recording can add frames, finish,
 * stop and ask for the error without knowing the writer.
 */
#include "ui/movie_file.h"

#include <memory>

TFrameTargets MovieTargets(const std::string& path, int32_t width, int32_t height) {
  TFrameTargets targets;
  targets.Width = width;
  targets.Height = height;
  targets.MoviePath = path;
  targets.MovieRate = TMovieRecording::kRate;
  return targets;
}

bool StartMovieOutput(const TFrameTargets& targets, TMovieOutput& output, std::string& error) {
  // Packed on a thread of its own, which ends with the last of these.
  auto frames = std::make_shared<TFrameOutput>();
  // Returns before any callback is set, so a failed start leaves output as the caller passed it.
  if (!frames->Start(targets, error)) return false;
  output.Add = [frames](int64_t frame, const std::vector<TColor>& picture) { return frames->Add(frame, picture); };
  output.Finish = [frames] { return frames->Finish(); };
  output.Stop = [frames] { frames->Stop(); };
  output.Error = [frames] { return frames->Error(); };
  return true;
}
