// msvcrt.dll's environment (stdlib.h's getenv and _wgetenv).  As msvcrt
// does, the C runtime answers from its own copy of the process's
// environment, taken when it starts: SetEnvironmentVariable afterwards
// changes what GetEnvironmentVariable answers, not what getenv does.
#include <map>
#include "codec/text_codec.h"
#include "windows/kernel32/processenv.h"
#include "windows/standin.h"

namespace pe {

namespace {

template <class Text> struct CrtEnvironment {
    std::map<std::string, Text, EnvironmentOrder> values; // by UTF-8 name
    template <class Convert> explicit CrtEnvironment(Convert convert) {
        for (const auto &v : environment())
            values[v.first] = convert(v.second);
    }
};

CrtEnvironment<std::string> &narrow() {
    static CrtEnvironment<std::string> env(ansi_of_utf8);
    return env;
}
CrtEnvironment<std::u16string> &wide() {
    static CrtEnvironment<std::u16string> env(wide_of_utf8);
    return env;
}

// The pointer stays valid while the variable is not changed, as msvcrt's.
const char *CRTAPI getenv_(const char *name) {
    auto it = narrow().values.find(utf8_of_ansi(name));
    return it == narrow().values.end() ? nullptr : it->second.c_str();
}
const WCHAR *CRTAPI _wgetenv(const WCHAR *name) {
    auto it = wide().values.find(utf8_of_wide(name));
    return it == wide().values.end() ? nullptr : (const WCHAR *)it->second.c_str();
}

} // namespace

#define E(name) \
    { #name, (const void *)&name }
#define E_(name) \
    { #name, (const void *)&name##_ }

std::vector<Export> crt_environ_exports() { return {E_(getenv), E(_wgetenv)}; }

} // namespace pe
