; A vertex shader: gl_Position = u_mvp * a_position (u_mvp in c0-c3), one varying passed on.
; Hex IL tokens; ';' starts a comment.
0x00000001 0x00000200                                            ; il_vs_2_0
0x0000001a 0x00050000                                            ; dclv element0 v0
0x0001001a 0x00050001                                            ; dclv element1 v1
0x00ff0016 0x000f0000                                            ; dclpi oInterp0
0x00000049 0x00040000 0x00850000 0x00003333 0x00010003           ; mul r0, v0.wwww, c3
0x00000040 0x00040000 0x00850000 0x00002222 0x00010002 0x00040000 ; mad r0, v0.zzzz, c2, r0
0x00000040 0x00040000 0x00850000 0x00001111 0x00010001 0x00040000 ; mad r0, v0.yyyy, c1, r0
0x00000040 0x00040000 0x00850000 0x00000000 0x00010000 0x00040000 ; mad r0, v0.xxxx, c0, r0
0x00000047 0x00040001 0x00050001                                 ; mov r1, v1
0x00000047 0x000e0000 0x00040000                                 ; mov oPos, r0
0x00000047 0x000f0000 0x00040001                                 ; mov oInterp0, r1
0x0000002b                                                       ; endmain
0x00000028                                                       ; end
