// Rewrites over all readers of one value at once, through its use list: the
// distributive law for a factor shared by both terms of a sum, and the copy of
// a moved channel into the move's own channel of its source. Both need the
// CFG to keep use lists.
#pragma once

class CFG;
class IRInst;

// x·a + x·b (or a multiply-add x·c + x·d) becomes x × (a + b); true once a
// factor was taken out.
bool TakeOutCommonFactor(IRInst* x, CFG* cfg);
// The move m reads another channel of its source d: d computes that value in
// m's own channels too, and every reader of d reads it there, so that m reads
// d in place.
void CreateCopy(IRInst* m, CFG* cfg);
