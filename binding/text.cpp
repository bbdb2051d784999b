#include "binding/text.h"

namespace binding {

TextView ViewOf(const char* text) {
  TextView view{text, 0};
  if (text != nullptr) {
    while (text[view.size] != '\0') {
      ++view.size;
    }
  }
  return view;
}

bool SameText(TextView a, TextView b) {
  if (a.size != b.size) {
    return false;
  }
  for (std::size_t i = 0; i < a.size; ++i) {
    if (a.data[i] != b.data[i]) {
      return false;
    }
  }
  return true;
}

bool StartsWith(TextView text, TextView prefix) {
  return text.size >= prefix.size && SameText(TextView{text.data, prefix.size}, prefix);
}

void TextSink::WriteNumber(unsigned long value) {
  char digits[20];  // enough for 64 bits
  std::size_t count = 0;
  do {
    digits[sizeof digits - 1 - count] = static_cast<char>('0' + value % 10);
    value /= 10;
    ++count;
  } while (value != 0);
  Write(TextView{digits + sizeof digits - count, count});
}

FixedText::FixedText(char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) { Clear(); }

void FixedText::Clear() {
  size_ = 0;
  truncated_ = false;
  buffer_[0] = '\0';
}

void FixedText::Write(TextView piece) {
  if (truncated_) {
    return;
  }
  const std::size_t room = capacity_ - 1 - size_;
  if (piece.size <= room) {
    for (std::size_t i = 0; i < piece.size; ++i) {
      buffer_[size_ + i] = piece.data[i];
    }
    size_ += piece.size;
    buffer_[size_] = '\0';
    return;
  }
  // Cut so that "..." fits in what is left.
  truncated_ = true;
  while (size_ > capacity_ - 4) {
    --size_;
  }
  for (std::size_t i = 0; size_ < capacity_ - 4 && i < piece.size; ++i) {
    buffer_[size_++] = piece.data[i];
  }
  buffer_[size_++] = '.';
  buffer_[size_++] = '.';
  buffer_[size_++] = '.';
  buffer_[size_] = '\0';
}

}  // namespace binding
