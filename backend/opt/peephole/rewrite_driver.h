// The operand order of the walk without use lists. Each instruction on the
// walk's stack has one operand-position word: a plain position (top byte 0),
// or up to four positions packed one per byte, 0xFF for consumed or empty.
#pragma once

class CFG;
class IRInst;
template <typename T>
class stack;

// Pushes inst's word and answers its first position (1 for null): one input
// packed; two to four inputs packed by ascending use count of their
// definitions (two with equal counts: the second first; three or four:
// stable); five or more plain.
int GetFirstChild(IRInst* inst, stack<int>* positions, CFG* cfg);
// The top word's current position (0 when a packed word is used up).
int CurrentChild(stack<int>* positions);
// Advances the top word and answers the next position; a packed word with
// nothing after its current byte is popped and 0 answered.
int NextChild(stack<int>* positions);
// Whether the top word has no operand after its current one.
bool NoMoreChildren(stack<int>* positions, int count);
