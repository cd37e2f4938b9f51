// The stand-ins' exports, found as DLL code finds them: by DLL and name.
#pragma once
#include <gtest/gtest.h>
#include "loader/loader.h"

template <typename Fn> Fn import(const char *dll, const char *name) {
    pe::Module *m = pe::find_module(dll);
    void *p = m ? pe::find_export(m, name) : nullptr;
    EXPECT_NE(p, nullptr) << dll << "!" << name;
    return (Fn)p;
}

template <typename Fn> Fn k32(const char *name) { return import <Fn>("kernel32", name); }
