#include "binding/text.h"

#include <cassert>

namespace binding {

namespace {

// count bytes from source to destination, which may overlap.
void MoveBytes(char* destination, const char* source, std::size_t count) {
  if (destination < source) {
    for (std::size_t i = 0; i < count; ++i) {
      destination[i] = source[i];
    }
  } else {
    for (std::size_t i = count; i-- > 0;) {
      destination[i] = source[i];
    }
  }
}

}  // namespace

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

FixedText::FixedText(char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {
  // Less room than "..." and its terminator, and a cut text's arithmetic would wrap.
  assert(buffer != nullptr && capacity >= 4);
  Clear();
}

void FixedText::Clear() {
  size_ = 0;
  head_ = 0;
  truncated_ = false;
  buffer_[0] = '\0';
}

void FixedText::Write(TextView piece) {
  if (!truncated_) {
    const std::size_t room = capacity_ - 1 - size_;
    if (piece.size <= room) {
      for (std::size_t i = 0; i < piece.size; ++i) {
        buffer_[size_ + i] = piece.data[i];
      }
      size_ += piece.size;
      buffer_[size_] = '\0';
      return;
    }
    // From here on the text keeps its start, the first two thirds of the room, then "...",
    // then as much of its end as fits the rest: the start says what the text is about (a
    // file's name, a module's), the end what it came to.
    truncated_ = true;
    head_ = (capacity_ - 4) * 2 / 3;
    while (size_ < head_ && piece.size > 0) {  // the start first, from this piece if need be
      buffer_[size_++] = *piece.data;
      piece = TextView{piece.data + 1, piece.size - 1};
    }
    const std::size_t written = size_ - head_;  // after the head so far
    const std::size_t tailRoom = capacity_ - 1 - (head_ + 3);
    const std::size_t keep = written < tailRoom ? written : tailRoom;
    MoveBytes(buffer_ + head_ + 3, buffer_ + size_ - keep, keep);
    buffer_[head_] = '.';
    buffer_[head_ + 1] = '.';
    buffer_[head_ + 2] = '.';
    size_ = head_ + 3 + keep;
  }
  // The end: the last bytes of what has been written, after the mark.
  const std::size_t tailStart = head_ + 3;
  const std::size_t tailRoom = capacity_ - 1 - tailStart;
  std::size_t kept = size_ - tailStart;
  if (piece.size >= tailRoom) {
    piece = TextView{piece.data + piece.size - tailRoom, tailRoom};
    kept = 0;
  } else if (kept + piece.size > tailRoom) {
    const std::size_t drop = kept + piece.size - tailRoom;
    MoveBytes(buffer_ + tailStart, buffer_ + tailStart + drop, kept - drop);
    kept -= drop;
  }
  for (std::size_t i = 0; i < piece.size; ++i) {
    buffer_[tailStart + kept + i] = piece.data[i];
  }
  size_ = tailStart + kept + piece.size;
  buffer_[size_] = '\0';
}

}  // namespace binding
