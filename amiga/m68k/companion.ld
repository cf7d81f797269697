/* One code hunk: the start first (the loader jumps to the hunk's first byte),
   everything else after it. The big buffers are allocated at run time, so
   the file stays small for the raw send over the cable. */
ENTRY(_start)
SECTIONS
{
  . = 0;
  .text : {
    *(.text.start)
    *(.text .text.*)
    *(.rodata .rodata.*)
    *(.data .data.*)
    *(.bss .bss.* COMMON)
    . = ALIGN(4);
  }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) }
}
