/* Resources: a patch reads its own version resource to show its version,
 * and data blocks it carries inside (by name, by number, by language).
 * The fixture's resources are resources.rc. */
#include <string.h>
#include <windows.h>
#include "fixture.h"

/* Handle of the fixture DLL itself, set in DllMain before run_checks uses it, so that lookups
   search this module and not the game's executable. */
static HMODULE self;

/* Takes a handle that was found; callers test for null first. The bytes belong to the module and
   are not freed. */
static const void *load(HRSRC found, DWORD *size) {
    HGLOBAL loaded = LoadResource(self, found);
    *size = SizeofResource(self, found);
    return LockResource(loaded);
}

/* VS_VERSIONINFO: a length, a value length, a type, the key, then the
 * fixed file information aligned to 4 bytes. */
static void check_version(void) {
    DWORD size = 0;
    HRSRC found = FindResourceA(self, MAKEINTRESOURCEA(VS_VERSION_INFO), (LPCSTR)RT_VERSION);
    const BYTE *info;
    const VS_FIXEDFILEINFO *fixed;
    CHECK(found != NULL);
    if (!found)
        return;
    info = (const BYTE *)load(found, &size);
    CHECK(info != NULL && size > 40 + sizeof *fixed);
    /* The first WORD is the length of the whole block, so it must agree with the size the resource
       directory gives. */
    CHECK_EQ(*(const WORD *)info, size);
    CHECK_EQ(((const WORD *)info)[1], sizeof *fixed);
    /* The key starts after three WORDs and takes 32 bytes: 15 wide characters and the terminator.
       That ends at 38, which alignment raises to 40. */
    CHECK(!memcmp(info + 6, L"VS_VERSION_INFO", 32));
    fixed = (const VS_FIXEDFILEINFO *)(info + 40);
    CHECK_EQ(fixed->dwSignature, 0xfeef04bd);
    /* Each DWORD packs two parts, high word first, so these two values are version 1.2.3.4. */
    CHECK_EQ(fixed->dwFileVersionMS, 0x00010002);
    CHECK_EQ(fixed->dwFileVersionLS, 0x00030004);
}

static void check_data(void) {
    DWORD size = 0;
    HRSRC found = FindResourceA(self, "DEFAULTS", (LPCSTR)RT_RCDATA);
    const char *text;
    CHECK(found != NULL);
    text = found ? (const char *)load(found, &size) : NULL;
    /* size starts at 0, so a missing resource fails here too. The text is 8 + 10 = 18 bytes, with
       no terminator counted. */
    CHECK_EQ(size, 18);
    CHECK(text && !memcmp(text, "speed=3\nvolume=80\n", 18));
    /* Names ignore letter case; "#7" is the number 7. */
    CHECK(FindResourceA(self, "defaults", (LPCSTR)RT_RCDATA) == found);
    CHECK(FindResourceW(self, L"Defaults", (LPCWSTR)RT_RCDATA) == found);
    found = FindResourceA(self, "#7", (LPCSTR)RT_RCDATA);
    CHECK(found != NULL && found == FindResourceW(self, MAKEINTRESOURCEW(7), (LPCWSTR)RT_RCDATA));
    text = found ? (const char *)load(found, &size) : NULL;
    CHECK(size == 6 && text && text[0] == 1 && text[2] == 2);

    /* The Ex calls take the type before the name, the reverse of FindResource. Both greetings are
       5 bytes long, so only the text tells which language was picked. */
    found = FindResourceExA(self, (LPCSTR)RT_RCDATA, "GREETING", MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN));
    text = found ? (const char *)load(found, &size) : NULL;
    CHECK(size == 5 && text && !memcmp(text, "Hallo", 5));
    found = FindResourceExW(self, (LPCWSTR)RT_RCDATA, L"GREETING", MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    text = found ? (const char *)load(found, &size) : NULL;
    CHECK(size == 5 && text && !memcmp(text, "Hello", 5));

    CHECK(FindResourceA(self, "MISSING", (LPCSTR)RT_RCDATA) == NULL);
    CHECK_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    /* The name exists, but the module has no resource of this type, so the error names the type
       and not the name. */
    CHECK(FindResourceA(self, "DEFAULTS", (LPCSTR)RT_BITMAP) == NULL);
    CHECK_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
    /* FreeResource returns FALSE for success, hence the negation. */
    CHECK(!FreeResource(LoadResource(self, FindResourceA(self, "DEFAULTS", (LPCSTR)RT_RCDATA))));
}

void run_checks(void) {
    check_version();
    check_data();
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH)
        self = instance;
    return TRUE;
}
