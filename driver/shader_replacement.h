// The compiler state's shader replacement registry: pairs of a shader text to
// recognise (kept with white space and preprocessor lines stripped, so every
// formatting of the same code matches) and the text to use in its place. The
// list belongs to the state; compiles never consult it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "driver/cm_containers.h"
#include "driver/scl_state.h"

// Strips `length` bytes of `text` into `out`: blanks (tab, line feed, carriage
// return, space) are dropped, a "#" drops itself and the rest of its line up to
// and including the next line feed or carriage return, every other byte stays;
// a NUL is appended. False when `out` cannot grow (it is then cleared).
bool StripShaderText(const char* text, size_t length, cmVector<uint8_t>* out);

// One registered pair; also the node of the state's list.
struct sclMatchableShader : SCLObject {
  sclMatchableShader() = default;
  // Takes the next id, strips the shader's text and copies the replacement's
  // bytes. `complete()` is false when a text could not be stored.
  sclMatchableShader(const sclInputShader& shader, const sclInputShader& replacement);
  // Copies keep the id.
  sclMatchableShader(const sclMatchableShader& other);
  sclMatchableShader& operator=(const sclMatchableShader& other);
  ~sclMatchableShader() override = default;

  // True when language and format are equal and `stripped` (`size` bytes, its
  // NUL counted) equals the stored stripped text byte for byte. A record whose
  // texts could not be stored matches nothing.
  bool matches(uint32_t language, uint32_t format, const uint8_t* stripped, size_t size) const;
  bool complete() const { return !strippedText.empty() && !replacementText.empty(); }

  uint64_t id = 0;
  uint32_t language = 0;
  uint32_t format = 0;
  cmVector<uint8_t> strippedText;      // ends in a NUL
  uint32_t replacementLanguage = 0;
  uint32_t replacementFormat = 0;
  cmVector<uint8_t> replacementText;   // the replacement's bytes and a NUL
  sclMatchableShader* next = nullptr;
  sclMatchableShader* previous = nullptr;

 private:
  void copyTexts(const sclMatchableShader& other);
};

// The running id of registrations (starts at 1, shared by every state).
extern uint32_t g_matchableShaderId;
