/* vornel.h: the public interface of the archive libraries vornelc32 (writer) and vornelx32 (reader).
 *
 * An archive (".vnl") is a plain sequence of items: a 40-byte header, the item's name and directory, an
 * optional 12-byte encryption header and the item's data (raw deflate or stored). Both libraries export flat
 * functions with 8-bit zero-terminated strings in the caller's code page and 32-bit integer results:
 * 0 done, negative for an outcome chosen by the user or by the caller's flags, positive for an error.
 *
 * The libraries keep their state at module level: call one export at a time, from one thread.
 * Exports that write into the caller's string buffers say so below; pass buffers with room for it.
 */
#ifndef VORNEL_H
#define VORNEL_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define VNL_CALL __stdcall
#else
#define VNL_CALL
#endif

#if defined(VNL_BUILDING_LIBRARY)
#if defined(_WIN32)
#define VNL_API __declspec(dllexport)
#else
#define VNL_API __attribute__((visibility("default")))
#endif
#else
#define VNL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A window handle of the caller's user interface: an HWND on Windows; elsewhere the libraries only pass it
 * back through the hooks. */
typedef void* VNL_HWND;

/* Library version reported by VNL_P_VERSION and VNL_U_VERSION. */
#define VNL_VERSION 1610

/* Flags of VNL_PACK. */
#define VNLF_QUIET 0x0001        /* no error boxes, no "File exists: " box */
#define VNLF_STOREPATH 0x0002    /* store the file's directory (or the recorded directory) in the item */
#define VNLF_REPLACE 0x0004      /* replace an existing item of the same name and directory */
#define VNLF_APPEND 0x0008       /* do not look for an existing item */
#define VNLF_ASKREPLACE 0x0010   /* replace an existing item after the user confirms "Overwrite: " */
#define VNLF_INPLACE 0x0020      /* write into the archive itself, not into a working copy */
#define VNLF_SKIPEXISTING 0x0040 /* an existing item makes the pack return -5 at once */
#define VNLF_TEMPDIR 0x0080      /* make the working copy in the folder argument */
#define VNLF_READONLY 0x0100     /* set the read-only bit of the item's attribute byte */
#define VNLF_HIDDEN 0x0200       /* set the hidden bit */
#define VNLF_SYSTEM 0x0400       /* set the system bit */
#define VNLF_FILEATTR 0x0800     /* start the attribute byte from the file's own attributes */
#define VNLF_FAST 0x1000         /* compression level 3 */
#define VNLF_MAX 0x2000          /* compression level 8 (VNLF_FAST wins); neither: level 5 */
#define VNLF_PROGRESS 0x4000     /* send progress messages, watch for the cancel message */
#define VNLF_ENCRYPT 0x8000      /* encrypt the item with the key set by VNL_CRYPTKEY */

/* Flags of VNL_SPLIT (with VNLF_PROGRESS). */
#define VNLF_ASKDISK 0x0001 /* ask for a disk before each volume */

/* Options of VNL_UNPACK (with VNLF_QUIET and VNLF_PROGRESS). */
#define VNLF_USEPATH 0x0002     /* append the item's stored directory to the destination */
#define VNLF_NOOVERWRITE 0x0004 /* an existing output file makes the unpack return -1 */
#define VNLF_MAKEPATH 0x0008    /* create a missing destination folder without asking */
#define VNLF_TEST 0x0010        /* decode and check the CRC only; write nothing */
#define VNLF_OVERWRITE 0x0020   /* replace an existing output file without asking */

/* Compression methods. */
#define VNL_METHOD_DEFLATE 2
#define VNL_METHOD_STORE 9

/* Result codes of the archive operations (the file utilities have results of their own). */
#define VNL_OK 0
#define VNL_EXISTS_NOT_REPLACED (-1) /* unpack: output exists and VNLF_NOOVERWRITE */
#define VNL_ABORTED (-2)             /* the user aborted through the progress window */
#define VNL_ITEM_EXISTS (-5)         /* pack: the item exists and was not replaced */
#define VNL_ANSWERED_NO (-22)        /* the user answered No to a replace question */
#define VNL_SAME_ARCHIVE (-29)       /* pack: the packed file is the archive itself */
#define VNL_CANCELLED (-30)          /* the user answered Cancel */
#define VNL_END_OF_ARCHIVE 1         /* enumeration: no further item */
#define VNL_NOT_ARCHIVE 2            /* enumeration: the first signature is not an item signature */
#define VNL_ITEM_NOT_FOUND 6         /* the named item is not in the archive */
#define VNL_MKDIR_FAILED 7           /* creating a directory failed */
#define VNL_HEADER_ERROR 8           /* an item signature is wrong */
#define VNL_BAD_METHOD 9             /* compression method other than 2 and 9 */
#define VNL_TEMPFILE_FAILED 12       /* making or filling the working copy failed */
#define VNL_VOLUME_CREATE_FAILED 15  /* creating a volume file (or the joined output) failed */
#define VNL_REPLACE_FAILED 17        /* replacing the archive, or writing a volume, failed */
#define VNL_OPEN_ARCHIVE_FAILED 21   /* opening the archive failed */
#define VNL_FIRST_VOLUME 23          /* enumeration: first volume of a split set (use VNL_NEXTLOOP) */
#define VNL_SIGNATURE_ZR36 24        /* enumeration: the signature 'Z','R',3,6 */
#define VNL_ZIP_FILE 25              /* enumeration: a ZIP file */
#define VNL_OPEN_FILE_FAILED 26      /* opening the file to pack (or the archive to split) failed */
#define VNL_OPEN_WORKCOPY_FAILED 27  /* opening the working copy failed */
#define VNL_WRITE_FAILED 28          /* writing the archive failed */
#define VNL_NOT_VNL_FILE 70          /* split: the file is not an archive; combine: bad first component */
#define VNL_COMPONENT_MISSING                                                                                \
    71                          /* combine, or unpack of a stored item: a volume missing at the disk prompt */
#define VNL_VOLUME_TOO_SMALL 72 /* split: volume size below 1 KB */
#define VNL_ARCHIVE_TOO_SMALL 73 /* split: archive of 1024 bytes or less */
#define VNL_TOO_MANY_VOLUMES 74  /* split: more than 99 volumes */
/* The reader's further codes. */
#define VNL_STORED_WRITE_FAILED 10   /* unpack: writing a stored item's output failed */
#define VNL_INFLATE_WRITE_FAILED 20  /* unpack: writing a deflated item's output failed */
#define VNL_CRC_FAILURE 31           /* unpack: the CRC-32 of the decoded data differs from the header */
#define VNL_VERSION_TOO_RECENT 32    /* unpack: item version 17 or more */
#define VNL_INFLATE_NO_MEMORY 34     /* unpack: the decoder could not get memory */
#define VNL_INFLATE_BAD_DATA 36      /* unpack: invalid deflate data */
#define VNL_INFLATE_INCOMPLETE 37    /* unpack: the deflate stream's final block was not completed */
#define VNL_INFLATE_SIZE_MISMATCH 38 /* unpack: decoded total differs from the uncompressed size */
#define VNL_INFLATE_INTERNAL 39      /* unpack: decoder internal state error */
#define VNL_BAD_DESTINATION 40       /* unpack: destination short form not recognised */
#define VNL_UNSAFE_PATH                                                                                      \
    41                   /* unpack: the item's name or directory would leave the destination, or             \
                          * its directory leads through a symbolic link below the destination */
#define VNL_WRONG_KEY 50 /* unpack: the key does not match the item's encryption header */

/* Message box styles and answers (the values of the Windows message box API, so hooks can pass them on). */
#define VNL_MB_OK 0x0000
#define VNL_MB_OKCANCEL 0x0001
#define VNL_MB_YESNOCANCEL 0x0003
#define VNL_MB_YESNO 0x0004
#define VNL_MB_BUTTONS_MASK 0x000F
#define VNL_MB_ICONERROR 0x0010
#define VNL_MB_ICONQUESTION 0x0020
#define VNL_MB_ICONWARNING 0x0030
#define VNL_MB_ICONINFORMATION 0x0040
#define VNL_MB_ICON_MASK 0x00F0
#define VNL_MB_DEFBUTTON2 0x0100
#define VNL_MB_TASKMODAL 0x2000
#define VNL_IDOK 1
#define VNL_IDCANCEL 2
#define VNL_IDYES 6
#define VNL_IDNO 7

/* Progress messages: wParam 1 with lParam = percent done; wParam 2 with lParam 0 after a confirmed abort;
 * wParam 2 with lParam 100 at the end of a pack that ran with VNLF_PROGRESS, and at the end of a delete when
 * the last pack ran with it. A failed pack or delete sends it before its error box. The reader sends no end
 * message. */
#define VNL_PROGRESS_STEP 1
#define VNL_PROGRESS_END 2

/* The user-interface services a library needs, installed by the caller. Every member may be null; a null
 * member falls back to the system's own user interface: on Windows MessageBoxA, MessageBeep,
 * RegisterWindowMessageA, SendMessageA and the calling thread's message queue; elsewhere the behaviour
 * given with each member. `context` is passed back unchanged. */
typedef struct VNL_HOOKS {
    void* context;
    /* Shows a box and returns the pressed button (VNL_IDOK ...). Fallback: "CAPTION: text" on standard
     * error, answered with the default button. */
    int (*message_box)(void* context, VNL_HWND owner, const char* text, const char* caption,
                       unsigned int style);
    /* Sounds a beep of the given box style. Fallback: nothing. */
    void (*beep)(void* context, unsigned int style);
    /* Returns the number registered for a window message name, the same in both libraries for the same
     * name. Fallback: a fixed number derived from the name, in the range 0xC000 to 0xFFFF. */
    unsigned int (*register_message)(void* context, const char* name);
    /* Delivers a progress message to a window. Fallback: nothing. */
    void (*send_message)(void* context, VNL_HWND window, unsigned int message, uintptr_t wparam,
                         intptr_t lparam);
    /* Processes the user-interface events waiting for the calling thread and returns nonzero when one of
     * them asks for an abort (the cancel message, or a request to quit, which the hook keeps pending).
     * Fallback: returns 0. */
    int (*pump_messages)(void* context, unsigned int cancel_message);
} VNL_HOOKS;

/* Item record filled by VNL_GETNEXTITEM and VNL_NEXTLOOP: the 36 header bytes that follow the signature,
 * then the item's name and directory, zero-terminated. Little-endian, packed without gaps. */
#pragma pack(push, 1)
typedef struct VNL_ITEM_RECORD {
    uint16_t VERSION_NEEDED_TO_EXTRACT;
    uint16_t GENERAL_PURPOSE_BIT_FLAG; /* attribute byte in the low 8 bits; 0x4000 encrypted */
    uint16_t COMPRESSION_METHOD;       /* 2 deflate, 9 stored */
    uint16_t LAST_MOD_FILE_TIME;       /* MS-DOS time */
    uint16_t LAST_MOD_FILE_DATE;       /* MS-DOS date */
    uint32_t CRC32;
    uint32_t COMPRESSED_SIZE;
    uint32_t UNCOMPRESSED_SIZE;
    uint16_t RESERVED1;
    uint16_t RESERVED2; /* set time of a split set's first item */
    uint16_t RESERVED3; /* set date */
    uint32_t RESERVED4; /* set size */
    uint16_t FILENAME_LENGTH;
    uint16_t EXTRA_FIELD_LENGTH; /* directory length */
    char ITEM_FILE_NAME[256];
    char ITEM_PATH_NAME[256];
} VNL_ITEM_RECORD;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(VNL_ITEM_RECORD) == 548, "the item record is 548 bytes");
#else
_Static_assert(sizeof(VNL_ITEM_RECORD) == 548, "the item record is 548 bytes");
#endif

/* ---- vornelc32: the writer ---- */

/* Adds one file to an archive. Cuts trailing blanks off all three strings and appends ".vnl" to an archive
 * path without a "." (written back); with VNLF_TEMPDIR also adjusts folder. */
VNL_API int VNL_CALL VNL_PACK(char* file, char* archive, char* folder, int method, int flags);
/* Removes every item of this name and directory (compared ASCII case-insensitively). */
VNL_API int VNL_CALL VNL_DELETEITEM(const char* name, const char* directory, const char* archive,
                                    const char* folder, int flags);
/* Cuts an archive into volumes of `size` KB in `folder`. */
VNL_API int VNL_CALL VNL_SPLIT(const char* archive, const char* folder, int size, int flags);
/* Creates a folder with its parents; removes one trailing separator from a path longer than 3 characters. */
VNL_API int VNL_CALL VNL_CREATEPATH(char* path);
/* Creates a new empty file named "VNL..." in folder (the temporary folder when empty); `name` (at least
 * 260 bytes) receives its path. A folder that is not empty goes through VNL_CREATEPATH, in place. */
VNL_API int VNL_CALL VNL_CREATETMP(char* folder, char* name);
/* Copies the bytes of source to target: 0 done, -1 failed (a partial target is deleted). */
VNL_API int VNL_CALL VNL_FILECOPY(const char* source, const char* target);
/* Records (on != 0) or forgets (on == 0) a directory that later packs with VNLF_STOREPATH store. */
VNL_API void VNL_CALL VNL_RELATIVEPATH(const char* path, int on);
/* Free bytes on a drive (0 the current one, 1 A:, 3 C: ...), 0 on failure; at most INT_MAX. On Linux drive
 * 0 is the current folder's file system, drive 3 the root "/", and no other drive exists. */
VNL_API int VNL_CALL VNL_GETDISKFREE(int drive);
/* 1 when the path exists (file or folder), else 0. */
VNL_API int VNL_CALL VNL_ARCHIVEEXISTS(const char* path);
/* Deletes a file: 0 deleted, -1 failed. */
VNL_API int VNL_CALL VNL_REMOVEARCHIVE(const char* path);
/* Sets the progress window and message owner: 0 when the handle is set and both messages registered. */
VNL_API int VNL_CALL VNL_PINIT_MP(VNL_HWND window);
VNL_API int VNL_CALL VNL_P_VERSION(void);
/* Sets the key used by packs with VNLF_ENCRYPT (at most 83 characters; a longer key is cut to 83). */
VNL_API void VNL_CALL VNL_CRYPTKEY(const char* key);
/* Installs the writer's user-interface hooks (null restores the fallbacks); the table is copied. */
VNL_API void VNL_CALL VNL_PSETHOOKS(const VNL_HOOKS* hooks);

/* Our addition to the writer: a pack session, for a caller that packs a set of files into one archive and
 * wants all of them added or none. VNL_PACKBEGIN makes one working copy of the archive (cutting trailing
 * blanks off the archive path and appending ".vnl" to a path without a ".", written back, as VNL_PACK does);
 * each VNL_PACKADD packs one file into that copy, with the arguments, flags, boxes and results of VNL_PACK
 * (VNLF_INPLACE and VNLF_TEMPDIR aside); VNL_PACKEND(1) flushes the copy once and puts it in the archive's
 * place, VNL_PACKEND(0) drops it and leaves the archive as it was. The archive then holds the same bytes as
 * one VNL_PACK per file would have left (apart from the random bytes of encryption headers), written with
 * one copy of the archive and one flush instead of one of each per file.
 * The copy is made beside the archive, or in `folder` with VNLF_TEMPDIR; VNLF_QUIET suppresses the boxes of
 * VNL_PACKBEGIN. VNL_PACKBEGIN returns 0, 7, 12 or 21 (as VNL_PACK); a session still open is dropped first.
 * A failed VNL_PACKADD takes its partial item out of the copy again. VNL_PACKADD and VNL_PACKEND without an
 * open session return 27. VNL_PACKEND(1) returns 0, 28 (the copy could not be flushed; it is removed) or 17
 * (the copy could not take the archive's place; it stays under the name its box gives). */
VNL_API int VNL_CALL VNL_PACKBEGIN(char* archive, char* folder, int flags);
VNL_API int VNL_CALL VNL_PACKADD(char* file, int method, int flags);
VNL_API int VNL_CALL VNL_PACKEND(int commit);

/* Our addition to the writer: the deflate streams it keeps for reuse. A file packed with deflate and without
 * encryption, packed for the second time, leaves its stream with the library (its first pack leaves only a
 * few bytes that tell it apart, so files packed once never take memory); a later pack of a file with exactly
 * those bytes, at the same level, copies the stream instead of deflating again (the file is read and every
 * byte checked against the stream, so a file rewritten with other bytes is deflated anew; the header is the
 * pack's own). The archives hold the same bytes as without it. At most the 32 most recently used streams are
 * kept, and at most `bytes` bytes of them (64 MB until set). VNL_PACKCACHE sets that bound: 0 lets every
 * stream go and keeps none until a later call sets a bound; a negative value leaves it as it is. Returns the
 * bytes of the streams kept after the call. A caller that packs the same files into many archives gains from
 * it; one that wants the memory back, or packs nothing twice, sets 0. */
VNL_API int VNL_CALL VNL_PACKCACHE(int bytes);

/* ---- vornelx32: the reader ---- */

/* Extracts (or with VNLF_TEST checks) one item: the item VNL_NEXTLOOP returned last while its walk runs,
 * else the item of this name and directory, whose search converts both buffers to upper case in place.
 * An empty directory becomes "\" (the buffer must hold 2 bytes). An existing output file is replaced only
 * by a complete item (right size and CRC-32); after any failure it is as it was. No output goes beyond the
 * size the item's header records (result 38). */
VNL_API int VNL_CALL VNL_UNPACK(char* name, char* directory, const char* archive, const char* destination,
                                int options);
/* Reads the next item (empty name) or the named item into `record`: 0 an item, 1 the end, else an error.
 * The search for a named item converts `name` and `directory` to upper case in place. */
VNL_API int VNL_CALL VNL_GETNEXTITEM(char* name, char* directory, const char* archive,
                                     VNL_ITEM_RECORD* record);
/* Steps through every item, across volumes; prepares VNL_UNPACK for the item returned. `archive` (256 bytes)
 * receives the name of the volume the walk continues in. */
VNL_API int VNL_CALL VNL_NEXTLOOP(char* archive, int multi, VNL_ITEM_RECORD* record);
/* Ends a walk and returns the reader to its start values. */
VNL_API void VNL_CALL VNL_RESETDLL(void);
/* Joins a split set into one archive in folder. `archive` (256 bytes) receives the joined archive's name;
 * a folder shorter than 3 characters (260-byte buffer) receives the current folder. */
VNL_API int VNL_CALL VNL_COMBINE(char* archive, char* folder, int options);
/* 1 when the path exists (file or folder), else 0. */
VNL_API int VNL_CALL VNL_FILEEXISTS(const char* path);
/* Sets the key used to decrypt encrypted items. */
VNL_API void VNL_CALL VNL_DECRYPTKEY(const char* key);
VNL_API int VNL_CALL VNL_UINIT_MP(VNL_HWND window);
VNL_API int VNL_CALL VNL_U_VERSION(void);
/* Installs the reader's user-interface hooks (null restores the fallbacks); the table is copied. */
VNL_API void VNL_CALL VNL_USETHOOKS(const VNL_HOOKS* hooks);

#ifdef __cplusplus
}
#endif

#endif /* VORNEL_H */
