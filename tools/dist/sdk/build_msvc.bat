@echo off
rem The example providers, built with MSVC for 32-bit Windows: run this in an
rem "x86 Native Tools Command Prompt" of Visual Studio, in this folder.
rem /MT links the C and C++ runtimes in, so the game needs no runtime DLL;
rem the register functions are exported undecorated by __declspec(dllexport)
rem on extern "C" cdecl functions (QD_CDECL).
cl /nologo /O2 /W3 /MT /LD /I..\include example_provider.c /Fe:example_provider.dll || exit /b 1
cl /nologo /O2 /W3 /MT /LD /std:c++17 /EHs-c- /GR- /I..\include cpp_provider.cpp /Fe:cpp_provider.dll || exit /b 1
