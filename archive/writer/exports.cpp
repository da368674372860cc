// The writer's small exports: version, progress window, encryption key and user-interface hooks.
#include "writer_state.h"

#include "library_ui.h"
#include "vornel.h"

#include <cstring>

extern "C" {

VNL_API int VNL_CALL VNL_P_VERSION(void) { return VNL_VERSION; }

VNL_API int VNL_CALL VNL_PINIT_MP(VNL_HWND window) { return vnl::init_progress_window(window); }

VNL_API void VNL_CALL VNL_CRYPTKEY(const char* key) {
    // A longer key is cut to what the key store holds.
    vnl::writer::writer_state().key.assign(key ? key : "",
                                           key ? strnlen(key, vnl::writer::kMaxKeyLength) : 0);
}

VNL_API void VNL_CALL VNL_PSETHOOKS(const VNL_HOOKS* hooks) { vnl::install_hooks(hooks); }

} // extern "C"
