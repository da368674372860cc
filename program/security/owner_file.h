// Small files that only the installation's owner may read: the key folder, the key pair, the trust store.
// The one place that knows how a file is made owner-only on this system.
#pragma once

#include <string>

namespace orvan {

// Creates the folder readable by the owner only, or makes an existing one so. False with `error`.
bool CreateOwnerFolder(const std::string& path, std::string& error);

// Writes `text` to a new file readable and writable by the owner only. Without `replace`, an existing
// file is never touched (false with `error`); with it, the text goes to a file beside and is renamed over
// the old one, so a failure never leaves half a file.
bool WriteOwnerFile(const std::string& path, const std::string& text, bool replace, std::string& error);

// Reads a file of at most 64 KiB whole. A missing file is no error: empty text, true.
bool ReadSmallFile(const std::string& path, std::string& text, std::string& error);

} // namespace orvan
