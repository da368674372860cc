/* The libraries' own Windows user interface, without hooks: a window of this program receives the progress
 * messages of a pack and an unpack through SendMessageA, under the numbers that RegisterWindowMessageA gives
 * for "CVNL1", in both libraries. Written against vornel.h and the import libraries. Prints one line per
 * failed check and exits with 1 when any failed. */
#include "vornel.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

static UINT progress_message;
static int steps, ends, last_percent = -1, percents_in_order = 1, end_percent = -1;

static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == progress_message && progress_message != 0) {
        if (wparam == VNL_PROGRESS_STEP) {
            ++steps;
            if ((int)lparam < last_percent || lparam > 100) percents_in_order = 0;
            last_percent = (int)lparam;
        } else if (wparam == VNL_PROGRESS_END) {
            ++ends;
            end_percent = (int)lparam;
        }
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

static int failures = 0;
static void check(int ok, const char* what) {
    if (!ok) printf("FAILED: %s\n", what), ++failures;
}

int main(void) {
    progress_message = RegisterWindowMessageA("CVNL1");
    WNDCLASSA type = {0};
    type.lpfnWndProc = window_procedure;
    type.hInstance = GetModuleHandleA(NULL);
    type.lpszClassName = "VnlProgressTest";
    RegisterClassA(&type);
    /* A message-only window: it receives messages and shows nothing. */
    HWND window = CreateWindowExA(0, "VnlProgressTest", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
    if (window == NULL) {
        printf("FAILED: no window (error %lu)\n", GetLastError());
        return 1;
    }
    check(VNL_PINIT_MP(window) == 0, "VNL_PINIT_MP with a window");
    check(VNL_UINIT_MP(window) == 0, "VNL_UINIT_MP with a window");

    char temp[MAX_PATH], file[MAX_PATH], archive[MAX_PATH], folder[MAX_PATH] = "";
    GetTempPathA(sizeof temp, temp);
    sprintf(file, "%svnl-ui-%lu.dat", temp, GetCurrentProcessId());
    sprintf(archive, "%svnl-ui-%lu.vnl", temp, GetCurrentProcessId());
    FILE* f = fopen(file, "wb");
    for (int i = 0; i < 400000; ++i) fputc((i * 31 + i / 1000) & 0xFF, f);
    fclose(f);

    /* 400000 bytes are six whole 64 KB units: six steps, then the end message. */
    int result = VNL_PACK(file, archive, folder, VNL_METHOD_DEFLATE, VNLF_QUIET | VNLF_PROGRESS);
    check(result == VNL_OK, "pack with progress");
    check(steps == 6, "pack: one progress message per 64 KB");
    check(percents_in_order && last_percent == 100, "pack: percents rise to 100");
    check(ends == 1 && end_percent == 100, "pack: the end message");

    steps = ends = 0, last_percent = -1;
    char name[MAX_PATH], directory[MAX_PATH] = "\\";
    strcpy(name, strrchr(file, '\\') + 1);
    result = VNL_UNPACK(name, directory, archive, "", VNLF_QUIET | VNLF_TEST | VNLF_PROGRESS);
    check(result == VNL_OK, "test with progress");
    check(steps >= 6, "test: progress messages from the reader");
    check(ends == 0, "test: the reader sends no end message");

    DeleteFileA(file);
    DeleteFileA(archive);
    DestroyWindow(window);
    if (failures == 0) printf("All checks passed.\n");
    return failures ? 1 : 0;
}
