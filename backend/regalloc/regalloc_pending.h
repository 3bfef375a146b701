// Operations of other subsystems that register allocation calls, declared
// with their final signatures until their owners build them (bodies in
// regalloc_pending.cpp).
#pragma once

class Block;
class IfHeader;

// The innermost if header whose then or else path holds b (null when the
// entry block is reached first); onThen tells whether b lies on the then
// path.
IfHeader* FindEnclosingIfHeaderAndPath(Block* b, bool* onThen);
