#include "headless/frame_output.h"

#include "headless/options.h"
#include "platform/interrupt.h"
#include "platform/png_writer.h"

namespace {

// Pictures handed over and not yet written: enough to ride over a slow
// file, few enough to keep memory small (a 404 x 404 picture is 650 KB).
constexpr size_t kWaitingFrames = 4;

}  // namespace

TFrameOutput::~TFrameOutput() { Stop(); }

bool TFrameOutput::Start(const TFrameTargets& targets, std::string& error) {
  targets_ = targets;
  const TMovieSettings movie{targets.Width, targets.Height, targets.MovieScale, targets.MovieRate};
  if (!targets_.MoviePath.empty() && !movie_.Open(targets_.MoviePath, movie, error)) return false;
  thread_ = std::thread(&TFrameOutput::Run, this);
  return true;
}

bool TFrameOutput::Add(int64_t frame, const std::vector<TColor>& pixels) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return failed_ || queue_.size() < kWaitingFrames; });
  if (failed_) return false;
  TJob job;
  job.Frame = frame;
  if (!spare_.empty()) {
    job.Pixels = std::move(spare_.back());
    spare_.pop_back();
  }
  lock.unlock();
  job.Pixels.assign(pixels.begin(), pixels.end());
  lock.lock();
  queue_.push_back(std::move(job));
  changed_.notify_all();
  return true;
}

void TFrameOutput::Run() {
  TPngEncoder encoder;
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    changed_.wait(lock, [&] { return closing_ || !queue_.empty(); });
    if (queue_.empty() || failed_) return;
    TJob job = std::move(queue_.front());
    lock.unlock();
    std::string error;
    bool ok = true;
    bool movieFailed = false;
    if (!targets_.Folder.empty())
      ok = WritePng(encoder, FramePath(targets_.Folder, job.Frame), targets_.Width, targets_.Height,
                    job.Pixels, error);
    // After a signal the movie is discarded: its frames are not worth the
    // time (the frames' PNGs are still written, as the message says).
    if (ok && movie_.IsOpen() && !InterruptRequested()) movieFailed = !(ok = movie_.Add(job.Pixels, error));
    lock.lock();
    // The job leaves the queue only now, so Add waits while it is written.
    queue_.pop_front();
    if (!ok) {
      failed_ = true;
      error_ = error;
      failedFrame_ = job.Frame;
      movieFailed_ = movieFailed;
    } else if (!targets_.Folder.empty()) {
      ++written_;
    }
    spare_.push_back(std::move(job.Pixels));
    changed_.notify_all();
  }
}

bool TFrameOutput::Finish() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    changed_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  if (failed_) {
    movie_.Discard();
    return false;
  }
  if (movie_.IsOpen() && !movie_.Finish(error_)) {
    failed_ = true;
    failedFrame_ = -1;
    movieFailed_ = true;
    return false;
  }
  return true;
}

void TFrameOutput::Stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    changed_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  movie_.Discard();
}

int64_t TFrameOutput::FramesWritten() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return written_;
}
