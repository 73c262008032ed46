/* The sections of the peer firmware, shared by every board: a board's
 * board.ld names the FLASH and RAM regions and then INCLUDEs this. The
 * vector table leads the flash; the stack grows down from the top of RAM. */
ENTRY(Reset_Handler)

SECTIONS
{
    .text :
    {
        KEEP(*(.vectors))
        *(.text .text.*)
        *(.rodata .rodata.*)
        . = ALIGN(4);
    } > FLASH

    /* Unwinding tables of libgcc's helpers; nothing here unwinds. */
    /DISCARD/ : { *(.ARM.exidx* .ARM.extab*) }

    .data :
    {
        _data_start = .;
        *(.data .data.*)
        . = ALIGN(4);
        _data_end = .;
    } > RAM AT > FLASH
    _data_load = LOADADDR(.data);

    .bss (NOLOAD) :
    {
        _bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        _bss_end = .;
    } > RAM

    _stack_top = ORIGIN(RAM) + LENGTH(RAM);
}
