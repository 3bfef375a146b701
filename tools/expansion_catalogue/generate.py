#!/usr/bin/env python3
"""Generates the expansion-program catalogue of the IL translation.

programs.txt holds one program per line in the catalogue's notation:

    NAME (n words): item; item; ...

The script encodes every item into program words, checks each program's word
count against its "(n words)" figure and writes backend/il/il_expansion_catalogue.h
and .cpp. The build does not run it; the generated files are checked in.
Run it from the repository root after changing programs.txt:

    python3 tools/expansion_catalogue/generate.py          # rewrite the files
    python3 tools/expansion_catalogue/generate.py --check  # fail when they differ

Notation:
  - an instruction is its IR opcode class, optional [attributes], then the
    destination and the sources, separated by ", ";
  - d0-d3 are the IL destination (groups 0-3), s0, s1, s2 the IL sources,
    s0r1-s0r3 and s1r1-s1r3 further rows of a matrix source, t0-t8 the
    program temporaries, kn0 the kill register;
  - a destination suffix (.xy__) is the write mask, a source suffix (.wwww)
    the swizzle; a swizzle stays in force for the later sources of the same
    instruction, so it is coded only where it changes;
  - a leading minus is a negate, bars are an absolute value; a decimal number
    is a float constant, four numbers in parentheses a
    four-channel constant, #n an integer constant; cmpval(s0) is the compare
    instruction's comparison value before source 0;
  - attributes: res, killres, sat, invariant, ilmask, word=w;
  - control items: select(id), then, otherwise, endselect, if(kind), else,
    endif, loop, endloop, break, continue, breakout, mova, texld, unsupported,
    call TABLE[field], (nothing), and nop for a code without effect.
"""

import os
import re
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
SOURCE = os.path.join(HERE, "programs.txt")
OP_TABLES = os.path.join(ROOT, "backend", "opcodes", "op_tables.h")
OUT_H = os.path.join(ROOT, "backend", "il", "il_expansion_catalogue.h")
OUT_CPP = os.path.join(ROOT, "backend", "il", "il_expansion_catalogue.cpp")

# Argument words per code; every code not named here takes none.
ARGS = {"EXP_INST": 1, "EXP_SWIZZLE": 1, "EXP_MASK": 1, "EXP_FCONST": 1, "EXP_ICONST": 1,
        "EXP_SELECT": 1, "EXP_IF": 1, "EXP_FETCH_WORD": 1, "EXP_FCONST4": 4}

OPERANDS = {
    "d0": "EXP_DST0", "d1": "EXP_DST0_G1", "d2": "EXP_DST0_G2", "d3": "EXP_DST0_G3",
    "s0": "EXP_SRC0", "s1": "EXP_SRC1", "s2": "EXP_SRC2",
    "s0r1": "EXP_SRC0_G1", "s0r2": "EXP_SRC0_G2", "s0r3": "EXP_SRC0_G3",
    "s1r1": "EXP_SRC1_G1", "s1r2": "EXP_SRC1_G2", "s1r3": "EXP_SRC1_G3",
    "kn0": "EXP_KILL_REG",
}
for k in range(9):
    OPERANDS["t%d" % k] = "EXP_TEMP%d" % k

ATTRIBUTES = {"res": "EXP_RESOURCE", "killres": "EXP_KILL_RESOURCE", "sat": "EXP_SATURATE",
              "invariant": "EXP_INVARIANT", "ilmask": "EXP_IL_MASK_ONLY"}

CONTROL = {"then": "EXP_THEN", "otherwise": "EXP_OTHERWISE", "endselect": "EXP_ENDSELECT",
           "else": "EXP_ELSE", "endif": "EXP_ENDIF", "loop": "EXP_LOOP", "endloop": "EXP_ENDLOOP",
           "break": "EXP_BREAK", "continue": "EXP_CONTINUE", "breakout": "EXP_BREAK_OUT",
           "mova": "EXP_MOVA", "texld": "EXP_TEXLD", "unsupported": "EXP_UNSUPPORTED"}

CALLS = {"LOG": "EXP_CALL_LOG", "LOGP": "EXP_CALL_LOGP", "LN": "EXP_CALL_LN",
         "RCP_X": "EXP_CALL_RCP_X", "RCP_Y": "EXP_CALL_RCP_Y", "RCP_Z": "EXP_CALL_RCP_Z",
         "RCP_W": "EXP_CALL_RCP_W", "RCP_WX": "EXP_CALL_RCP_WX", "RSQ_A": "EXP_CALL_RSQ_A",
         "RSQ_T": "EXP_CALL_RSQ_T", "CMP": "EXP_CALL_CMP", "SET": "EXP_CALL_SET",
         "REFLECT": "EXP_CALL_REFLECT", "NRM_BASIC": "EXP_CALL_NRM", "DIST_BASIC": "EXP_CALL_DIST",
         "LEN_BASIC": "EXP_CALL_LEN"}

CHANNELS = "xyzw"
IDENTITY = 0x03020100


class Error(Exception):
    pass


def f32_bits(value):
    try:
        return struct.unpack("<I", struct.pack("<f", value))[0]
    except OverflowError:
        return None


def float_bits(text):
    value = float(text)
    bits = f32_bits(value)
    if bits is None:
        raise Error("float %s is out of range" % text)
    # The notation writes the shortest decimal that gives the single-precision
    # value back; any other number is a transcription error.
    f32 = struct.unpack("<f", struct.pack("<I", bits))[0]
    shortest = next(float("%.*g" % (p, f32)) for p in range(1, 10) if f32_bits(float("%.*g" % (p, f32))) == bits)
    if shortest != value:
        raise Error("float %s is not the shortest form of a single-precision value" % text)
    return bits


def swizzle_word(s):
    if len(s) != 4 or any(c not in CHANNELS for c in s):
        raise Error("bad swizzle .%s" % s)
    return sum(CHANNELS.index(c) << (8 * i) for i, c in enumerate(s))


def mask_word(s):
    if len(s) != 4:
        raise Error("bad mask .%s" % s)
    word = 0
    for i, c in enumerate(s):
        if c == "_":
            word |= 1 << (8 * i)
        elif c != CHANNELS[i]:
            raise Error("bad mask .%s" % s)
    return word


def split_top(text, sep):
    """Splits at sep outside parentheses."""
    parts, depth, cur = [], 0, ""
    i = 0
    while i < len(text):
        if text.startswith(sep, i) and depth == 0:
            parts.append(cur)
            cur = ""
            i += len(sep)
            continue
        c = text[i]
        depth += c == "("
        depth -= c == ")"
        cur += c
        i += 1
    parts.append(cur)
    return [p.strip() for p in parts]


class Encoder:
    def __init__(self, opcodes):
        self.opcodes = opcodes
        self.words = []  # (symbol or number, comment)

    def emit(self, word, comment=None):
        self.words.append((word, comment))

    def hex(self, value, comment=None):
        self.emit("0x%08xu" % value, comment)

    def destination(self, text):
        name, _, suffix = text.partition(".")
        if name not in OPERANDS:
            raise Error("bad destination %s" % text)
        if suffix:
            self.emit("EXP_MASK")
            self.hex(mask_word(suffix), "." + suffix)
        self.emit(OPERANDS[name])

    def source(self, text, state):
        negate = text.startswith("-")
        if negate:
            text = text[1:]
        absolute = text.startswith("|")
        if absolute:
            if not text.endswith("|"):
                raise Error("bad absolute value %s" % text)
            text = text[1:-1]
        if text.startswith("("):
            close = text.index(")")
            values = [v.strip() for v in text[1:close].split(",")]
            if len(values) != 4:
                raise Error("bad four-channel constant %s" % text)
            suffix = text[close + 1:]
            swz = swizzle_word(suffix[1:]) if suffix else IDENTITY
            self.swizzle(swz, state)
            self.modifiers(negate, absolute)
            self.emit("EXP_FCONST4")
            for v in values:
                self.hex(float_bits(v), v)
            return
        if re.match(r"^-?[0-9]", text):
            self.modifiers(negate, absolute)
            self.emit("EXP_FCONST")
            self.hex(float_bits(text), text)
            return
        if text.startswith("#"):
            self.modifiers(negate, absolute)
            self.emit("EXP_ICONST")
            self.emit(str(int(text[1:], 0)))
            return
        m = re.match(r"^cmpval\((s0)\)$", text)
        if m:
            self.modifiers(negate, absolute)
            self.emit("EXP_CMPVAL")
            self.emit(OPERANDS["s0"])
            return
        name, _, suffix = text.partition(".")
        if name not in OPERANDS:
            raise Error("bad source %s" % text)
        self.swizzle(swizzle_word(suffix) if suffix else IDENTITY, state)
        self.modifiers(negate, absolute)
        self.emit(OPERANDS[name])

    def swizzle(self, swz, state):
        if swz != state["swizzle"]:
            self.emit("EXP_SWIZZLE")
            self.hex(swz, "." + "".join(CHANNELS[(swz >> (8 * i)) & 3] for i in range(4)))
            state["swizzle"] = swz

    def modifiers(self, negate, absolute):
        if negate:
            self.emit("EXP_NEG")
        if absolute:
            self.emit("EXP_ABS")

    def instruction(self, text):
        m = re.match(r"^(Ir[A-Za-z0-9_]+)(\[([^\]]*)\])?\s+(.*)$", text)
        if not m:
            raise Error("bad instruction %s" % text)
        op, attrs, operands = m.group(1), m.group(3), split_top(m.group(4), ",")
        if op not in self.opcodes:
            raise Error("unknown IR opcode %s" % op)
        self.emit("EXP_INST")
        self.emit("OpTables::" + op)
        for a in (attrs.split(",") if attrs else []):
            a = a.strip()
            if a.startswith("word="):
                self.emit("EXP_FETCH_WORD")
                self.hex(int(a[5:], 0))
            elif a in ATTRIBUTES:
                self.emit(ATTRIBUTES[a])
            else:
                raise Error("bad attribute %s" % a)
        self.destination(operands[0])
        state = {"swizzle": IDENTITY}
        for s in operands[1:]:
            self.source(s, state)

    def item(self, text):
        if text == "(nothing)":
            return
        if text == "nop":
            self.emit("EXP_NOP")
            return
        if text in CONTROL:
            self.emit(CONTROL[text])
            return
        m = re.match(r"^(select|if)\((\d+)\)$", text)
        if m:
            self.emit("EXP_SELECT" if m.group(1) == "select" else "EXP_IF")
            self.emit(m.group(2))
            return
        m = re.match(r"^call ([A-Z_]+)(\[([a-z0-9-]+)\])?$", text)
        if m:
            table, field = m.group(1), m.group(3)
            if table == "RSQ_T" and field == "bits16-17":
                self.emit("EXP_CALL_RSQ_T_LOW")
            elif table in CALLS:
                self.emit(CALLS[table])
            else:
                raise Error("bad call %s" % text)
            return
        self.instruction(text)


def word_count(words):
    return len(words)


def parse(opcodes):
    programs = []
    with open(SOURCE) as f:
        for line_no, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("//"):
                continue
            m = re.match(r"^([A-Za-z0-9_]+) \((\d+) words\): (.*)$", line)
            if not m:
                raise Error("line %d: not a program" % line_no)
            name, figure, body = m.group(1), int(m.group(2)), m.group(3)
            enc = Encoder(opcodes)
            enc.emit("EXP_BEGIN")
            try:
                for item in split_top(body, ";"):
                    enc.item(item)
            except Error as e:
                raise Error("line %d (%s): %s" % (line_no, name, e))
            enc.emit("EXP_END")
            if len(enc.words) != figure:
                raise Error("line %d (%s): %d words, the notation says %d" % (line_no, name, len(enc.words), figure))
            programs.append((name, figure, body, enc.words))
    return programs


def read_opcodes():
    with open(OP_TABLES) as f:
        return set(re.findall(r"^\s+(Ir[A-Za-z0-9_]+) = \d+,", f.read(), re.M))


def render(programs):
    h = []
    h.append("// Generated by tools/expansion_catalogue/generate.py from programs.txt; do not edit.")
    h.append("// The expansion programs the IL translation runs, each a constant array of")
    h.append("// program words from EXP_BEGIN to its single EXP_END.")
    h.append("#pragma once")
    h.append("")
    h.append("#include <cstdint>")
    h.append("")
    for name, _, _, _ in programs:
        h.append("extern const uint32_t %s[];" % name)
    h.append("")
    h.append("// One row per program, in the order of the data: its name, its words and")
    h.append("// the word count its notation gives.")
    h.append("struct ExpansionCatalogueEntry {")
    h.append("  const char* name;")
    h.append("  const uint32_t* program;")
    h.append("  uint32_t words;")
    h.append("};")
    h.append("inline constexpr uint32_t kExpansionCatalogueSize = %d;" % len(programs))
    h.append("extern const ExpansionCatalogueEntry kExpansionCatalogue[kExpansionCatalogueSize];")
    h.append("")

    c = []
    c.append("// Generated by tools/expansion_catalogue/generate.py from programs.txt; do not edit.")
    c.append("#include \"backend/il/il_expansion_catalogue.h\"")
    c.append("")
    c.append("#include \"backend/il/il_expansion_format.h\"")
    c.append("#include \"backend/opcodes/op_tables.h\"")
    c.append("")
    c.append("// clang-format off")
    for name, figure, body, words in programs:
        c.append("")
        c.append("// %s" % body)
        c.append("const uint32_t %s[] = {" % name)
        line = "   "
        for word, comment in words:
            piece = " %s," % word if comment is None else " %s /* %s */," % (word, comment)
            if len(line) + len(piece) > 100:
                c.append(line)
                line = "   "
            line += piece
        c.append(line)
        c.append("};")
        c.append("static_assert(sizeof %s / sizeof %s[0] == %d);" % (name, name, figure))
    c.append("// clang-format on")
    c.append("")
    c.append("const ExpansionCatalogueEntry kExpansionCatalogue[kExpansionCatalogueSize] = {")
    for name, figure, _, _ in programs:
        c.append("    {\"%s\", %s, %d}," % (name, name, figure))
    c.append("};")
    c.append("")
    return "\n".join(h), "\n".join(c)


def main():
    try:
        programs = parse(read_opcodes())
    except Error as e:
        sys.stderr.write("generate.py: %s\n" % e)
        return 1
    header, source = render(programs)
    if "--check" in sys.argv[1:]:
        for path, text in ((OUT_H, header), (OUT_CPP, source)):
            with open(path) as f:
                if f.read() != text:
                    sys.stderr.write("generate.py: %s is out of date\n" % path)
                    return 1
        return 0
    for path, text in ((OUT_H, header), (OUT_CPP, source)):
        with open(path, "w") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
