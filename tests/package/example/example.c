/* A program of someone else's that uses the installed archive libraries: it packs the files named on
 * the command line into an archive, then walks the archive's items with the reader and prints each one's
 * name, size and CRC-32 as the reader saw it, and whether it decodes whole.
 * Usage: vornel_example ARCHIVE FILE... */
#include <stdio.h>
#include <string.h>
#include <vornel.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s ARCHIVE FILE...\n", argv[0]);
        return 2;
    }
    char archive[256];
    snprintf(archive, sizeof archive, "%s", argv[1]);
    char folder[260] = "";
    for (int i = 2; i < argc; ++i) {
        char file[260];
        snprintf(file, sizeof file, "%s", argv[i]);
        int result = VNL_PACK(file, archive, folder, VNL_METHOD_DEFLATE, VNLF_QUIET | VNLF_REPLACE);
        if (result != VNL_OK) {
            fprintf(stderr, "packing %s: %d\n", argv[i], result);
            return 1;
        }
    }

    printf("writer %d, reader %d\n", VNL_P_VERSION(), VNL_U_VERSION());
    /* The walk gives each item in turn; VNL_UNPACK with VNLF_TEST decodes the item just given. */
    char volume[256];
    snprintf(volume, sizeof volume, "%s", archive);
    VNL_RESETDLL();
    int items = 0;
    for (;;) {
        VNL_ITEM_RECORD record;
        int result = VNL_NEXTLOOP(volume, 0, &record);
        if (result == VNL_END_OF_ARCHIVE) break;
        if (result != VNL_OK || items == argc - 2) {
            fprintf(stderr, "reading %s: %d\n", volume, result);
            VNL_RESETDLL();
            return 1;
        }
        char name[260], directory[260];
        snprintf(name, sizeof name, "%s", record.ITEM_FILE_NAME);
        snprintf(directory, sizeof directory, "%s", record.ITEM_PATH_NAME);
        int tested = VNL_UNPACK(name, directory, volume, "", VNLF_QUIET | VNLF_TEST);
        printf("%s %u %08x %s\n", record.ITEM_FILE_NAME, (unsigned)record.UNCOMPRESSED_SIZE,
               (unsigned)record.CRC32, tested == VNL_OK ? "ok" : "bad");
        ++items;
    }
    VNL_RESETDLL();
    return items == argc - 2 ? 0 : 1;
}
