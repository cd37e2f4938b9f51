#include "support/scratch.h"
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

uint8_t *scratch_image() {
    static uint8_t *image;
    if (!image) {
        void *p = mmap((void *)(uintptr_t)SCRATCH_BASE, SCRATCH_SIZE, PROT_READ | PROT_WRITE | PROT_EXEC,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (p != (void *)(uintptr_t)SCRATCH_BASE)
            abort();
        image = (uint8_t *)p;
    }
    memset(image, 0xCC, SCRATCH_SIZE);
    return image;
}
