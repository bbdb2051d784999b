// Text without the heap, for code that must run freestanding (the module's start-up in
// Microsoft's ABI, before any runtime is there) as well as in the host: a view of characters
// that someone else owns, and sinks that take text piece by piece.
#pragma once

#include <cstddef>

namespace binding {

/// size characters at data, owned elsewhere; not NUL-terminated in general. Empty: size 0.
struct TextView {
  const char* data = nullptr;
  std::size_t size = 0;
};

/// The view of a NUL-terminated text (null reads as empty).
TextView ViewOf(const char* text);
/// Whether the two hold the same characters.
bool SameText(TextView a, TextView b);
/// Whether text starts with prefix.
bool StartsWith(TextView text, TextView prefix);

/// Takes text in pieces, in the order written. What it does with them is the implementation's:
/// a fixed buffer (FixedText), a stream, a debug message.
class TextSink {
 public:
  virtual void Write(TextView piece) = 0;

  void Write(const char* text) { Write(ViewOf(text)); }
  /// A number in decimal (unsigned long: no 64-bit division, which 32-bit x86 has no instruction for).
  void WriteNumber(unsigned long value);

 protected:
  TextSink() = default;
  TextSink(const TextSink&) = default;
  TextSink& operator=(const TextSink&) = default;
  ~TextSink() = default;
};

/// A sink into a buffer of capacity bytes that it does not own, always NUL-terminated. A text
/// that does not fit keeps its start (two thirds of the room) and its end, and what lies between
/// is dropped for "...", so that a reader sees it was cut and still reads what it was about.
class FixedText final : public TextSink {
 public:
  /// capacity counts the terminator; it must be at least 4 (asserted), and buffer not null.
  FixedText(char* buffer, std::size_t capacity);

  using TextSink::Write;
  void Write(TextView piece) override;

  /// The text so far, without the terminator.
  TextView View() const { return TextView{buffer_, size_}; }
  const char* CString() const { return buffer_; }
  bool Truncated() const { return truncated_; }
  /// Starts over with an empty text.
  void Clear();

 private:
  char* buffer_;
  std::size_t capacity_;
  std::size_t size_ = 0;
  std::size_t head_ = 0;  ///< once truncated: the bytes of the start kept before "..."
  bool truncated_ = false;
};

}  // namespace binding
