/* Memory map of the LM3S6965: 256 KB of flash at 0, 64 KB of SRAM. */
#include "board_config.h"

MEMORY
{
    FLASH (rx) : ORIGIN = BOARD_FLASH_BASE, LENGTH = BOARD_FLASH_SIZE
    RAM (rwx)  : ORIGIN = BOARD_RAM_BASE, LENGTH = BOARD_RAM_SIZE
}

INCLUDE sections.ld
