// KERNEL32.dll's resources (winbase.h, libloaderapi.h): FindResource(Ex),
// LoadResource, LockResource and SizeofResource over a module's resource
// directory, as a patch reads its own version resource or a file it
// carries inside.  The directory is read with every offset checked against
// the image, since the loader does not look at it.
#include <string.h>
#include <string>
#include "codec/text_codec.h"
#include "loader/modules.h"
#include "loader/pe_format.h"
#include "windows/standin.h"
#include "windows/teb.h"

namespace pe {

namespace {

typedef int32_t BOOL;
typedef uint32_t DWORD;

enum : DWORD {
    DIR_RESOURCE = 2,
    ERROR_RESOURCE_DATA_NOT_FOUND = 1812,
    ERROR_RESOURCE_TYPE_NOT_FOUND = 1813,
    ERROR_RESOURCE_NAME_NOT_FOUND = 1814,
    ERROR_RESOURCE_LANG_NOT_FOUND = 1815,
    SUBDIRECTORY = 0x80000000u,
};

struct ResourceDirectory {
    uint32_t Characteristics, TimeDateStamp;
    uint16_t MajorVersion, MinorVersion;
    uint16_t NumberOfNamedEntries, NumberOfIdEntries;
};
static_assert(sizeof(ResourceDirectory) == 16, "IMAGE_RESOURCE_DIRECTORY");
struct ResourceEntry {
    uint32_t Name;         // an id, or with the high bit the offset of a counted UTF-16 name
    uint32_t OffsetToData; // with the high bit a subdirectory, else a data entry
};
struct ResourceData {
    uint32_t OffsetToData; // an RVA
    uint32_t Size, CodePage, Reserved;
};
static_assert(sizeof(ResourceData) == 16, "IMAGE_RESOURCE_DATA_ENTRY");

// A resource's type, name or language: an id or an upper-case name.
struct Key {
    bool is_id;
    uint32_t id;
    std::u16string name;
};

std::u16string upper(std::u16string s) {
    for (char16_t &c : s)
        if (c >= 'a' && c <= 'z')
            c = char16_t(c - 32);
    return s;
}
// An integer resource (MAKEINTRESOURCE), "#123", or a name.
Key key_of(const std::u16string &text, uintptr_t pointer) {
    if (pointer < 0x10000)
        return {true, uint32_t(pointer), {}};
    if (text.size() > 1 && text[0] == '#') {
        uint32_t id = 0;
        for (size_t i = 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            id = id * 10 + (text[i] - '0');
        return {true, id, {}};
    }
    return {false, 0, upper(text)};
}
Key key_of(const char *s) {
    return uintptr_t(s) < 0x10000 ? key_of(u"", uintptr_t(s)) : key_of(wide_of_utf8(utf8_of_ansi(s)), uintptr_t(s));
}
Key key_of(const WCHAR *s) {
    return uintptr_t(s) < 0x10000 ? key_of(u"", uintptr_t(s))
                                  : key_of(std::u16string((const char16_t *)s), uintptr_t(s));
}

// The resource section of a module as mapped, every read checked.
struct Section {
    const uint8_t *base = nullptr;
    uint32_t size = 0, root = 0, length = 0;
    bool holds(uint32_t offset, uint32_t n) const { return offset <= length && n <= length - offset; }
    const uint8_t *at(uint32_t offset) const { return base + root + offset; }
};

// Only loaded DLLs have resources here: the stand-ins have none, and the
// game's image is headers and the simulation's code.
bool section_of(const Module *m, Section *s) {
    if (!m->image)
        return false;
    const NtHeaders32 *nt = (const NtHeaders32 *)(m->base + ((const DosHeader *)m->base)->e_lfanew);
    const DirectoryEntry &dir = nt->OptionalHeader.DataDirectory[DIR_RESOURCE];
    if (!dir.VirtualAddress || dir.VirtualAddress > m->size || dir.Size > m->size - dir.VirtualAddress)
        return false;
    *s = {m->base, m->size, dir.VirtualAddress, dir.Size};
    return true;
}

bool matches(const Section &s, const ResourceEntry &e, const Key &k) {
    if (!(e.Name & SUBDIRECTORY))
        return k.is_id && e.Name == k.id;
    if (k.is_id)
        return false;
    uint32_t at = e.Name & ~SUBDIRECTORY;
    if (!s.holds(at, 2))
        return false;
    uint16_t n = *(const uint16_t *)s.at(at);
    if (!s.holds(at + 2, 2u * n) || n != k.name.size())
        return false;
    return upper(std::u16string((const char16_t *)s.at(at + 2), n)) == k.name;
}

// The entry of the directory at `offset` that matches `k` (any entry for a
// null key: the first), or null.
const ResourceEntry *find_entry(const Section &s, uint32_t offset, const Key *k) {
    if (!s.holds(offset, sizeof(ResourceDirectory)))
        return nullptr;
    const ResourceDirectory *d = (const ResourceDirectory *)s.at(offset);
    uint32_t count = uint32_t(d->NumberOfNamedEntries) + d->NumberOfIdEntries;
    if (!s.holds(offset + sizeof *d, count * sizeof(ResourceEntry)))
        return nullptr;
    const ResourceEntry *entries = (const ResourceEntry *)(d + 1);
    for (uint32_t i = 0; i < count; ++i)
        if (!k || matches(s, entries[i], *k))
            return &entries[i];
    return nullptr;
}
uint32_t subdirectory(const ResourceEntry *e) {
    return e && (e->OffsetToData & SUBDIRECTORY) ? e->OffsetToData & ~SUBDIRECTORY : 0xffffffff;
}

// Type, then name, then language: the language asked for, else the
// neutral one, else the first the module has.
void *find(void *module, const Key &type, const Key &name, const Key *language) {
    Module *m = module ? module_by_handle(module) : module_by_handle(executable_handle());
    Section s;
    if (!m)
        return set_last_error(ERROR_RESOURCE_DATA_NOT_FOUND), nullptr;
    if (!section_of(m, &s))
        return set_last_error(ERROR_RESOURCE_DATA_NOT_FOUND), nullptr;
    const ResourceEntry *t = find_entry(s, 0, &type);
    if (!t)
        return set_last_error(ERROR_RESOURCE_TYPE_NOT_FOUND), nullptr;
    const ResourceEntry *n = find_entry(s, subdirectory(t), &name);
    if (!n)
        return set_last_error(ERROR_RESOURCE_NAME_NOT_FOUND), nullptr;
    Key neutral = {true, 0, {}};
    const ResourceEntry *l = find_entry(s, subdirectory(n), language);
    if (!l && !language->id)
        l = find_entry(s, subdirectory(n), nullptr);
    if (!l)
        l = find_entry(s, subdirectory(n), &neutral);
    if (!l || (l->OffsetToData & SUBDIRECTORY) || !s.holds(l->OffsetToData, sizeof(ResourceData)))
        return set_last_error(ERROR_RESOURCE_LANG_NOT_FOUND), nullptr;
    const ResourceData *data = (const ResourceData *)s.at(l->OffsetToData);
    if (data->OffsetToData > s.size || data->Size > s.size - data->OffsetToData)
        return set_last_error(ERROR_RESOURCE_DATA_NOT_FOUND), nullptr;
    return (void *)data;
}

void *WINAPI FindResourceA(void *module, const char *name, const char *type) {
    Key any = {true, 0, {}};
    return find(module, key_of(type), key_of(name), &any);
}
void *WINAPI FindResourceW(void *module, const WCHAR *name, const WCHAR *type) {
    Key any = {true, 0, {}};
    return find(module, key_of(type), key_of(name), &any);
}
void *WINAPI FindResourceExA(void *module, const char *type, const char *name, uint16_t language) {
    Key lang = {true, language, {}};
    return find(module, key_of(type), key_of(name), &lang);
}
void *WINAPI FindResourceExW(void *module, const WCHAR *type, const WCHAR *name, uint16_t language) {
    Key lang = {true, language, {}};
    return find(module, key_of(type), key_of(name), &lang);
}

// The resource's bytes in the mapped image: loading and locking only find them.
void *WINAPI LoadResource(void *module, void *resource) {
    Module *m = module ? module_by_handle(module) : module_by_handle(executable_handle());
    if (!m || !resource)
        return set_last_error(ERROR_RESOURCE_DATA_NOT_FOUND), nullptr;
    return m->base + ((const ResourceData *)resource)->OffsetToData;
}
void *WINAPI LockResource(void *loaded) { return loaded; }
BOOL WINAPI FreeResource(void *) { return 0; } // obsolete: answers FALSE on every Windows since NT
DWORD WINAPI SizeofResource(void *module, void *resource) {
    if (!resource || !(module ? module_by_handle(module) : module_by_handle(executable_handle())))
        return set_last_error(ERROR_INVALID_HANDLE), 0;
    return ((const ResourceData *)resource)->Size;
}

} // namespace

#define E(name) \
    { #name, (const void *)&name }

std::vector<Export> resource_exports() {
    return {E(FindResourceA), E(FindResourceW), E(FindResourceExA), E(FindResourceExW),
            E(LoadResource),  E(LockResource),  E(FreeResource),    E(SizeofResource)};
}

} // namespace pe
