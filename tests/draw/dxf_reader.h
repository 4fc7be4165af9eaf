// Reading an exported DXF file back: through ezdxf (tests/draw/dxf_dump.py, run by
// /usr/bin/python3) for what a CAD program sees, and as raw text for the comment order.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace vr::test {

// One entity as the dump reports it; vertices holds one inner list of coordinates per point and
// stays empty when the dump line has no vertices key.
struct DxfEntity {
    std::string type, layer;
    std::vector<std::vector<double>> vertices;
};
struct DxfReadBack {
    bool available = false;  // ezdxf present
    // Stays -1 when no count was read, so a failed dump cannot pass for a file with 0 errors.
    int audit_errors = -1;
    std::vector<std::string> comments;
    std::vector<DxfEntity> entities;
};

// Finds the key with its quotes, colon, space and opening quote, five characters beyond the key
// itself: for type the value starts 9 past the match. It runs to the next quote, with no escapes
// decoded; a missing key gives an empty string.
inline std::string json_string_after(const std::string& line, const std::string& key, std::size_t* end = nullptr)
{
    const std::size_t k = line.find("\"" + key + "\": \"");
    if (k == std::string::npos) return "";
    const std::size_t b = k + key.size() + 5;
    const std::size_t e = line.find('"', b);
    if (end) *end = e;
    return line.substr(b, e - b);
}

inline bool ezdxf_available()
{
    return std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") == 0;
}

inline DxfReadBack read_dxf_back(const std::string& path)
{
    DxfReadBack r;
    if (!ezdxf_available()) return r;
    // Set before the dump runs, so a caller can tell a missing ezdxf from a dump that gave
    // nothing.
    r.available = true;
    const std::string cmd = std::string("/usr/bin/python3 ") + VORN_DXF_DUMP + " '" + path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::string text;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    pclose(p);
    std::size_t pos = 0;
    bool first = true;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        // A last line without a newline still counts; pos then passes the end and the loop stops.
        if (nl == std::string::npos) nl = text.size();
        const std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        // The first line holds the audit count and the comments; each later line is one entity.
        if (first) {
            first = false;
            const std::size_t a = line.find("\"audit_errors\": ");
            if (a != std::string::npos) r.audit_errors = std::atoi(line.c_str() + a + 16);
            std::size_t c = line.find("\"comments\": [");
            if (c != std::string::npos) {
                c += 13;
                while (c < line.size() && line[c] == '"') {
                    const std::size_t e = line.find('"', c + 1);
                    r.comments.push_back(line.substr(c + 1, e - c - 1));
                    c = e + 1;
                    // Skips the comma and the space, leaving c on the next opening quote.
                    if (c < line.size() && line[c] == ',') c += 2;
                }
            }
            continue;
        }
        DxfEntity e;
        e.type = json_string_after(line, "type");
        e.layer = json_string_after(line, "layer");
        std::size_t v = line.find("\"vertices\": [");
        if (v != std::string::npos) {
            // Starts just inside the outer bracket: in [[0, 5], [1, 2]] each inner bracket opens a
            // point.
            const char* s = line.c_str() + v + 13;
            while (*s && *s != ']') {
                if (*s == '[') {
                    std::vector<double> pt;
                    ++s;
                    while (*s && *s != ']') {
                        char* end;
                        pt.push_back(std::strtod(s, &end));
                        s = end;
                        while (*s == ',' || *s == ' ') ++s;
                    }
                    e.vertices.push_back(pt);
                    // Steps over the point's own closing bracket, which would otherwise end the
                    // outer loop after one point.
                    if (*s) ++s;
                    while (*s == ',' || *s == ' ') ++s;
                } else {
                    ++s;
                }
            }
        }
        r.entities.push_back(e);
    }
    return r;
}

}  // namespace vr::test
