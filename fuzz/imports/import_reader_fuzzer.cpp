// An arbitrary file imported as a ".zmx" or ".seq" file (the first byte chooses), with the
// installation's own definitions and the real dictionaries. Every command the frame composes is
// the dictionary's keyword followed by numbers and quoted texts only; the import gives a lens
// within its tables or failure messages, never a crash, a prompt, a guard left set, or a value
// that is not a number.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "optics/files/file_layer.h"
#include "optics/files/import_frame.h"
#include "optics/files/import_seq.h"
#include "optics/files/import_zmx.h"
#include "optics/files/lens_file_reader.h"
#include "fuzz/lens_file/lens_data_road.h"

namespace {

// The words after the keyword: a number, or a double-quoted text whose quotes and backslashes
// are escaped and which holds no control character.
bool safe_values(const std::string& command)
{
    std::size_t i = command.find(' ');
    if (i == std::string::npos) return true;
    while (i < command.size()) {
        if (command[i] == ' ') {
            ++i;
            continue;
        }
        if (command[i] == '"') {
            ++i;
            bool closed = false;
            while (i < command.size()) {
                const unsigned char c = static_cast<unsigned char>(command[i]);
                if (c < 32 || c == 127) return false;
                if (c == '\\') {
                    if (i + 1 >= command.size() || (command[i + 1] != '"' && command[i + 1] != '\\')) return false;
                    i += 2;
                    continue;
                }
                if (c == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                ++i;
            }
            if (!closed) return false;
            continue;
        }
        while (i < command.size() && command[i] != ' ') {
            const char c = command[i];
            if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e')) return false;
            ++i;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ok = [] {
        if (!ready()) return false;
        vr::CommandHandler* t = table;
        t[261] = vr::import_seq_keywords;
        t[262] = vr::import_zmx_keywords;
        vr::install_handler_table(t);
        return true;
    }();
    if (!ok) std::abort();
    if (size < 1 || size > 32768) return 0;
    using namespace vr;
    const ImportFormat& format = (data[0] & 1) ? seq_import_format : zmx_import_format;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    // The commands composed from each statement.
    const std::string text = decode_foreign_text(bytes);
    std::size_t start = 0;
    std::vector<std::string> statements;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, std::min<std::size_t>(end - start, 255));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        statements.clear();
        format.statements(line, statements);
        for (const std::string& s : statements) {
            std::string command, why;
            if (!compose_foreign_statement(s, format, &command, &why) || command.empty()) continue;
            if (command.size() > 255 || !safe_values(command)) std::abort();
            for (std::size_t i = 0; i < command.size() && command[i] != ' '; ++i)
                if (!(std::isalnum(static_cast<unsigned char>(command[i])) || command[i] == '_')) std::abort();
        }
        start = end + 1;
    }
    import_foreign_text(format, bytes);
    if (flag_test(kBitReadingFile) || reading_lens_file || lens.image_surface > max_surfaces ||
        lens.wavelength_count > max_wavelengths || lens.wavelength_count < 1)
        std::abort();
    for (int s = 0; s <= lens.image_surface; ++s)
        if (!std::isfinite(surface_table[s].curvature) || std::isnan(surface_table[s].thickness)) std::abort();
    if (!std::isfinite(lens.entrance_beam_radius)) std::abort();
    return 0;
}
