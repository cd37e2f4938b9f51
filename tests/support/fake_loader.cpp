#include "support/fake_loader.h"
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace fake_loader {
namespace {
std::vector<Write> write_log;
std::vector<std::string> line_log;
uint32_t image_base, memory_base, memory_size;
int failing = -1;
std::function<void()> write_action;

int write(uint32_t rva, const void *bytes, uint32_t length, const char *name) {
    const uint8_t *b = (const uint8_t *)bytes;
    write_log.push_back({rva, std::vector<uint8_t>(b, b + length), bytes, name});
    if (write_action)
        write_action();
    if ((int)write_log.size() - 1 == failing)
        return 0;
    uint32_t site = image_base + rva;
    if (site >= memory_base && site - memory_base <= memory_size && length <= memory_size - (site - memory_base))
        memcpy((void *)(uintptr_t)site, bytes, length);
    return 1;
}

int log(const char *format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    line_log.push_back(line);
    return 0;
}
} // namespace

void reset() {
    write_log.clear();
    line_log.clear();
    memory_base = memory_size = 0;
    failing = -1;
    write_action = nullptr;
}

void on_write(std::function<void()> action) { write_action = action; }

void set_memory(uint32_t base, uint32_t size) {
    memory_base = base;
    memory_size = size;
}

void fail_write(int index) { failing = index; }

QdApplyContext context(uint32_t base, uint32_t pool) {
    image_base = base;
    return QdApplyContext{2, base, pool, write, log};
}

std::vector<Write> &writes() { return write_log; }
std::vector<std::string> &lines() { return line_log; }

} // namespace fake_loader
