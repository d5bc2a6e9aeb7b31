#include "headless/movie_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/interrupt.h"

namespace {

// How a kind of movie is made: the muxer, the encoder, the pixel layout
// the encoder takes and the encoder's options for a lossless movie.
struct TMovieEncoding {
  const char* Extension;  // that of its kind in MovieKinds
  const char* Muxer;
  const char* Encoder;
  AVPixelFormat Pixels;
  // name, value; nullptr ends the list
  const char* Options[8];
};

// x264's RGB encoder takes our 0xFFRRGGBB words as they lie in memory (B,
// G, R, unused); VP9 takes the colours as planes. The options are chosen
// for speed where they leave the pixels alone.
const TMovieEncoding kMovieEncodings[] = {
    {".mp4", "mp4", "libx264rgb", AV_PIX_FMT_BGR0, {"qp", "0", "preset", "veryfast", nullptr}},
    {".mkv", "matroska", "ffv1", AV_PIX_FMT_BGR0, {"level", "3", "slicecrc", "1", nullptr}},
    {".webm", "webm", "libvpx-vp9", AV_PIX_FMT_GBRP, {"lossless", "1", "deadline", "realtime", "cpu-used", "8", nullptr}},
};

const TMovieEncoding* EncodingOf(const std::string& path) {
  const TMovieKind* kind = MovieKindOf(path);
  if (!kind) return nullptr;
  for (const TMovieEncoding& encoding : kMovieEncodings)
    if (std::strcmp(encoding.Extension, kind->Extension) == 0) return &encoding;
  return nullptr;
}

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace

struct TMovieWriter::TState {
  TAtomicFile File;
  const TMovieEncoding* Kind = nullptr;
  TMovieSettings Settings;
  AVFormatContext* Format = nullptr;
  AVIOContext* Io = nullptr;
  AVCodecContext* Codec = nullptr;
  AVStream* Stream = nullptr;
  AVFrame* Frame = nullptr;
  AVPacket* Packet = nullptr;
  int WriteErrno = 0;  // the first failed write's errno

  ~TState() {
    av_frame_free(&Frame);
    av_packet_free(&Packet);
    avcodec_free_context(&Codec);
    if (Format) avformat_free_context(Format);
    if (Io) {
      av_freep(&Io->buffer);
      avio_context_free(&Io);
    }
  }

  static int Write(void* opaque, uint8_t* bytes, int size) {
    auto* state = static_cast<TState*>(opaque);
    if (std::fwrite(bytes, 1, static_cast<size_t>(size), state->File.Stream()) != static_cast<size_t>(size)) {
      if (state->WriteErrno == 0) state->WriteErrno = errno ? errno : EIO;
      return AVERROR(state->WriteErrno);
    }
    return size;
  }

  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    std::FILE* stream = static_cast<TState*>(opaque)->File.Stream();
    if (whence == AVSEEK_SIZE) {
      struct stat info {};
      if (std::fflush(stream) != 0 || fstat(fileno(stream), &info) != 0) return AVERROR(errno);
      return info.st_size;
    }
    if (fseeko(stream, offset, whence & ~AVSEEK_FORCE) != 0) return AVERROR(errno);
    return ftello(stream);
  }

  // Sends a frame (nullptr: the end) and writes every packet the encoder
  // has ready.
  bool Encode(AVFrame* frame, std::string& error) {
    int status = avcodec_send_frame(Codec, frame);
    while (status >= 0) {
      // Draining the encoder at the end can take seconds: a signal stops it.
      if (InterruptRequested()) {
        error = "interrupted";
        return false;
      }
      status = avcodec_receive_packet(Codec, Packet);
      if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return true;
      if (status < 0) break;
      av_packet_rescale_ts(Packet, Codec->time_base, Stream->time_base);
      Packet->stream_index = Stream->index;
      status = av_interleaved_write_frame(Format, Packet);
    }
    error = WriteErrno ? std::strerror(WriteErrno) : "the encoder failed: " + AvError(status);
    return false;
  }
};

TMovieWriter::TMovieWriter() = default;
TMovieWriter::~TMovieWriter() { Discard(); }

bool TMovieWriter::IsOpen() const { return state_ != nullptr; }

bool TMovieWriter::Open(const std::string& path, const TMovieSettings& settings, std::string& error) {
  Discard();
  path_ = path;
  frames_ = 0;
  auto state = std::make_unique<TState>();
  state->Kind = EncodingOf(path);
  state->Settings = settings;
  if (!state->Kind) return CheckMovieName(path, error);
  const TMovieEncoding& kind = *state->Kind;
  // The libraries' own chatter (encoder statistics, version banners) stays
  // off the terminal: what goes wrong comes back here and is said once.
  av_log_set_level(AV_LOG_QUIET);
  const AVCodec* codec = avcodec_find_encoder_by_name(kind.Encoder);
  if (!codec) {
    error = path + ": this libavcodec has no " + kind.Encoder + " encoder";
    return false;
  }
  if (!state->File.Open(path, error)) return false;
  auto fail = [&](const std::string& what, int status) {
    error = path + ": " + what + (status < 0 ? ": " + AvError(status) : std::string());
    return false;
  };
  int status = avformat_alloc_output_context2(&state->Format, nullptr, kind.Muxer, nullptr);
  if (status < 0 || !state->Format) return fail("no muxer for the movie", status);
  // Without version strings of the libraries in the file.
  state->Format->flags |= AVFMT_FLAG_BITEXACT;

  AVCodecContext* c = state->Codec = avcodec_alloc_context3(codec);
  state->Frame = av_frame_alloc();
  state->Packet = av_packet_alloc();
  if (!c || !state->Frame || !state->Packet) return fail("out of memory", 0);
  c->width = settings.Width * settings.Scale;
  c->height = settings.Height * settings.Scale;
  c->pix_fmt = kind.Pixels;
  c->time_base = AVRational{1, settings.FramesPerSecond};
  c->framerate = AVRational{settings.FramesPerSecond, 1};
  c->thread_count = 1;
  c->flags |= AV_CODEC_FLAG_BITEXACT;
  if (state->Format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  for (int n = 0; kind.Options[n]; n += 2)
    if ((status = av_opt_set(c, kind.Options[n], kind.Options[n + 1], AV_OPT_SEARCH_CHILDREN)) < 0)
      return fail(std::string("the encoder refused ") + kind.Options[n] + " " + kind.Options[n + 1], status);
  if ((status = avcodec_open2(c, codec, nullptr)) < 0) return fail(std::string("could not start ") + kind.Encoder, status);

  state->Stream = avformat_new_stream(state->Format, nullptr);
  if (!state->Stream) return fail("out of memory", 0);
  state->Stream->time_base = c->time_base;
  state->Stream->avg_frame_rate = c->framerate;
  if ((status = avcodec_parameters_from_context(state->Stream->codecpar, c)) < 0) return fail("the stream", status);

  // The file through our own stream: the temporary file, or a device or
  // pipe written directly, which cannot seek.
  constexpr int kBufferBytes = 1 << 16;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
  const bool seekable = !state->File.IsDirect();
  state->Io = buffer ? avio_alloc_context(buffer, kBufferBytes, 1, state.get(), nullptr, TState::Write,
                                          seekable ? TState::Seek : nullptr)
                     : nullptr;
  if (!state->Io) {
    av_free(buffer);
    return fail("out of memory", 0);
  }
  state->Io->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
  state->Format->pb = state->Io;
  AVDictionary* muxerOptions = nullptr;
  // An mp4 that cannot seek back to its index carries it in fragments.
  if (!seekable && std::strcmp(kind.Muxer, "mp4") == 0)
    av_dict_set(&muxerOptions, "movflags", "frag_keyframe+empty_moov", 0);
  status = avformat_write_header(state->Format, &muxerOptions);
  av_dict_free(&muxerOptions);
  if (status < 0) return fail(state->WriteErrno ? std::strerror(state->WriteErrno) : "the movie's header", status);

  AVFrame* f = state->Frame;
  f->format = c->pix_fmt;
  f->width = c->width;
  f->height = c->height;
  if ((status = av_frame_get_buffer(f, 0)) < 0) return fail("out of memory", status);
  state_ = std::move(state);
  return true;
}

bool TMovieWriter::Add(const std::vector<TColor>& pixels, std::string& error) {
  if (!state_) {
    error = path_ + ": not open";
    return false;
  }
  TState& s = *state_;
  const int32_t width = s.Settings.Width, height = s.Settings.Height, scale = s.Settings.Scale;
  if (pixels.size() != static_cast<size_t>(width) * height) {
    error = path_ + ": a picture of " + std::to_string(pixels.size()) + " pixels, not " + std::to_string(width) +
            " x " + std::to_string(height);
    return false;
  }
  AVFrame* f = s.Frame;
  // The encoder may still hold the last frame's buffer.
  if (const int status = av_frame_make_writable(f); status < 0) {
    error = path_ + ": out of memory";
    return false;
  }
  for (int32_t y = 0; y < height; ++y) {
    const TColor* row = &pixels[static_cast<size_t>(y) * width];
    for (int32_t copy = 0; copy < scale; ++copy) {
      const int32_t line = y * scale + copy;
      if (s.Kind->Pixels == AV_PIX_FMT_BGR0) {
        auto* out = reinterpret_cast<TColor*>(f->data[0] + static_cast<ptrdiff_t>(line) * f->linesize[0]);
        if (scale == 1) {
          std::memcpy(out, row, sizeof(TColor) * static_cast<size_t>(width));
        } else {
          for (int32_t x = 0; x < width; ++x)
            for (int32_t n = 0; n < scale; ++n) *out++ = row[x];
        }
      } else {  // planes G, B, R
        uint8_t* g = f->data[0] + static_cast<ptrdiff_t>(line) * f->linesize[0];
        uint8_t* b = f->data[1] + static_cast<ptrdiff_t>(line) * f->linesize[1];
        uint8_t* r = f->data[2] + static_cast<ptrdiff_t>(line) * f->linesize[2];
        for (int32_t x = 0; x < width; ++x)
          for (int32_t n = 0; n < scale; ++n) {
            *g++ = static_cast<uint8_t>(row[x] >> 8);
            *b++ = static_cast<uint8_t>(row[x]);
            *r++ = static_cast<uint8_t>(row[x] >> 16);
          }
      }
    }
  }
  f->pts = frames_;
  if (!s.Encode(f, error)) {
    error = path_ + ": " + error;
    return false;
  }
  ++frames_;
  return true;
}

bool TMovieWriter::Finish(std::string& error) {
  if (!state_) {
    error = path_ + ": not open";
    return false;
  }
  TState& s = *state_;
  bool ok = s.Encode(nullptr, error);
  if (ok) {
    const int status = av_write_trailer(s.Format);
    avio_flush(s.Io);
    if (status < 0 || s.WriteErrno) {
      error = s.WriteErrno ? std::strerror(s.WriteErrno) : "the movie's end: " + AvError(status);
      ok = false;
    }
  }
  if (!ok) {
    error = path_ + ": " + error;
    Discard();
    return false;
  }
  // A signal that came while the movie was completed wins: the file it
  // would replace stays.
  if (InterruptRequested()) {
    error = path_ + ": interrupted";
    Discard();
    return false;
  }
  ok = s.File.Commit(error);
  state_.reset();
  return ok;
}

void TMovieWriter::Discard() {
  if (!state_) return;
  state_->File.Discard();
  state_.reset();
}
