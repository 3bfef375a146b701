// The language-version pre-scan and the replacement registry's stripping of
// a shader text, on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "driver/shader_replacement.h"
#include "driver/version_prescan.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  uint32_t number = 0;
  const int32_t version = ScanLanguageVersion(text, size, &number);
  CHECK(version == 0 || version == 300 || version == -1);
  if (version == 300) CHECK(number == 300);

  cmVector<uint8_t> stripped;
  if (!StripShaderText(text, size, &stripped)) return 0;
  CHECK(!stripped.empty() && stripped[stripped.size() - 1] == '\0');
  CHECK(stripped.size() <= size + 1);
  // Nothing that stripping drops is left, so stripping again changes nothing.
  for (size_t i = 0; i + 1 < stripped.size(); ++i) {
    const uint8_t c = stripped[i];
    CHECK(c != '\t' && c != '\n' && c != '\r' && c != ' ' && c != '#');
  }
  cmVector<uint8_t> again;
  CHECK(StripShaderText(reinterpret_cast<const char*>(stripped.data()), stripped.size() - 1,
                        &again));
  CHECK(again.size() == stripped.size());
  for (size_t i = 0; i < again.size(); ++i) CHECK(again[i] == stripped[i]);
  return 0;
}
