| The first bytes of the hunk: AmigaDOS starts the program here, with the
| argument line in a0 and its length in d0.
	.section .text.start,"ax"
	.globl	_start
_start:
	movem.l	%d2-%d7/%a2-%a6,-(%sp)
	move.l	%d0,-(%sp)
	move.l	%a0,-(%sp)
	jsr	AmigaMain
	addq.l	#8,%sp
	movem.l	(%sp)+,%d2-%d7/%a2-%a6
	rts

| uint32_t CallLib(void *base, long offset, uint32_t d0, uint32_t d1,
|                  uint32_t d2, uint32_t d3, void *a0, void *a1)
| Calls a library function through its base in a6 at a negative offset, with
| the arguments in the registers the Amiga's libraries take them in.
	.text
	.globl	CallLib
CallLib:
	movem.l	%d2-%d7/%a2-%a6,-(%sp)
	move.l	48(%sp),%a6
	move.l	52(%sp),%d7
	move.l	56(%sp),%d0
	move.l	60(%sp),%d1
	move.l	64(%sp),%d2
	move.l	68(%sp),%d3
	move.l	72(%sp),%a0
	move.l	76(%sp),%a1
	jsr	0(%a6,%d7.l)
	movem.l	(%sp)+,%d2-%d7/%a2-%a6
	rts
	.section .note.GNU-stack,"",%progbits
