#include "driver/shader_replacement.h"

uint32_t g_matchableShaderId = 1;

bool StripShaderText(const char* text, size_t length, cmVector<uint8_t>* out) {
  out->clear();
  if (text == nullptr) length = 0;
  // The stripped text is never longer than the input and its NUL.
  if (!out->ensure(length + 1)) return false;
  bool inDirective = false;
  for (size_t i = 0; i < length; ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (inDirective) {
      if (c == '\n' || c == '\r') inDirective = false;
      continue;
    }
    if (c == '#') {
      inDirective = true;
    } else if (c != '\t' && c != '\n' && c != '\r' && c != ' ') {
      out->push_back(c);
    }
  }
  out->push_back('\0');
  return true;
}

namespace {

// The replacement's bytes as they are, then a NUL.
bool CopyReplacement(const char* text, size_t length, cmVector<uint8_t>* out) {
  out->clear();
  if (text == nullptr) length = 0;
  if (!out->ensure(length + 1)) return false;
  out->append(reinterpret_cast<const uint8_t*>(text), length);
  out->push_back('\0');
  return true;
}

bool CopyBytes(const cmVector<uint8_t>& from, cmVector<uint8_t>* to) {
  to->clear();
  if (from.empty()) return true;
  return to->append(from.data(), from.size());
}

}  // namespace

sclMatchableShader::sclMatchableShader(const sclInputShader& shader,
                                       const sclInputShader& replacement)
    : id(g_matchableShaderId++),
      language(shader.language),
      format(shader.format),
      replacementLanguage(replacement.language),
      replacementFormat(replacement.format) {
  if (!StripShaderText(shader.text, shader.length, &strippedText) ||
      !CopyReplacement(replacement.text, replacement.length, &replacementText)) {
    strippedText.clear();
    replacementText.clear();
  }
}

sclMatchableShader::sclMatchableShader(const sclMatchableShader& other) : SCLObject() {
  copyTexts(other);
}

sclMatchableShader& sclMatchableShader::operator=(const sclMatchableShader& other) {
  if (this != &other) copyTexts(other);
  return *this;
}

void sclMatchableShader::copyTexts(const sclMatchableShader& other) {
  id = other.id;
  language = other.language;
  format = other.format;
  replacementLanguage = other.replacementLanguage;
  replacementFormat = other.replacementFormat;
  if (!CopyBytes(other.strippedText, &strippedText) ||
      !CopyBytes(other.replacementText, &replacementText)) {
    strippedText.clear();
    replacementText.clear();
  }
}

bool sclMatchableShader::matches(uint32_t lang, uint32_t fmt, const uint8_t* stripped,
                                 size_t size) const {
  if (!complete() || lang != language || fmt != format) return false;
  if (stripped == nullptr || size != strippedText.size()) return false;
  for (size_t i = 0; i < size; ++i) {
    if (stripped[i] != strippedText[i]) return false;
  }
  return true;
}

sclShaderReplacemeTypeRec* sclState::registerShaderString(const sclInputShader& shader,
                                                          const sclInputShader& replacement) {
  sclMatchableShader* node = new sclMatchableShader(shader, replacement);
  if (node == nullptr) return nullptr;
  if (!node->complete()) {
    delete node;
    return nullptr;
  }
  node->previous = replacementTail;
  if (replacementTail != nullptr) {
    replacementTail->next = node;
  } else {
    replacementHead = node;
  }
  replacementTail = node;
  return reinterpret_cast<sclShaderReplacemeTypeRec*>(static_cast<uintptr_t>(node->id));
}

void sclState::unregisterShaderString(sclShaderReplacemeTypeRec* handle) {
  const uint64_t id = reinterpret_cast<uintptr_t>(handle);
  sclMatchableShader* node = replacementHead;
  while (node != nullptr && node->id != id) node = node->next;
  if (node == nullptr) return;
  if (node->previous != nullptr) {
    node->previous->next = node->next;
  } else {
    replacementHead = node->next;
  }
  if (node->next != nullptr) {
    node->next->previous = node->previous;
  } else {
    replacementTail = node->previous;
  }
  delete node;
}

bool sclState::replaceShaderString(const sclInputShader&) { return false; }

void FreeReplacementList(sclMatchableShader* head) {
  while (head != nullptr) {
    sclMatchableShader* next = head->next;
    delete head;
    head = next;
  }
}

extern "C" {

sclShaderReplacemeTypeRec* sclRegisterShaderString(sclHandleTypeRec* handle,
                                                   const sclInputShader* shader,
                                                   const sclInputShader* replacement) {
  if (handle == nullptr || shader == nullptr || replacement == nullptr) return nullptr;
  return reinterpret_cast<sclState*>(handle)->registerShaderString(*shader, *replacement);
}

void sclUnregisterShaderString(sclHandleTypeRec* handle, sclShaderReplacemeTypeRec* replacement) {
  if (handle == nullptr) return;
  reinterpret_cast<sclState*>(handle)->unregisterShaderString(replacement);
}

}  // extern "C"
