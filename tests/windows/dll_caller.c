/* A Windows program that uses the archive DLLs as any caller would: written against vornel.h only, it
 * loads vornelc32.dll and vornelx32.dll by name, finds every export by its undecorated name, checks that
 * the exports pop their own arguments (stdcall), and packs a stored, a deflated and an encrypted file,
 * walks the archive, extracts every item and compares it byte for byte with its source, refuses a wrong
 * key, deletes an item and walks and extracts again. Prints one line per failed check and exits with 1
 * when any failed. */
#include "vornel.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef int(VNL_CALL* PackFn)(char*, char*, char*, int, int);
typedef int(VNL_CALL* DeleteItemFn)(const char*, const char*, const char*, const char*, int);
typedef int(VNL_CALL* UnpackFn)(char*, char*, const char*, const char*, int);
typedef int(VNL_CALL* GetNextItemFn)(char*, char*, const char*, VNL_ITEM_RECORD*);
typedef void(VNL_CALL* ResetFn)(void);
typedef void(VNL_CALL* KeyFn)(const char*);
typedef int(VNL_CALL* VersionFn)(void);

static int failures = 0;

static void check(int ok, const char* what) {
    if (!ok) {
        printf("FAILED: %s\n", what);
        ++failures;
    }
}

static void check_result(int result, int expected, const char* what) {
    if (result != expected) {
        printf("FAILED: %s: result %d, expected %d\n", what, result, expected);
        ++failures;
    }
}

/* The exports of the two libraries, as the libraries' documentation names them. */
static const char* const writer_exports[] = {"VNL_PACK",          "VNL_DELETEITEM",
                                             "VNL_SPLIT",         "VNL_CREATEPATH",
                                             "VNL_CREATETMP",     "VNL_FILECOPY",
                                             "VNL_RELATIVEPATH",  "VNL_GETDISKFREE",
                                             "VNL_ARCHIVEEXISTS", "VNL_REMOVEARCHIVE",
                                             "VNL_PINIT_MP",      "VNL_P_VERSION",
                                             "VNL_CRYPTKEY",      NULL};
static const char* const reader_exports[] = {
    "VNL_UNPACK",     "VNL_GETNEXTITEM", "VNL_NEXTLOOP", "VNL_RESETDLL",  "VNL_COMBINE",
    "VNL_FILEEXISTS", "VNL_DECRYPTKEY",  "VNL_UINIT_MP", "VNL_U_VERSION", NULL};

static FARPROC find(HMODULE library, const char* name) {
    FARPROC address = GetProcAddress(library, name);
    if (address == NULL) printf("FAILED: export %s not found\n", name), ++failures;
    return address;
}

/* How far the stack pointer moved over a call of a one-argument export: 0 when the callee removed its
 * argument (stdcall), 4 when it left it to the caller (cdecl). The stack pointer is put back either way. */
static long stack_left_by(FARPROC function, const char* argument) {
    long before, after;
    __asm__ volatile("movl %%esp, %%ebx\n\t"
                     "pushl %2\n\t"
                     "call *%3\n\t"
                     "movl %%esp, %%esi\n\t"
                     "movl %%ebx, %%esp\n\t"
                     : "=&b"(before), "=&S"(after)
                     : "m"(argument), "D"(function)
                     : "eax", "ecx", "edx", "memory", "cc");
    return before - after;
}

/* An export as a pointer of its own type (through a pointer to a function without arguments, which any
 * function pointer may be cast to and back). */
#define EXPORT(type, library, name) ((type)(void (*)(void))find(library, name))

static char folder[MAX_PATH];

static void path_of(char* out, const char* name) { sprintf(out, "%s\\%s", folder, name); }

static void write_file(const char* name, const unsigned char* data, size_t size) {
    char path[MAX_PATH];
    path_of(path, name);
    FILE* f = fopen(path, "wb");
    if (f == NULL || fwrite(data, 1, size, f) != size) printf("FAILED: cannot write %s\n", path), exit(1);
    fclose(f);
}

/* Whether the file holds exactly these bytes. */
static int holds(const char* path, const unsigned char* data, size_t size) {
    FILE* f = fopen(path, "rb");
    if (f == NULL) return 0;
    unsigned char* got = malloc(size + 1);
    size_t n = fread(got, 1, size + 1, f);
    fclose(f);
    int same = n == size && memcmp(got, data, size) == 0;
    free(got);
    return same;
}

enum { kStoredSize = 70000, kDeflatedSize = 150000, kSecretSize = 9000 };
static unsigned char stored_data[kStoredSize], deflated_data[kDeflatedSize], secret_data[kSecretSize];

struct Entry {
    const char* name;
    const unsigned char* data;
    size_t size;
    int method;
    int encrypted;
};

static const struct Entry entries[] = {
    {"stored.bin", stored_data, kStoredSize, VNL_METHOD_STORE, 0},
    {"deflated.txt", deflated_data, kDeflatedSize, VNL_METHOD_DEFLATE, 0},
    {"secret.bin", secret_data, kSecretSize, VNL_METHOD_DEFLATE, 1},
};

/* Walks the archive and checks that it holds exactly the entries whose bit is set in `present`. */
static void check_walk(GetNextItemFn get_next, ResetFn reset, const char* archive, int present) {
    VNL_ITEM_RECORD record;
    char name[2] = "", directory[2] = "";
    reset();
    for (int i = 0; i < 3; ++i) {
        if (!(present & (1 << i))) continue;
        const struct Entry* e = &entries[i];
        int result = get_next(name, directory, archive, &record);
        check_result(result, VNL_OK, e->name);
        if (result != VNL_OK) return;
        check(strcmp(record.ITEM_FILE_NAME, e->name) == 0, "walk: item name");
        check(strcmp(record.ITEM_PATH_NAME, "\\") == 0, "walk: item directory");
        check(record.COMPRESSION_METHOD == e->method, "walk: method");
        check(record.UNCOMPRESSED_SIZE == e->size, "walk: uncompressed size");
        check(((record.GENERAL_PURPOSE_BIT_FLAG & 0x4000) != 0) == e->encrypted, "walk: encrypted flag");
        if (e->method == VNL_METHOD_STORE) check(record.COMPRESSED_SIZE == e->size, "walk: stored size");
        if (e->method == VNL_METHOD_DEFLATE && !e->encrypted)
            check(record.COMPRESSED_SIZE < e->size / 4, "walk: deflated size");
    }
    check_result(get_next(name, directory, archive, &record), VNL_END_OF_ARCHIVE, "walk: end of archive");
}

/* Extracts one item into the folder "out" and compares it with its source. */
static void check_extract(UnpackFn unpack, const struct Entry* e, const char* archive) {
    char name[MAX_PATH], directory[MAX_PATH] = "\\", out[MAX_PATH], extracted[MAX_PATH];
    strcpy(name, e->name);
    path_of(out, "out");
    check_result(unpack(name, directory, archive, out, VNLF_QUIET | VNLF_MAKEPATH | VNLF_OVERWRITE), VNL_OK,
                 e->name);
    sprintf(extracted, "%s\\%s", out, e->name);
    check(holds(extracted, e->data, e->size), "extracted bytes equal the packed file's");
}

int main(void) {
    HMODULE writer = LoadLibraryA("vornelc32.dll");
    HMODULE reader = LoadLibraryA("vornelx32.dll");
    if (writer == NULL || reader == NULL) {
        printf("FAILED: cannot load vornelc32.dll and vornelx32.dll (error %lu)\n", GetLastError());
        return 1;
    }
    for (const char* const* name = writer_exports; *name; ++name) find(writer, *name);
    for (const char* const* name = reader_exports; *name; ++name) find(reader, *name);
    if (failures) return 1;

    PackFn pack = EXPORT(PackFn, writer, "VNL_PACK");
    DeleteItemFn delete_item = EXPORT(DeleteItemFn, writer, "VNL_DELETEITEM");
    KeyFn crypt_key = EXPORT(KeyFn, writer, "VNL_CRYPTKEY");
    UnpackFn unpack = EXPORT(UnpackFn, reader, "VNL_UNPACK");
    GetNextItemFn get_next = EXPORT(GetNextItemFn, reader, "VNL_GETNEXTITEM");
    ResetFn reset = EXPORT(ResetFn, reader, "VNL_RESETDLL");
    KeyFn decrypt_key = EXPORT(KeyFn, reader, "VNL_DECRYPTKEY");
    check_result((EXPORT(VersionFn, writer, "VNL_P_VERSION"))(), VNL_VERSION, "VNL_P_VERSION");
    check_result((EXPORT(VersionFn, reader, "VNL_U_VERSION"))(), VNL_VERSION, "VNL_U_VERSION");

    /* A scratch folder in the temporary folder. */
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    sprintf(folder, "%svnl-caller-%lu", temp, GetCurrentProcessId());
    CreateDirectoryA(folder, NULL);

    check_result(stack_left_by(find(writer, "VNL_ARCHIVEEXISTS"), folder), 0,
                 "VNL_ARCHIVEEXISTS pops its argument");
    check_result(stack_left_by(find(reader, "VNL_FILEEXISTS"), folder), 0,
                 "VNL_FILEEXISTS pops its argument");

    /* Contents: every byte value (stored), repetitive text (deflated), and bytes of a simple generator. */
    for (size_t i = 0; i < kStoredSize; ++i) stored_data[i] = (unsigned char)(i * 7 + i / 256);
    for (size_t i = 0; i < kDeflatedSize; ++i) deflated_data[i] = "Pedido 0001 Cliente Vendedor\r\n"[i % 30];
    unsigned seed = 12345;
    for (size_t i = 0; i < kSecretSize; ++i)
        secret_data[i] = (unsigned char)((seed = seed * 1103515245u + 12345u) >> 16);
    for (int i = 0; i < 3; ++i) write_file(entries[i].name, entries[i].data, entries[i].size);

    char archive[MAX_PATH], file[MAX_PATH], none[MAX_PATH] = "";
    path_of(archive, "pacote.vnl");
    path_of(file, "stored.bin");
    check_result(pack(file, archive, none, VNL_METHOD_STORE, VNLF_QUIET), VNL_OK, "pack stored");
    path_of(file, "deflated.txt");
    check_result(pack(file, archive, none, VNL_METHOD_DEFLATE, VNLF_QUIET | VNLF_MAX), VNL_OK,
                 "pack deflated");
    crypt_key("segredo");
    path_of(file, "secret.bin");
    check_result(pack(file, archive, none, VNL_METHOD_DEFLATE, VNLF_QUIET | VNLF_ENCRYPT), VNL_OK,
                 "pack encrypted");

    check_walk(get_next, reset, archive, 7);
    decrypt_key("segredo");
    for (int i = 0; i < 3; ++i) check_extract(unpack, &entries[i], archive);

    /* A wrong key is refused before anything is written. */
    char name[MAX_PATH] = "secret.bin", directory[MAX_PATH] = "\\";
    decrypt_key("errado");
    check_result(unpack(name, directory, archive, "", VNLF_QUIET | VNLF_TEST), VNL_WRONG_KEY,
                 "unpack with a wrong key");

    /* Deleting the deflated item leaves the other two, whole. */
    check_result(delete_item("deflated.txt", "\\", archive, "", VNLF_QUIET), VNL_OK, "delete item");
    check_walk(get_next, reset, archive, 5);
    decrypt_key("segredo");
    check_extract(unpack, &entries[0], archive);
    check_extract(unpack, &entries[2], archive);
    strcpy(name, "deflated.txt");
    strcpy(directory, "\\");
    check_result(unpack(name, directory, archive, "", VNLF_QUIET | VNLF_TEST), VNL_ITEM_NOT_FOUND,
                 "unpack of the deleted item");

    reset();
    char command[MAX_PATH + 32];
    sprintf(command, "rmdir /s /q \"%s\"", folder);
    system(command);
    if (failures == 0) printf("All checks passed.\n");
    return failures ? 1 : 0;
}
