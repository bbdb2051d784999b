// Reading the fixed-width fields of an ELF module file's headers, in either byte order, without
// trusting them. A PE image's headers have a reader of their own, binding/pe_headers.h, which the
// module's start-up shares.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Fixed-width fields of an image in its own byte order. Every read is bounds-checked: a field
// that lies beyond the bytes there are reads as absent, never past the end.
class ImageFields {
 public:
  ImageFields(std::string_view image, bool bigEndian) : image_(image), bigEndian_(bigEndian) {}

  std::optional<std::uint64_t> Read(std::uint64_t offset, unsigned width) const {
    if (!Within(offset, width)) {
      return std::nullopt;
    }
    std::uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i) {
      const unsigned byteIndex = bigEndian_ ? i : width - 1 - i;
      value = (value << 8) | static_cast<unsigned char>(image_[offset + byteIndex]);
    }
    return value;
  }

  /// Whether the bytes [offset, offset + length) are all in the image; no sum can wrap.
  bool Within(std::uint64_t offset, std::uint64_t length) const {
    return offset <= image_.size() && length <= image_.size() - offset;
  }

  /// Whether count entries of size bytes each, from offset, are all in the image.
  bool TableWithin(std::uint64_t offset, std::uint64_t count, std::uint64_t size) const {
    if (size != 0 && count > image_.size() / size) {
      return false;  // more entries than bytes: the product might wrap
    }
    return Within(offset, count * size);
  }

 private:
  std::string_view image_;
  bool bigEndian_;
};
