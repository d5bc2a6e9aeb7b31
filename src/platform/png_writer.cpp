/*
 * Builds a whole PNG in memory and, through WritePng, puts it in a file. Encode appends the
 * signature, then IHDR, one IDAT and IEND to a single string. Each chunk is opened with a
 * placeholder length, filled, then closed, which patches the length and adds the CRC. Pixels go
 * through two alternating row buffers and the filter into zlib one row at a time. The compressed
 * bytes collect in a separate buffer and are copied into the IDAT chunk once the stream ends.
 */
#include "platform/png_writer.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/atomic_file.h"

namespace {

// The deflate level of every picture: see TPngEncoder.
constexpr int kPngLevel = 3;
constexpr unsigned char kFilterUp = 2;

void PutU32(std::string& out, size_t at, uint32_t v) {
  // PNG integers are big-endian: 13 is stored as 00 00 00 0D on every machine.
  out[at] = static_cast<char>(v >> 24);
  out[at + 1] = static_cast<char>(v >> 16);
  out[at + 2] = static_cast<char>(v >> 8);
  out[at + 3] = static_cast<char>(v);
}

void AppendU32(std::string& out, uint32_t v) {
  out.resize(out.size() + 4);
  PutU32(out, out.size() - 4, v);
}

// Ends the chunk whose length field is at `start`: its length and CRC.
void CloseChunk(std::string& out, size_t start) {
  // The 8 is the length field plus the type. For IHDR, start is 8 and the string is 29 bytes long
  // here, so the length is 13.
  const size_t dataSize = out.size() - start - 8;
  PutU32(out, start, static_cast<uint32_t>(dataSize));
  uLong crc = crc32(0L, Z_NULL, 0);
  // The CRC covers type and data but not the length field, hence start + 4 and 4 extra bytes.
  crc = crc32(crc, reinterpret_cast<const Bytef*>(out.data() + start + 4), static_cast<uInt>(dataSize + 4));
  AppendU32(out, static_cast<uint32_t>(crc));
}

size_t OpenChunk(std::string& out, const char* type) {
  const size_t start = out.size();
  AppendU32(out, 0);
  out.append(type, 4);
  return start;
}

[[noreturn]] void ZlibFailed(int status) {
  if (status == Z_MEM_ERROR) throw std::bad_alloc();
  throw std::runtime_error("PNG compression failed (zlib error " + std::to_string(status) + ")");
}

}  // namespace

TPngEncoder::TPngEncoder() : stream_(std::make_unique<z_stream_s>()) {}

TPngEncoder::~TPngEncoder() {
  if (started_) deflateEnd(stream_.get());
}

std::string_view TPngEncoder::Encode(int width, int height, const std::vector<TColor>& pixels) {
  z_stream& z = *stream_;
  if (!started_) {
    // Null allocator fields make zlib use its own malloc and free, and they must be set before
    // deflateInit2.
    z = z_stream{};
    const int status = deflateInit2(&z, kPngLevel, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    if (status != Z_OK) ZlibFailed(status);
    started_ = true;
  } else if (const int status = deflateReset(&z); status != Z_OK) {
    ZlibFailed(status);
  }
  const size_t rowBytes = 3 * static_cast<size_t>(width);
  // PNG takes the row above the first as zeros, so leftovers of the previous picture must be
  // cleared as well as the width fitted.
  for (auto& row : rows_) row.assign(rowBytes, 0);
  filtered_.resize(1 + rowBytes);
  filtered_[0] = kFilterUp;

  png_.assign("\x89PNG\r\n\x1a\n", 8);
  const size_t header = OpenChunk(png_, "IHDR");
  AppendU32(png_, static_cast<uint32_t>(width));
  AppendU32(png_, static_cast<uint32_t>(height));
  // The explicit count keeps the zero bytes, at which a plain C string would end.
  png_.append("\x08\x02\x00\x00\x00", 5);  // 8-bit, RGB, deflate, adaptive filters, no interlace
  CloseChunk(png_, header);
  const size_t data = OpenChunk(png_, "IDAT");
  // Room for the whole deflate stream: with it only memory can run short,
  // and a picture is never written without its pixels.
  const uLong bound = deflateBound(&z, static_cast<uLong>((1 + rowBytes) * static_cast<size_t>(height)));
  if (packed_.size() < bound) packed_.resize(bound);
  z.next_out = packed_.data();
  z.avail_out = static_cast<uInt>(bound);
  for (int y = 0; y < height; ++y) {
    // The buffers swap roles each row: row 0 fills rows_[0] while rows_[1] is still zero, then row
    // 1 is compared with rows_[0].
    std::vector<unsigned char>& row = rows_[y & 1];
    const std::vector<unsigned char>& above = rows_[(y & 1) ^ 1];
    const TColor* in = &pixels[static_cast<size_t>(y) * width];
    for (int x = 0; x < width; ++x) {
      row[3 * x] = static_cast<unsigned char>(in[x] >> 16);
      row[3 * x + 1] = static_cast<unsigned char>(in[x] >> 8);
      row[3 * x + 2] = static_cast<unsigned char>(in[x]);
    }
    // Differences wrap modulo 256: 10 below 250 gives 16, and a decoder gets back 250 + 16 = 266,
    // which is 10.
    for (size_t n = 0; n < rowBytes; ++n) filtered_[1 + n] = static_cast<unsigned char>(row[n] - above[n]);
    z.next_in = filtered_.data();
    z.avail_in = static_cast<uInt>(filtered_.size());
    const int status = deflate(&z, y + 1 == height ? Z_FINISH : Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) ZlibFailed(status);
  }
  // With no rows the loop never finishes the stream, so it is ended here.
  if (height == 0 && deflate(&z, Z_FINISH) != Z_STREAM_END) ZlibFailed(Z_BUF_ERROR);
  png_.append(reinterpret_cast<const char*>(packed_.data()), bound - z.avail_out);
  CloseChunk(png_, data);
  CloseChunk(png_, OpenChunk(png_, "IEND"));
  return png_;
}

std::string EncodePng(int width, int height, const std::vector<TColor>& pixels) {
  TPngEncoder encoder;
  // Copied because the view points into the encoder, which dies on return.
  return std::string(encoder.Encode(width, height, pixels));
}

bool WritePng(TPngEncoder& encoder, const std::string& path, int width, int height,
              const std::vector<TColor>& pixels, std::string& error) {
  std::string_view png;
  try {
    // Encoding comes before opening, so a failed compression never touches the file.
    png = encoder.Encode(width, height, pixels);
  } catch (const std::bad_alloc&) {
    error = path + ": out of memory";
    return false;
  } catch (const std::exception& e) {
    error = path + ": " + e.what();
    return false;
  }
  TAtomicFile file;
  if (!file.Open(path, error)) return false;
  if (std::fwrite(png.data(), 1, png.size(), file.Stream()) != png.size()) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  return file.Commit(error);
}

bool WritePng(const std::string& path, int width, int height, const std::vector<TColor>& pixels,
              std::string& error) {
  TPngEncoder encoder;
  return WritePng(encoder, path, width, height, pixels, error);
}
