/*
 * Carries text from a std::ostream through a 64 KiB buffer into a PendingFile. Failures to create
 * or finish that file become UserErrors naming the option. Finish has to come before Place, since
 * it pushes out the bytes still buffered; Settle comes last.
 */
#include "sim/output/output_file.h"

#include <array>
#include <streambuf>
#include <utility>

#include "sim/base/user_error.h"
#include "sim/platform/pending_file.h"
#include "sim/platform/utf8_names.h"

// The stream's buffer: what is written goes to the pending file in large pieces.
class OutputFile::Buffer : public std::streambuf {
 public:
  explicit Buffer(PendingFile file) : file_(std::move(file)) { setp(bytes_.data(), bytes_.data() + bytes_.size()); }

  PendingFile& File() { return file_; }

 protected:
  // Empties the full buffer first, so that next finds room at its start. An eof argument stores
  // nothing, and not_eof keeps the result from reading as a failure.
  int_type overflow(int_type next) override {
    if (!Drain()) {
      return traits_type::eof();
    }
    if (!traits_type::eq_int_type(next, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(next);
      pbump(1);
    }
    return traits_type::not_eof(next);
  }

  int sync() override { return Drain() ? 0 : -1; }

 private:
  bool Drain() {
    const Status written = file_.Write(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    // Reset even when the write failed: those bytes are dropped, not tried again.
    setp(bytes_.data(), bytes_.data() + bytes_.size());
    return written.has_value();
  }

  static constexpr std::size_t kBufferBytes = std::size_t{64} * 1024;
  PendingFile file_;
  std::array<char, kBufferBytes> bytes_{};
};

OutputFile::OutputFile(std::string given, const std::string& option) : given_(std::move(given)), option_(option) {
  Result<PendingFile> file = PendingFile::Create(PathFromUtf8(given_));
  if (!file) {
    throw UserError("option " + Named() + ": " + file.error());
  }
  buffer_ = std::make_unique<Buffer>(std::move(*file));
  // Holds only a raw pointer to the buffer; stream_ is declared after buffer_, so it is destroyed
  // first.
  stream_ = std::make_unique<std::ostream>(buffer_.get());
}

// Defined here because unique_ptr needs Buffer complete to delete it.
OutputFile::~OutputFile() = default;

std::ostream& OutputFile::Stream() { return *stream_; }

bool OutputFile::SameFileAs(const OutputFile& other) const { return buffer_->File().SameFileAs(other.buffer_->File()); }

std::string OutputFile::Named() const { return option_ + " " + given_; }

bool OutputFile::WriteFailed() const { return buffer_->File().WriteFailed(); }

void OutputFile::Finish() {
  stream_->flush();
  if (const Status finished = buffer_->File().Finish(); !finished) {
    throw UserError("option " + Named() + ": " + finished.error());
  }
}

Status OutputFile::Place() { return buffer_->File().Place(); }

void OutputFile::Settle() { buffer_->File().Settle(); }
