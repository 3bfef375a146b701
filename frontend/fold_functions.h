// Folding of the one-argument built-ins whose result has another shape than
// their argument: isnan and isinf, transpose, determinant and inverse, and the
// six packing functions. Each computes what the translator's code for the same
// function computes (the same products, in the same order), so that a folded
// call and a call run at execution time agree.
#pragma once

#include "frontend/const_union.h"
#include "frontend/operator.h"
#include "frontend/types.h"

// Folds op on an argument of type `type` with the cells `values`; fills the
// result cells (from the pool) and the result's type (qualifier and precision
// from the argument). False when the argument does not fit the function (a
// matrix function on a non-square matrix, say): nothing is folded then.
bool FoldShapedFunction(TOperator op, const TType& type, const constUnion* values, constUnion*& cells,
                        TType& resultType);

// The 16-bit floating-point encoding of f, rounded to nearest even; values
// beyond the half range become infinities, NaNs stay NaNs.
uint32_t FloatToHalfBits(float f);
// The float a 16-bit floating-point encoding (the low 16 bits) stands for.
float HalfBitsToFloat(uint32_t half);
