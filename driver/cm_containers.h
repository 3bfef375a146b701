// The driver layer's small containers over the platform allocator: `cmString`
// (a text that always ends in one NUL), `cmVector<T>` (a growable array of
// plain records) and `cmArray<T>` (an array and its count, owned by whoever
// holds it). A failed growth leaves the contents as they were and is reported
// to the caller.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <type_traits>

#include "platform/pvx.h"

template <class T>
class cmVector {
  static_assert(std::is_trivially_copyable_v<T>, "cmVector holds plain records");

 public:
  cmVector() = default;
  ~cmVector() { os_free(data_); }
  cmVector(const cmVector&) = delete;
  cmVector& operator=(const cmVector&) = delete;

  // False (nothing appended) when the storage cannot grow.
  bool push_back(const T& value) {
    if (!ensure(1)) return false;
    data_[size_++] = value;
    return true;
  }
  // Appends `n` values; false (nothing appended) when the storage cannot grow.
  bool append(const T* values, size_t n) {
    if (n == 0) return true;
    if (!ensure(n)) return false;
    os_memcpy(data_ + size_, values, n * sizeof(T));
    size_ += n;
    return true;
  }
  // Room for `extra` more values, growing by doubling.
  bool ensure(size_t extra) {
    constexpr size_t kMax = SIZE_MAX / sizeof(T);
    if (extra > kMax - size_) return false;
    const size_t need = size_ + extra;
    if (need <= capacity_) return true;
    size_t want = capacity_ < 16 ? 16 : capacity_;
    while (want < need) want = want > kMax / 2 ? need : want * 2;
    T* grown = static_cast<T*>(os_realloc(data_, want * sizeof(T)));
    if (grown == nullptr) return false;
    data_ = grown;
    capacity_ = want;
    return true;
  }
  void pop_back() {
    if (size_ != 0) --size_;
  }
  void clear() { size_ = 0; }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

 private:
  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// A text: the bytes followed by one NUL. An empty text has no storage and
// reads as "".
class cmString {
 public:
  cmString() = default;
  cmString(const cmString&) = delete;
  cmString& operator=(const cmString&) = delete;

  // Appends the text's bytes; a null text changes nothing. False when the
  // storage cannot grow (the text is then unchanged).
  bool append(const char* text) {
    if (text == nullptr) return true;
    const size_t n = os_strlen(text);
    if (n == 0) return true;
    // Room for the bytes and a NUL first, so that nothing below can fail.
    if (!bytes_.ensure(bytes_.empty() ? n + 1 : n)) return false;
    if (!bytes_.empty()) bytes_.pop_back();  // the stored NUL
    bytes_.append(text, n);
    bytes_.push_back('\0');
    return true;
  }
  // Replaces the text.
  bool assign(const char* text) {
    clear();
    return append(text);
  }
  void clear() { bytes_.clear(); }

  const char* c_str() const { return bytes_.empty() ? "" : bytes_.data(); }
  // Bytes before the NUL.
  size_t length() const { return bytes_.empty() ? 0 : bytes_.size() - 1; }

 private:
  cmVector<char> bytes_;
};

// An array and its count, as the usage tables are kept.
template <class T>
struct cmArray {
  T* data = nullptr;  // os_malloc'd
  uint32_t count = 0;
};
