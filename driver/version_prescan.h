// The language-version pre-scan of a shader source: a quick look for a
// leading "#version" directive before the front end runs, so that the right
// front end (GLSL ES 1.00 or 3.00) is chosen for the compile.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Results of the pre-scan.
inline constexpr int32_t kPrescanEs100 = 0;
inline constexpr int32_t kPrescanEs300 = 300;
inline constexpr int32_t kPrescanUnsupported = -1;

// Scans at most `length` bytes of `text` (ending earlier at a NUL). Blanks
// (tab, line feed, carriage return, space), line comments and block comments
// are skipped; the first other character decides. A "#version" directive
// naming 300 es answers 300, one naming 100 answers 0, one naming anything
// else (or malformed behind its number) answers -1 with the number read in
// `*number` (32-bit wrap-around; 0 without digits). Behind the version, tabs,
// spaces and comments may stand before the line end; anything else, or the
// end of the text, is malformed. No directive first, or a "#" not followed by
// the word "version" and a blank, answers 0.
// Where the directive's number stands in the text as written (no digits:
// count 0), so that a number too large for 32 bits can be reported as given.
struct VersionDigits {
  size_t offset = 0;
  size_t count = 0;
};
int32_t ScanLanguageVersion(const char* text, size_t length, uint32_t* number,
                            VersionDigits* digits = nullptr);
