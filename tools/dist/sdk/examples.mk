# The example providers, built with mingw-w64 for i686 (Debian's
# g++-mingw-w64-i686): `make` in this folder, or `make -C examples` above it.
# The DLLs link their C and C++ runtimes in, so they import only KERNEL32.dll
# and msvcrt.dll, and carry no link time, so a rebuild gives the same bytes.
#   make              both examples, with mingw-w64
#   make check        both examples through `qdsim --check`
#   make storyboard   storyboard.qds played: storyboard.html and storyboard.txt
#   make msvc         both examples built the MSVC way on Linux, in msvc/
#   make clean        removes what these made
INCLUDE  = ../include
QDSIM    = ../bin/qdsim
CC       = i686-w64-mingw32-gcc
CXX      = i686-w64-mingw32-g++
CFLAGS   = -std=c99 -O2 -Wall -Wextra -D__USE_MINGW_ANSI_STDIO=1 -I$(INCLUDE)
CXXFLAGS = -std=c++17 -O2 -Wall -Wextra -fno-exceptions -fno-rtti -D__USE_MINGW_ANSI_STDIO=1 -I$(INCLUDE)
LDFLAGS  = -shared -static -static-libgcc -Wl,--no-insert-timestamp

all: example_provider.dll cpp_provider.dll

example_provider.dll: example_provider.c $(INCLUDE)/qd_options.h
	$(CC) $(CFLAGS) $(LDFLAGS) -o $@ example_provider.c

cpp_provider.dll: cpp_provider.cpp $(INCLUDE)/qd_options.h $(INCLUDE)/qd_options.hpp
	$(CXX) $(CXXFLAGS) $(LDFLAGS) -static-libstdc++ -o $@ cpp_provider.cpp

check: all
	$(QDSIM) -L . --check example_provider.dll ExampleProvider_Register
	$(QDSIM) -L . --check cpp_provider.dll CppProvider_Register

storyboard: example_provider.dll
	$(QDSIM) -L . --html storyboard.html storyboard.qds >storyboard.txt
	@echo "examples/storyboard.html"

# The MSVC ABI without Windows: clang in MSVC mode and lld-link (Debian's
# clang, lld and llvm), over the stand-in C and Windows headers of
# msvc/include, import libraries made from msvc/*.def, and msvc/startup.c for
# the entry point and _fltused that MSVC's runtime would give.  The DLLs
# import only KERNEL32.dll and msvcrt.dll.  On Windows, build_msvc.bat has
# the same with Visual Studio's cl.
CLANG     = clang
CLANGXX   = clang++
LLD_LINK  = lld-link
DLLTOOL   = llvm-dlltool
MSVC_C    = $(CLANG) --target=i686-pc-windows-msvc -O2 -Wall -Wextra -isystem msvc/include -I$(INCLUDE)
MSVC_CXX  = $(CLANGXX) --target=i686-pc-windows-msvc -O2 -Wall -Wextra -isystem msvc/include -I$(INCLUDE) \
            -std=c++17 -fms-compatibility -fms-extensions -fno-exceptions -fno-rtti
MSVC_LINK = $(LLD_LINK) /nologo /dll /nodefaultlib /entry:_DllMainCRTStartup /brepro
MSVC_LIBS = msvc/startup.obj msvc/kernel32.lib msvc/msvcrt.lib
MSVC_HEADERS = $(wildcard msvc/include/*.h) $(INCLUDE)/qd_options.h

msvc: msvc/example_provider.dll msvc/cpp_provider.dll

msvc/%.lib: msvc/%.def
	$(DLLTOOL) -m i386 -k -d $< -l $@

msvc/startup.obj: msvc/startup.c $(MSVC_HEADERS)
	$(MSVC_C) -c -o $@ msvc/startup.c

msvc/example_provider.obj: example_provider.c $(MSVC_HEADERS)
	$(MSVC_C) -c -o $@ example_provider.c

msvc/cpp_provider.obj: cpp_provider.cpp $(MSVC_HEADERS) $(INCLUDE)/qd_options.hpp
	$(MSVC_CXX) -c -o $@ cpp_provider.cpp

msvc/%.dll: msvc/%.obj $(MSVC_LIBS)
	$(MSVC_LINK) /out:$@ $^

clean:
	rm -f example_provider.dll cpp_provider.dll storyboard.html storyboard.txt
	rm -f msvc/*.dll msvc/*.obj msvc/*.lib

.PHONY: all check storyboard msvc clean
.SECONDARY:
