/*
 * registration.h - how the end-to-end tests' dense and longest providers
 * register with the module: pages one by one, or a group, through the
 * exports they find in the loaded module.  Included once, by the provider's
 * one source file, after <windows.h> and "qd_options.h"; the provider's
 * DllMain comes with it.
 */
#ifndef TESTS_E2E_REGISTRATION_H
#define TESTS_E2E_REGISTRATION_H

static FARPROC module_export(const char *name) {
    HMODULE module = GetModuleHandleA("tarvel_options.vrx");
    return module ? GetProcAddress(module, name) : NULL;
}

/* Returns how many of the COUNT pages were accepted. */
static int register_pages(const QdOptionsPage *pages, unsigned count) {
    QdOptionsRegisterFn reg = (QdOptionsRegisterFn)(void *)module_export("QdOptions_Register");
    int accepted = 0;
    unsigned i;

    if (!reg)
        return 0;
    for (i = 0; i < count; i++)
        accepted += reg(QD_OPTIONS_VERSION, &pages[i]);
    return accepted;
}

static int register_group(const QdOptionsGroup *group) {
    QdOptionsRegisterGroupFn reg = (QdOptionsRegisterGroupFn)(void *)module_export("QdOptions_RegisterGroup");
    return reg ? reg(QD_OPTIONS_VERSION, group) : 0;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance, (void)reason, (void)reserved;
    return TRUE;
}

#endif
