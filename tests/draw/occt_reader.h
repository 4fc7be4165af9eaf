// Reading an exported IGES file back with OpenCASCADE's DRAW harness (occt-draw), the way a CAD
// program reads it: the transfer statistics, the bounding box of the whole and the coordinates of
// every vertex of the curves it made.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace vr::test {

struct IgesReadBack {
    bool available = false;
    std::string output;           // everything the harness printed
    int transferred = -1;         // items transferred (the independent entities)
    int percent = -1;             // of them with a result
    bool failures = true;         // a fail or an exception reported
    double box[6] = {0, 0, 0, 0, 0, 0};  // x, y, z min then max
    std::vector<std::vector<double>> vertices;
};

inline bool occt_draw_available() { return std::system("test -x /usr/bin/occt-draw") == 0; }

inline IgesReadBack read_iges_back(const std::string& path, const std::string& folder)
{
    IgesReadBack r;
    if (!occt_draw_available()) return r;
    r.available = true;
    const std::string script = folder + "/read_back.tcl";
    FILE* f = std::fopen(script.c_str(), "w");
    if (!f) return r;
    std::fprintf(f,
                 "pload DATAEXCHANGE\npload MODELING\n"
                 "puts [igesread \"%s\" sh *]\n"
                 "puts [tpstat *l]\n"
                 "puts \"BOX [bounding sh -optimal -noTriangulation -nodraw]\"\n"
                 "explode sh V\n"
                 "set n 1\n"
                 "while {[isdraw sh_$n]} { puts \"VERTEX [getcoords sh_$n]\"; incr n }\n",
                 path.c_str());
    std::fclose(f);
    const std::string cmd = std::string("LD_LIBRARY_PATH=") + VORN_OCCT_PLUGINS + " /usr/bin/occt-draw -b -f '" + script +
                            "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    pclose(p);
    std::istringstream in(r.output);
    std::string line;
    r.failures = false;
    while (std::getline(in, line)) {
        if (line.find("Fail") != std::string::npos || line.find("xception") != std::string::npos) r.failures = true;
        std::size_t k;
        if ((k = line.find("BOX ")) == 0) {
            std::istringstream b(line.substr(4));
            for (double& v : r.box) b >> v;
        } else if (line.rfind("VERTEX ", 0) == 0) {
            // "VERTEX sh_1 (x,y,z) : x y z"
            const std::size_t colon = line.find(':');
            std::istringstream b(colon == std::string::npos ? std::string() : line.substr(colon + 1));
            std::vector<double> v(3);
            if (b >> v[0] >> v[1] >> v[2]) r.vertices.push_back(v);
            else r.failures = true;
        } else if ((k = line.find("Nb Items (Transfer) :")) != std::string::npos) {
            r.transferred = std::atoi(line.c_str() + k + 21);
        } else if ((k = line.find("Result          :")) != std::string::npos) {
            r.percent = std::atoi(line.c_str() + k + 17);
        }
    }
    return r;
}

}  // namespace vr::test
