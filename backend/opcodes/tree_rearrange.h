// The reshaping of chains of one associative operation that the opcode
// classes' rewrites share (OpcodeInfo::ReWriteMakeComputationTreeBushy and
// OpcodeInfo::ReWriteRearrOne are declared with OpcodeInfo), and the chain
// walk they use.
//
// A chain runs from its top through the chain source of each node (source 2
// when the node's path mark kInstPathMark is set, else source 1) down to its
// deepest node; the other source of a node is its off-chain source. Every node
// below the top has one use and lies in the top's block.
#pragma once

class Compiler;
class IRInst;

// Source the chain continues through, and the other one.
int ChainSource(const IRInst* node);
int OffChainSource(const IRInst* node);

// Turns the linear chain of depth nodes from top to deepest into two
// interleaved chains of about half the length (from depth 3 on), and narrows
// the nodes of a vector chain whose operands are all one-channel values to the
// top's first written channel. Path marks must be valid on the chain.
void RearrangeTree(IRInst* top, IRInst* deepest, int depth, Compiler* compiler);
