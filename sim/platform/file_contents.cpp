#include "sim/platform/file_contents.h"

#include <algorithm>
#include <fstream>
#include <new>
#include <system_error>
#include <utility>

#include "sim/base/number_format.h"
#include "sim/base/result.h"

namespace {

// What is read at a time once the file's size is no guide: it was not known, or the file grew.
constexpr std::uint64_t kPiece = std::uint64_t{64} << 10;

std::string OverTheLimit(std::uint64_t limit) { return "over the limit of " + SizeText(limit); }

std::string NoMemoryFor(bool sizeKnown, std::uintmax_t size) {
  return "not enough memory to read it" + (sizeKnown ? " (" + CountOf(size, "byte", "bytes") + ")" : std::string());
}

}  // namespace

std::string SizeText(std::uint64_t bytes) {
  constexpr std::uint64_t kGibibyte = kMebibyte << 10;
  if (bytes != 0 && bytes % kGibibyte == 0) {
    return std::to_string(bytes / kGibibyte) + " GiB";
  }
  if (bytes != 0 && bytes % kMebibyte == 0) {
    return std::to_string(bytes / kMebibyte) + " MiB";
  }
  return CountOf(bytes, "byte", "bytes");
}

Result<std::string> ReadFileContents(const std::filesystem::path& file, std::uint64_t limit) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  if (std::filesystem::is_directory(status)) {
    return Fail("is a folder, not a file");
  }
  if (error || !std::filesystem::exists(status)) {
    return Fail("no such file");
  }
  if (!std::filesystem::is_regular_file(status)) {
    return Fail("is not an ordinary file");
  }
  // Refused by its size before any memory is taken for it; a size the system cannot tell is no
  // refusal: the reading below stops at the limit all the same.
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  const bool sizeKnown = !error && size != static_cast<std::uintmax_t>(-1);
  if (sizeKnown && size > limit) {
    return Fail(CountOf(size, "byte", "bytes") + ", " + OverTheLimit(limit));
  }
  std::ifstream in(file, std::ios::binary);
  if (!in.is_open()) {
    return Fail("cannot open the file");
  }
  std::string bytes;
  try {
    // The whole file in one piece where its size is known, and one byte more, to see it ends
    // there: the bytes are read straight into the string that is handed out, never copied.
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(sizeKnown ? size + 1 : kPiece, limit + 1)));
    while (in) {
      const std::uint64_t had = bytes.size();
      const std::uint64_t room = std::max<std::uint64_t>(bytes.capacity() - had, kPiece);
      // At most one byte past the limit: enough to know the file is over it.
      const std::uint64_t piece = std::min(room, limit + 1 - had);
      bytes.resize(static_cast<std::size_t>(had + piece));
      in.read(bytes.data() + had, static_cast<std::streamsize>(piece));
      bytes.resize(static_cast<std::size_t>(had + static_cast<std::uint64_t>(in.gcount())));
      if (bytes.size() > limit) {
        return Fail("larger than the limit of " + SizeText(limit));
      }
    }
  } catch (const std::bad_alloc&) {
    return Fail(NoMemoryFor(sizeKnown, size));
  } catch (const std::length_error&) {  // more than a string can hold here: a 32-bit host
    return Fail(NoMemoryFor(sizeKnown, size));
  }
  if (in.bad()) {
    return Fail("cannot read the file");
  }
  return bytes;
}
