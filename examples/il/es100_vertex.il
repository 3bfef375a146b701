; An ES 1.00 vertex shader as the linker gives it: the position transformed by a uniform matrix, one varying passed on.
; Hex IL tokens; ';' starts a comment.
0x00000001 0x00000200                                            ; il_vs_2_0_gl
0x0000001a 0x00050000                                            ; dclv_elem(0) v0
0x0001001a 0x00050001                                            ; dclv_elem(1) v1
0x010f0016 0x000f0000                                            ; dclpi_x(*)_y(*)_z(-)_w(-)_center oInterp0
0x00000049 0x00840000 0x00000055 0x00850000 0x00003333 0x00810003 0x00003210 ; mul r0, v0.wwww, c3
0x00000040 0x00840000 0x00000055 0x00850000 0x00002222 0x00810002 0x00003210 0x00840000 0x00003210 ; mad r0, v0.zzzz, c2, r0
0x00000040 0x00840000 0x00000055 0x00850000 0x00001111 0x00810001 0x00003210 0x00840000 0x00003210 ; mad r0, v0.yyyy, c1, r0
0x00000040 0x00840000 0x00000055 0x00850000 0x00000000 0x00810000 0x00003210 0x00840000 0x00003210 ; mad r0, v0.xxxx, c0, r0
0x00000047 0x00840001 0x00000005 0x00850001 0x00001110           ; mov r1.xy__, v1.xyyy
0x00000047 0x008e0000 0x00000055 0x00840000 0x00003210           ; mov oPos, r0
0x00000047 0x008f0000 0x00000005 0x00840001 0x00003210           ; mov oInterp0.xy__, r1
0x0000002b                                                       ; endmain
0x00000028                                                       ; end
