// The lens-file reader and the guard every reader of outside lines runs under.
#pragma once
#include <string>

namespace vr {

// Which reader holds the guard.
enum class OutsideReader { LensFile, Insertion, Revert, Catalog, Import, WindowCommand };

// While alive: state bit 57 and reading_lens_file are set, so only the commands a file may hold
// run and nothing prompts; both are put back as they were when it ends, on every way out.
class OutsideFileGuard {
public:
    explicit OutsideFileGuard(OutsideReader reader);
    ~OutsideFileGuard();
    OutsideFileGuard(const OutsideFileGuard&) = delete;
    OutsideFileGuard& operator=(const OutsideFileGuard&) = delete;
    static OutsideReader current();

private:
    bool bit_was_set_;
    int reading_was_;
    OutsideReader previous_;
};

// What the last read found in the header (for the tests and the change checks).
struct LensFileHeader {
    bool seen = false;
    bool upgrade = false;   // the version is 5.2 or older: drawing field points are upgraded
    unsigned len = 0, ope = 0, opc = 0;
};
extern LensFileHeader last_lens_file_header;

// Reads the open read file as a lens file: 0 (also when lines failed, each reported), -9998
// when the file was refused, or the clean-up's failure. The title (when not null) receives the
// first "// " line after the header.
int read_lens_file(std::string* title);

// The upgrade of old files' drawing field points (null until the drawing conditions exist).
extern void (*upgrade_drawing_field_points_hook)();

// True when a version text counts as 5.2 or older.
bool lens_file_version_is_old(const char* version);

}  // namespace vr
