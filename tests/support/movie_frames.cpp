/*
 * Turns a movie file into a list of pixel arrays plus the stream's codec name, size and frame
 * rate. DecodeMovie opens the container, picks the best video stream, feeds its packets to a
 * decoder and collects frames as they come out, each converted by FramePixels. A failure puts a
 * text in Error and stops the decoding; frames gathered before it stay in the result.
 */
#include "support/movie_frames.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace {

// The pixel of (x, y) in a decoded frame of the layouts our movies come
// back in: RGB planes (H.264 and VP9 in RGB) or packed B, G, R, x (FFV1).
bool FramePixels(const AVFrame* f, std::vector<TColor>& out) {
  out.resize(static_cast<size_t>(f->width) * f->height);
  for (int y = 0; y < f->height; ++y)
    for (int x = 0; x < f->width; ++x) {
      uint32_t r, g, b;
      switch (f->format) {
        case AV_PIX_FMT_GBRP:
          // Rows are stepped by linesize, since a decoder may pad them beyond the width. The
          // planes of GBRP lie in the order green, blue, red.
          g = f->data[0][y * f->linesize[0] + x];
          b = f->data[1][y * f->linesize[1] + x];
          r = f->data[2][y * f->linesize[2] + x];
          break;
        case AV_PIX_FMT_BGR0:
        case AV_PIX_FMT_BGRA: {
          const uint8_t* p = f->data[0] + y * f->linesize[0] + 4 * x;
          b = p[0], g = p[1], r = p[2];
          break;
        }
        default:
          return false;
      }
      out[static_cast<size_t>(y) * f->width + x] = RGB(r, g, b);
    }
  return true;
}

}  // namespace

TMovieFrames DecodeMovie(const std::string& path) {
  TMovieFrames movie;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
    movie.Error = "cannot open " + path;
    return movie;
  }
  AVCodecContext* codec = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // Takes every frame the decoder has ready, since one packet may yield none or several. EAGAIN
  // means it needs another packet and EAGAIN or EOF both count as success; only a real error or an
  // unknown layout returns false.
  auto decoded = [&]() {
    while (true) {
      const int status = avcodec_receive_frame(codec, frame);
      if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return true;
      if (status < 0) {
        movie.Error = "decoding failed";
        return false;
      }
      std::vector<TColor> pixels;
      if (!FramePixels(frame, pixels)) {
        movie.Error = std::string("frames in an unexpected layout ") + av_get_pix_fmt_name(AVPixelFormat(frame->format));
        return false;
      }
      movie.Frames.push_back(std::move(pixels));
    }
  };
  int streamIndex = -1;
  const AVCodec* decoder = nullptr;
  if (avformat_find_stream_info(format, nullptr) < 0 ||
      (streamIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0)) < 0) {
    movie.Error = "no video stream in " + path;
  } else {
    AVStream* stream = format->streams[streamIndex];
    codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, stream->codecpar);
    codec->thread_count = 1;
    if (avcodec_open2(codec, decoder, nullptr) < 0) {
      movie.Error = "cannot start the decoder";
    } else {
      movie.Codec = decoder->name;
      movie.Width = codec->width;
      movie.Height = codec->height;
      movie.FramesPerSecond = av_q2d(stream->avg_frame_rate);
      bool ok = true;
      while (ok && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == streamIndex) ok = avcodec_send_packet(codec, packet) >= 0 && decoded();
        // The packet is reused, so its data must be released each round, also for packets of other
        // streams.
        av_packet_unref(packet);
      }
      // A null packet tells the decoder that the input has ended, so it hands out the frames it
      // still holds back for reordering; without it the last frames could be missing.
      if (ok) ok = avcodec_send_packet(codec, nullptr) >= 0 && decoded();
      // A message already set by decoded() is more precise and is kept.
      if (!ok && movie.Error.empty()) movie.Error = "decoding failed";
    }
  }
  // Every path after a successful open ends here; codec may still be null, which
  // avcodec_free_context accepts.
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&codec);
  avformat_close_input(&format);
  return movie;
}
