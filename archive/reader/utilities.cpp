// The reader's small exports: version, progress window, key, existence test and the hooks.
#include "reader_state.h"

#include "library_ui.h"

extern "C" {

VNL_API int VNL_CALL VNL_U_VERSION(void) { return VNL_VERSION; }

VNL_API int VNL_CALL VNL_UINIT_MP(VNL_HWND window) { return vnl::init_progress_window(window); }

VNL_API void VNL_CALL VNL_DECRYPTKEY(const char* key) { vnl::reader::set_key(key); }

VNL_API int VNL_CALL VNL_FILEEXISTS(const char* path) {
    return path != nullptr && vnl::reader::path_exists(path) ? 1 : 0;
}

VNL_API void VNL_CALL VNL_USETHOOKS(const VNL_HOOKS* hooks) { vnl::install_hooks(hooks); }

} // extern "C"
