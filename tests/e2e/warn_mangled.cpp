// An export left without extern "C": g++ exports it as _Z12Warn_Mangledv.
__declspec(dllexport) int Warn_Mangled() { return 0; }
