/* Memory map of the MPS2 AN385: 4 MB of SSRAM at 0 for the code,
 * 4 MB at 0x20000000 for the data. */
#include "board_config.h"

MEMORY
{
    FLASH (rx) : ORIGIN = BOARD_FLASH_BASE, LENGTH = BOARD_FLASH_SIZE
    RAM (rwx)  : ORIGIN = BOARD_RAM_BASE, LENGTH = BOARD_RAM_SIZE
}

INCLUDE sections.ld
