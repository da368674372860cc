// A pack session (VNL_PACKBEGIN, VNL_PACKADD, VNL_PACKEND): many files packed into one working copy of an
// archive, which takes the archive's place once, when the session ends with a commit. A caller that adds a
// set of files gets them all or none, with one copy of the archive and one flush instead of one per file.
//
// Each pack of a session changes the working copy exactly as a VNL_PACK of its own would change the
// archive: it appends in place, or, when it replaces an item, rewrites the copy without every item of that
// name and directory first. So the committed archive holds the same bytes as one VNL_PACK per file with the
// same arguments would have left (only the ten random bytes of an encryption header differ, as they differ
// between any two packs).
//
// The search for an existing item does not walk the copy again for every file: the session keeps the names
// that a walk from the start of the copy would meet, as that walk would meet them (up to damage or four
// zero bytes, where the walk stops), and answers from them.
#pragma once

#include "item_walk.h"
#include "platform.h"

#include <string>
#include <unordered_map>

namespace vnl::writer {

class PackSession {
  public:
    // Starts a session on `archive` (trailing blanks cut and ".vnl" appended as VNL_PACK does, written back):
    // makes the archive's folder, and a working copy of the archive (an empty one when the archive does not
    // exist) beside it, or in `folder` with VNLF_TEMPDIR. A session still open is discarded first. 0, or
    // 7, 12 or 21 after their box (VNLF_QUIET in `flags` suppresses it).
    int begin(char* archive, char* folder, int flags);
    bool active() const { return active_; }
    const std::string& archive() const { return archive_; }
    const std::string& working_name() const { return working_name_; }
    // Whether the file is the archive or the working copy (a file that cannot be packed into itself).
    bool is_own_file(const os::FileId& file) const;

    // Whether a walk of the working copy from its start meets an item of this name and directory first, the
    // end, or damage.
    FindResult find(const std::string& name, const std::string& directory) const;
    // Rewrites the working copy without every item of this name and directory. 0; VNL_HEADER_ERROR or
    // VNL_TEMPFILE_FAILED after their box, the working copy unchanged.
    int remove(const std::string& name, const std::string& directory);
    // Notes an item appended at the end of the working copy.
    void added(const std::string& name, const std::string& directory);

    // Flushes the working copy and puts it in the archive's place. 0; VNL_WRITE_FAILED (the copy removed,
    // the archive as it was) or VNL_REPLACE_FAILED (the copy left under its name, told in a box).
    int commit();
    // Removes the working copy; the archive stays as it was.
    void discard();

  private:
    // Reads the names of the working copy's items, as a walk from the start meets them.
    void index_working_copy();

    bool active_ = false;
    std::string archive_;      // the archive's path
    std::string working_name_; // the working copy's path
    bool archive_existed_ = false;
    os::FileId archive_id_;                      // the archive's identity, when it existed
    std::unordered_map<std::string, int> items_; // items a walk meets, by name and directory, case folded
    bool walk_reaches_end_ = true;               // the walk runs to the end of the file: appends are met
    bool damaged_ = false;                       // the walk stops at damage after the items it met
};

// The library's one session.
PackSession& pack_session();

} // namespace vnl::writer
