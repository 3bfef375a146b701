// A print callback of the IL-level interface that collects the formatted text
// of every call (the prefix text first), for tests and fuzz targets. Header
// only.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

#include "sc_interface.h"

namespace vxtest {

struct PrintCapture {
  std::string text;
  int calls = 0;

  // The context is the PrintCapture.
  static void Print(void* context, const char* prefix, const char* format, va_list args) {
    auto* self = static_cast<PrintCapture*>(context);
    ++self->calls;
    if (prefix != nullptr) self->text += prefix;
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0) return;
    std::string piece(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(piece.data(), piece.size(), format, args);
    piece.resize(static_cast<size_t>(n));
    self->text += piece;
  }

  // The one-entry callback table of the dumps.
  const SC_PRINT_FUNC* table() const { return &callback_; }

 private:
  SC_PRINT_FUNC callback_ = &PrintCapture::Print;
};

}  // namespace vxtest
