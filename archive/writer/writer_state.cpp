// The writer state's instance.
#include "writer_state.h"

namespace vnl::writer {

WriterState& writer_state() {
    static WriterState state;
    return state;
}

} // namespace vnl::writer
