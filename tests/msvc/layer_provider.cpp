// layer_provider.cpp - the C++ layer built for the MSVC ABI with clang and
// lld-link, without the MSVC runtime: the layer's Windows calls come from
// KERNEL32.dll as it declares them, its C functions from msvcrt.dll (the
// headers of examples/msvc/include stand in for the Windows SDK's).  Its values
// live in msvc_layer.ini.
#include "qd_options.hpp"

namespace opt = qd::options;

// What the MSVC runtime would supply: the entry point, and the symbol that
// code using floating point refers to.
extern "C" int __stdcall _DllMainCRTStartup(void *, unsigned long, void *) { return 1; }
extern "C" int _fltused = 0;

namespace {

enum class Weather { clear, rain, storm };
Weather weather = Weather::clear;
int wind = 10;
double fog = 0.5;
char station[12] = "North";

constexpr auto sky =
    opt::page("sky", "Sky", "", opt::ini("msvc_layer.ini", "Sky"),
              opt::choice(weather, "Weather", "", {"Clear", "Rain", "Storm"}).key("weather"),
              opt::slider(wind, "Wind", "In knots.", opt::scale(0, {{50, opt::by(5)}}), 10).key("wind"),
              opt::slider(fog, "Fog", "", opt::scale(0, {{1, opt::by(0.1)}})).key("fog"),
              opt::text(station, "Station", "", "North").key("station"));
constexpr auto settings = opt::group<sky>("msvc-layer", "MSVC layer", "The C++ layer built for the MSVC ABI.");

} // namespace

extern "C" __declspec(dllexport) int MsvcLayer_Register(void) {
    opt::load<settings>();
    return opt::register_settings<settings>() ? 1 : 0;
}
