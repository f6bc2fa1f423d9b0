// Build step: turns the two skin-tone tables of data/ (4913 integers k each)
// into the compiled-in weights of hv::lut_masks. Each weight is the
// single-precision quotient k/255 written with 8 decimals, which the compiler
// reads back as the nearest float.
//
// usage: embed_skin_tones <normal.txt> <extreme.txt> <output.cpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int node_count = 17 * 17 * 17;

bool read_table(char const* path, std::vector<int>& values)
{
    std::ifstream in(path);
    if (!in) {
        std::cerr << path << ": cannot open\n";
        return false;
    }
    std::string line;
    int line_number = 0;
    while (std::getline(in, line)) {
        ++line_number;
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string field;
        while (fields >> field) {
            std::size_t used = 0;
            int k = -1;
            try {
                k = std::stoi(field, &used);
            } catch (std::exception const&) {
                used = 0;
            }
            if (used != field.size() || k < 0 || k > 255) {
                std::cerr << path << ":" << line_number << ": \"" << field << "\" is not a weight 0..255\n";
                return false;
            }
            values.push_back(k);
        }
    }
    if (values.size() != node_count) {
        std::cerr << path << ": " << values.size() << " weights, expected " << node_count << "\n";
        return false;
    }
    return true;
}

void write_table(std::ostream& out, char const* name, std::vector<int> const& values)
{
    out << "constexpr lut_mask<17> " << name << "{std::array<float, 4913>{\n";
    char text[32];
    for (int i = 0; i < node_count; ++i) {
        std::snprintf(text, sizeof text, "%.8ff", double(float(values[std::size_t(i)]) / 255.0f));
        out << text << (i % 17 == 16 ? ",\n" : ", ");
    }
    out << "}};\n\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: embed_skin_tones <normal.txt> <extreme.txt> <output.cpp>\n";
        return 2;
    }
    std::vector<int> normal, extreme;
    if (!read_table(argv[1], normal) || !read_table(argv[2], extreme))
        return 1;
    std::ostringstream out;
    out << "// Generated from data/skin_tones_normal.txt and data/skin_tones_extreme.txt\n"
           "// by tools/embed_skin_tones.cpp; do not edit.\n"
           "#include \"hv/lut/lut_masks.h\"\n\n"
           "namespace hv::lut_masks {\n\n";
    write_table(out, "select_skintones", normal);
    write_table(out, "select_skintones_extreme", extreme);
    out << "} // namespace hv::lut_masks\n";
    std::ofstream file(argv[3]);
    file << out.str();
    if (!file.flush()) {
        std::cerr << argv[3] << ": cannot write\n";
        return 1;
    }
    return 0;
}
