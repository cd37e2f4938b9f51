# The example providers, built with mingw-w64 for i686 (Debian's
# g++-mingw-w64-i686): `make` in this folder, or `make -C examples` above it.
# The DLLs link their C and C++ runtimes in, so they import only KERNEL32.dll
# and msvcrt.dll, and carry no link time, so a rebuild gives the same bytes.
INCLUDE  = ../include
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

clean:
	rm -f example_provider.dll cpp_provider.dll

.PHONY: all clean
