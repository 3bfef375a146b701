// The work both scanners do beyond matching: the input glue, names and type
// names, number conversion and the error paths. Token numbers differ between
// the versions, so these answer kinds and each scanner returns its own numbers.
#pragma once

#include <cstdint>

#include "frontend/grammar/value_cell.h"

class TParseContext;

// Input glue. Asks the compile's parser (GlobalParseContext's parser) for the
// next token text and follows it with one blank. Answers the number of
// characters placed, 0 at the end of input, or -1 when the text would fill the
// whole request (the scanner treats that as fatal).
int ScannerReadInput(char* buffer, int maximumSize);

enum TNameKind : int { ENameIdentifier, ENameTypeName, ENameNoMemory };

// The identifier rule: stores a pool copy of the length bytes of text, the line
// and the symbol that the symbol table holds for the name in cell. A declared structure type's name
// is a type name, and sets afterType, unless a type was just scanned.
TNameKind ScannerName(const char* text, int length, YYSTYPE* cell, TParseContext& context, int lineWord);

// A field selection: a pool copy of the length bytes of text and the line;
// false when the pool cannot hold the name.
bool ScannerFieldName(const char* text, int length, YYSTYPE* cell, int lineWord);

// The error paths; each reports through the context's error routine at lineWord.
void ScannerReservedWord(TParseContext& context, const char* word, int lineWord);
void ScannerBadOctal(TParseContext& context, const char* literal, int lineWord);

// A character no rule covers: "FLEX: Unknown char " with it and a newline in the
// info log; no error is counted.
void ScannerStrayChar(TParseContext& context, const char* text);

// The block-comment reader, entered after "/*". nextChar reads the scanner's
// input (a value of 0 or less is its end); a newline adds 1 to line. Answers 1
// when the comment ended and 0 when the input ended first, after reporting it.
int ScannerReadComment(int& line, int (*nextChar)(), TParseContext& context, int lineWord);

// ES 1.00 integer literal: converted as a 64-bit number with a leading "0x" for
// hex and "0" for octal, saturating at the 64-bit limits; the value is the low
// 32 bits. There is no range check.
int32_t ScannerInteger100(const char* text);

enum TIntegerKind : int { EIntegerError, EIntegerSigned, EIntegerUnsigned };

// ES 3.00 integer literal with an optional "u" or "U": stores the value in cell
// and answers its kind, or reports the overflow (or a digit 8 or 9 in an octal
// literal) and answers EIntegerError.
TIntegerKind PaConvertToInteger(const char* text, YYSTYPE* cell, TParseContext& context, int lineWord);

// A float literal (a trailing "f" or "F" takes no part) as a 32-bit float.
float ScannerFloat(const char* text);
