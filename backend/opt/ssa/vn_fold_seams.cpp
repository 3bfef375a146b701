// Bodies of the folding rules value numbering calls: each calls its entry of
// the seam table (vn_fold_seams.h).
#include "backend/opt/ssa/vn_fold_seams.h"

namespace {

constexpr VnFoldSeams kDefaultSeams = {
    nullptr,
    nullptr,
};

const VnFoldSeams* seams = &kDefaultSeams;

}  // namespace

const VnFoldSeams& DefaultVnFoldSeams() { return kDefaultSeams; }
void SetVnFoldSeams(const VnFoldSeams* s) { seams = s != nullptr ? s : &kDefaultSeams; }
const VnFoldSeams& ActiveVnFoldSeams() { return *seams; }

