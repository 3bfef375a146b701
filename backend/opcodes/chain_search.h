// The search that the tree rebalancing runs before it rebuilds a chain of one
// associative operation: whether an operand's definition may join a chain, the
// longest chain of one opcode, and the longest chain of mixed integer adds and
// subtracts. Depths count nodes (the top has depth 1); the path mark
// (kInstPathMark) on a chain node says through which operand the chain goes on.
#pragma once

class CFG;
class IRInst;

// Whether child, the definition of parent's operand i, may become an inner
// node of a rearranged tree: not feeding an invariant output, exactly one use,
// no clamp and no output shift, no negate or absolute value on the edge (not
// asked when the parent is a phi), and no partial-write input.
bool CleanInst(IRInst* parent, int i, IRInst* child, CFG* cfg);
// Whether the definition of parent's operand i (1 or 2) continues a chain of
// parent's opcode: same opcode, same block, no relative destination, clean.
bool IsInstRearrangeCandidate(IRInst* parent, int i, CFG* cfg);
// The length of the longest same-opcode chain from top, preferring operand 1
// at every node and the first found among equal lengths; *deepest receives its
// last node, and every other node on it gets its path mark.
int FindDeepest(IRInst* top, CFG* cfg, IRInst** deepest);
// The longest chain of IrAddInt and IrSubInt from node, whose depth is
// depth + 1 (a subtraction is followed through its minuend only). *deepest and
// *deepestDepth keep the deepest leaf found so far; a leaf replaces it only
// when strictly deeper, and ties mark operand 1.
int FindDeepestAddSubInt(IRInst* node, int depth, CFG* cfg, IRInst** deepest, int* deepestDepth);
