// keys_provider.cpp - the end-to-end tests' patch whose settings outlive
// their labels: built twice, as keys_provider.dll and, with KEYS_RENAMED, as
// keys_renamed.dll, the same patch after an update that renamed its labels.
// Both keep their values in keys.ini.  The change callbacks write what they
// were told to the file's [Applied] section, so that a test can count them.
#include <windows.h> // before the layer, as a patch that uses Windows itself has it

#include <stdio.h>

#include "qd_options.hpp"

namespace opt = qd::options;

namespace {

enum class Quality { low, medium, high };
Quality quality = Quality::medium;
int volume = 50;
double opacity = 1.0;
int saves;

void applied(const char *key, const char *value) {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(NULL, path, MAX_PATH);
    while (n > 0 && path[n - 1] != '\\' && path[n - 1] != '/')
        --n;
    snprintf(path + n, sizeof path - n, "keys.ini");
    WritePrivateProfileStringA("Applied", key, value, path);
}

void quality_changed(Quality q) {
    static const char *const names[] = {"low", "medium", "high"};
    applied("quality", names[int(q)]);
}

void volume_changed(int v) {
    char text[16];
    snprintf(text, sizeof text, "%d", v);
    applied("volume", text);
}

// Once for each value stored on the page.
void page_changed(const opt::Change &change) {
    char text[64];
    snprintf(text, sizeof text, "%d, the last %s=%s", ++saves, change.key, change.value);
    applied("saves", text);
}

#ifndef KEYS_RENAMED
constexpr auto sound = opt::page(
    "sound", "Sound", "", opt::ini("keys.ini", "Sound"), opt::on_change<page_changed>(),
    opt::choice(quality, "Quality", "", {"Low", "Medium", "High"}).key("quality").on_change<quality_changed>(),
    opt::slider(volume, "Volume", "", opt::scale(0, {{100, opt::by(5)}}), 50).key("volume").on_change<volume_changed>(),
    opt::slider(opacity, "Opacity", "", opt::scale(0.1, {{1, opt::by(0.1)}})));
#else
// Renamed labels: the keyed fields find their values; "Opacity" was its own
// key, and "Overlay opacity" starts again from the variable's value.
constexpr auto sound = opt::page(
    "sound", "Sound", "", opt::ini("keys.ini", "Sound"), opt::on_change<page_changed>(),
    opt::choice(quality, "Sound quality", "", {"Low", "Medium", "High"}).key("quality").on_change<quality_changed>(),
    opt::slider(volume, "Master volume", "", opt::scale(0, {{100, opt::by(5)}}), 50)
        .key("volume")
        .on_change<volume_changed>(),
    opt::slider(opacity, "Overlay opacity", "", opt::scale(0.1, {{1, opt::by(0.1)}})));
#endif
constexpr auto settings = opt::group<sound>("keys", "Keys", "Settings that outlive their labels.");

} // namespace

extern "C" __declspec(dllexport) int QD_CDECL KeysProvider_Register(void) {
    opt::load<settings>();
    return opt::register_settings<settings>() ? 1 : 0;
}
