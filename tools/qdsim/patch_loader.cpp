// The patch loader's side: loading the module, calling its Qd_Apply with a
// context whose write puts the bytes into the simulated game, and stand-in
// proxy modules with a shared-hook registry.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <vector>
#include <string>
#include <stdint.h>
#include "formatted.h"
#include "apply/loader_abi.h"
#include "bridge/game.h"
#include "loader/loader.h"
#include "patch_loader.h"
#include "contract.h"
#include "crash.h"
#include "exit_status.h"
#include "script.h"
#include "symbols.h"
#include "transcript.h"
#include "sim/sim.h"

namespace qdsim {

namespace {

const uint32_t IMAGE_BASE = GAME_IMAGE_BASE;
// The part of the game's image the simulated game maps below its variables;
// a write outside it is refused instead of scribbling over the host.
const uint32_t IMAGE_CODE_SIZE = 0x322000;

pe::Module *the_module;

std::string hex_bytes(const uint8_t *bytes, uint32_t from, uint32_t to) {
    std::string out;
    char hex[4];
    for (uint32_t i = from; i < to; i++) {
        snprintf(hex, sizeof hex, "%02x", bytes[i]);
        out += out.empty() ? "" : " ";
        out += hex;
    }
    return out;
}

// The bytes, with the displacement of a call or jump into the module shown
// as the name of its destination.
std::string patch_text(uint32_t rva, const uint8_t *bytes, uint32_t length) {
    if (length >= 5 && (bytes[0] == 0xe8 || bytes[0] == 0xe9)) {
        int32_t rel;
        memcpy(&rel, bytes + 1, 4);
        std::string name = symbol_at(IMAGE_BASE + rva + 5 + uint32_t(rel));
        if (!name.empty()) {
            std::string out = hex_bytes(bytes, 0, 1) + " <" + name + ">";
            if (length > 5)
                out += " " + hex_bytes(bytes, 5, length);
            return out;
        }
    }
    return hex_bytes(bytes, 0, length);
}

DLL_CALLBACK int write(uint32_t rva, const void *bytes, uint32_t length, const char *name) {
    const uint8_t *b = (const uint8_t *)bytes;
    if (rva > IMAGE_CODE_SIZE || length > IMAGE_CODE_SIZE - rva) {
        event("write 0x%x %u %s refused: outside the game's image", rva, length, name ? name : "null");
        return 0;
    }
    event("write 0x%x %u %s %s", rva, length, name ? name : "null", patch_text(rva, b, length).c_str());
    sim::write_bytes(IMAGE_BASE + rva, b, length);
    return 1;
}

DLL_CALLBACK int log(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string line = vformatted(format, args);
    va_end(args);
    event("log: %s", line.c_str());
    return 0;
}

// Proxy modules with a shared-hook registry: each answers the ABI query and
// every registration with the values the script gave.
struct Proxy {
    std::string name;
    int abi, result;
};
const int MAX_PROXIES = 5;
Proxy proxies[MAX_PROXIES];
int proxy_count;

template <int N> DLL_CALLBACK int proxy_abi() {
    event("%s: Qd_SharedHookABI -> %d", proxies[N].name.c_str(), proxies[N].abi);
    return proxies[N].abi;
}

template <int N> DLL_CALLBACK int proxy_register(const QdPatchDef *def) {
    event("%s: Qd_RegisterSharedHook %s -> %d", proxies[N].name.c_str(), def && def->name ? def->name : "null",
          proxies[N].result);
    return proxies[N].result;
}

template <int N> std::vector<pe::Export> proxy_exports() {
    return {{"Qd_SharedHookABI", (const void *)&proxy_abi<N>},
            {"Qd_RegisterSharedHook", (const void *)&proxy_register<N>}};
}

} // namespace

std::string game_path(const std::string &file) {
    char buffer[512];
    void *exe = nullptr;
    // GetModuleFileNameA(NULL) of the stand-ins: the executable's path.
    typedef uint32_t(__attribute__((stdcall)) * FileNameFn)(void *, char *, uint32_t);
    FileNameFn file_name = (FileNameFn)pe::find_export(pe::find_module("KERNEL32.dll"), "GetModuleFileNameA");
    uint32_t n = file_name(exe, buffer, sizeof buffer);
    std::string dir(buffer, n);
    size_t slash = dir.find_last_of("\\/");
    dir = slash == std::string::npos ? "" : dir.substr(0, slash + 1);
    size_t base = file.find_last_of("\\/");
    return dir + (base == std::string::npos ? file : file.substr(base + 1));
}

bool load_module(const std::string &file, std::string &error) {
    {
        CrashPlace place(CrashPlace::LOADING, file);
        the_module = pe::load(file, game_path("tarvel_options.vrx"));
    }
    if (!the_module) {
        error = pe::error();
        return false;
    }
    // Another DLL given as the module would load and then do nothing at all.
    std::string missing;
    for (const char *name : {"Qd_Apply", "QdOptions_Register", "QdOptions_RegisterGroup", "QdOptions_RegisterGroupEx"})
        if (!pe::find_export(the_module, name))
            missing += (missing.empty() ? "" : ", ") + std::string(name);
    if (!missing.empty()) {
        error = file + " is not tarvel_options.vrx: it lacks the module's export" +
                (missing.find(',') == std::string::npos ? " " : "s ") + missing;
        the_module = nullptr;
        return false;
    }
    read_symbols(file, uint32_t(uintptr_t(pe::handle(the_module))));
    return true;
}

pe::Module *module() { return the_module; }

void apply() {
    if (!the_module) { // the loader has nothing to apply
        event("tarvel_options.vrx is not loaded");
        return;
    }
    typedef int (*ApplyFn)(const QdApplyContext *context);
    ApplyFn qd_apply = (ApplyFn)pe::find_export(the_module, "Qd_Apply"); // load_module made sure of it
    QdApplyContext context = {2, IMAGE_BASE, 0, write, log};
    event("apply -> %d", qd_apply(&context));
}

void add_proxy(const std::string &name, int abi, int result) {
    static std::vector<pe::Export> (*const exports[MAX_PROXIES])() = {
        proxy_exports<0>, proxy_exports<1>, proxy_exports<2>, proxy_exports<3>, proxy_exports<4>,
    };
    if (proxy_count == MAX_PROXIES)
        fail(EXIT_BAD_SCRIPT, "at most %d proxy modules", MAX_PROXIES);
    std::string path = name.find_first_of("\\/") == std::string::npos ? game_path(name) : name;
    proxies[proxy_count] = {path, abi, result};
    pe::add_module(path, exports[proxy_count]());
    proxy_count++;
    event("proxy %s", path.c_str());
}

} // namespace qdsim
