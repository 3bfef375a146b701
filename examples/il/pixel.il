; A pixel shader: the interpolated varying scaled by a defined constant into the colour.
; Hex IL tokens; ';' starts a comment.
0x00000001 0x00010200                                            ; il_ps_2_0
0x0000001c 0x00010001 0x3f4ccccd 0x3f19999a 0x3ecccccd 0x3f800000 ; def c1, 0.8, 0.6, 0.4, 1.0
0x00ff0016 0x000f0000                                            ; dclpi vInterp0
0x00000049 0x00040000 0x000f0000 0x00010001                      ; mul r0, vInterp0, c1
0x00000047 0x00190000 0x00040000                                 ; mov oC0, r0
0x0000002b                                                       ; endmain
0x00000028                                                       ; end
